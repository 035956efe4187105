// Function.h — compiled event conditions of the configuration language.
//
// A function is an immutable byte code in postfix order (operands first, the operator last)
// that execute_function evaluates against an event with a small value stack. A factory owns
// the functions it makes; intern_function turns functions with equal code into one object
// that lives as long as the process.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tralvo400 {

class EventInfo;
template <class T>
class Function;

/// Comparison kinds of make_compare; any other kind compares false.
enum Comparison : std::uint8_t { CmpEqual = 0, CmpNotEqual = 1, CmpLess = 2, CmpLessEqual = 3, CmpGreater = 4, CmpGreaterEqual = 5 };

struct FunctionProgram;

class TRALVO_API FunctionBase {
public:
    using Code = std::vector<std::uint8_t>;
    explicit FunctionBase(Code code);
    virtual ~FunctionBase();
    FunctionBase(const FunctionBase&) = delete;
    FunctionBase& operator=(const FunctionBase&) = delete;
    const Code& code() const { return code_; }

private:
    friend TRALVO_API bool execute_function(const Function<bool>& f, const EventInfo& event);
    friend TRALVO_API int execute_function(const Function<int>& f, const EventInfo& event);
    friend TRALVO_API const char* execute_function(const Function<char const*>& f, const EventInfo& event);

    Code code_;
    // The code decoded once for evaluation (it points into code_, which never changes).
    std::shared_ptr<const FunctionProgram> program_;
};

template <class T>
class Function : public FunctionBase {
public:
    using FunctionBase::FunctionBase;
};

using BoolFunction = Function<bool>;
using IntFunction = Function<int>;
using StrFunction = Function<char const*>;

/// Makes functions; each result is owned by the factory and lives until it is destroyed.
/// Arguments are functions made earlier, whose code is copied into the result.
class TRALVO_API FunctionFactory {
public:
    FunctionFactory();
    ~FunctionFactory();
    FunctionFactory(const FunctionFactory&) = delete;
    FunctionFactory& operator=(const FunctionFactory&) = delete;

    const BoolFunction* make_const(bool value);
    const IntFunction* make_const(int value);
    const StrFunction* make_const(const std::string& text);
    const StrFunction* make_file();
    const IntFunction* make_line();
    const StrFunction* make_func();
    const StrFunction* make_unit();
    const StrFunction* make_tolv_component();
    const BoolFunction* make_compare(Comparison kind, const BoolFunction* a, const BoolFunction* b);
    const BoolFunction* make_compare(Comparison kind, const IntFunction* a, const IntFunction* b);
    const BoolFunction* make_compare(Comparison kind, const StrFunction* a, const StrFunction* b);
    const BoolFunction* make_and(const BoolFunction* a, const BoolFunction* b);
    const BoolFunction* make_or(const BoolFunction* a, const BoolFunction* b);
    const BoolFunction* make_not(const BoolFunction* a);
    const IntFunction* make_add(const IntFunction* a, const IntFunction* b);
    const IntFunction* make_sub(const IntFunction* a, const IntFunction* b);
    const IntFunction* make_mul(const IntFunction* a, const IntFunction* b);
    const IntFunction* make_div(const IntFunction* a, const IntFunction* b);
    const IntFunction* make_mod(const IntFunction* a, const IntFunction* b);
    const IntFunction* make_neg(const IntFunction* a);
    const BoolFunction* make_starts_with(const StrFunction* a, const StrFunction* b);
    const BoolFunction* make_ends_with(const StrFunction* a, const StrFunction* b);
    const BoolFunction* make_contains(const StrFunction* a, const StrFunction* b);
    const BoolFunction* make_from_file(const StrFunction* pattern);
    const BoolFunction* make_from_file_and_line(const StrFunction* pattern, const IntFunction* first,
                                                const IntFunction* last);
    const BoolFunction* make_from_subunit(const StrFunction* pattern);

    /// How many functions the factory holds.
    std::size_t size() const { return made_.size(); }

private:
    template <class T>
    const Function<T>* keep(FunctionBase::Code code);

    std::vector<std::unique_ptr<FunctionBase>> made_;
};

/// The process's one function with this code (made on first request, kept for the life of the
/// process). Safe from any thread.
TRALVO_API const BoolFunction* intern_function(const BoolFunction& f);
TRALVO_API const IntFunction* intern_function(const IntFunction& f);
TRALVO_API const StrFunction* intern_function(const StrFunction& f);

/// Evaluates `f` for `event`. Never fails: missing event texts are empty texts, unknown
/// opcodes are skipped, a division or remainder by zero gives 0. A text result points into
/// the code or into the event.
TRALVO_API bool execute_function(const BoolFunction& f, const EventInfo& event);
TRALVO_API int execute_function(const IntFunction& f, const EventInfo& event);
TRALVO_API const char* execute_function(const StrFunction& f, const EventInfo& event);

/// The file match and unit match of from_file and from_subunit.
TRALVO_API bool file_matches(const char* pattern, const char* file);
TRALVO_API bool unit_matches(const char* pattern, const char* unit);

}  // namespace Tralvo400
