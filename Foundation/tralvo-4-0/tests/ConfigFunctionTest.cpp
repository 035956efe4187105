// ConfigFunctionTest.cpp — compiled event conditions: factory, interning and evaluation.
#include <tralvo/EventInfo.h>
#include <tralvo/Function.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Tralvo400;

namespace {

// An omitted func or unit reaches At as a null pointer, and file may be null too, which the
// no-file event further down relies on.
EventInfo at(const char* file, int line, const char* func = nullptr, const char* unit = nullptr) {
    return EventInfo(M, At(file, line, func, unit));
}

}  // namespace

// Interning goes by what the function computes, not by its address or factory: two separately
// built forms of line > 10 must give the same pointer, so callers can compare conditions by
// pointer.
TEST(ConfigFunction, EqualExpressionsBuiltApartInternToOneObject) {
    const BoolFunction* first = nullptr;
    {
        FunctionFactory f;
        first = intern_function(*f.make_compare(CmpGreater, f.make_line(), f.make_const(10)));
    }  // the factory is gone; the interned copy stays
    FunctionFactory g;
    const BoolFunction* again = intern_function(*g.make_compare(CmpGreater, g.make_line(), g.make_const(10)));
    EXPECT_EQ(first, again);
    // One changed constant, 11 for 10, must give another object; otherwise two conditions of the
    // same shape would share one result.
    EXPECT_NE(first, intern_function(*g.make_compare(CmpGreater, g.make_line(), g.make_const(11))));
    EXPECT_TRUE(execute_function(*first, at("a.cpp", 11)));
    EXPECT_FALSE(execute_function(*first, at("a.cpp", 10)));

    // Many threads interning the same code get one object.
    std::vector<const BoolFunction*> seen(8);
    // The vector has its eight slots before the threads start and each thread writes its own slot,
    // so no lock is needed. The factories are separate as well, which leaves the interning as the
    // step the threads contend for. The slots are read after the joins.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            FunctionFactory h;
            seen[t] = intern_function(*h.make_contains(h.make_file(), h.make_const(std::string("threads"))));
        });
    for (auto& th : threads) th.join();
    for (const BoolFunction* s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(ConfigFunction, OperatorsEvaluateAgainstTheEvent) {
    FunctionFactory f;
    const EventInfo e = at("src/x/a.cpp", 15, "run", "core.io");
    const struct {
        const char* name;
        const BoolFunction* fn;
        bool expected;
    } cases[] = {
        {"text less", f.make_compare(CmpLess, f.make_const(std::string("a")), f.make_const(std::string("b"))), true},
        {"unknown kind", f.make_compare(static_cast<Comparison>(7), f.make_const(std::string("a")), f.make_const(std::string("b"))), false},
        {"bools as 0 and 1", f.make_compare(CmpLess, f.make_const(false), f.make_const(true)), true},
        {"ints by the wrapped difference", f.make_compare(CmpLess, f.make_const(1), f.make_const(2)), true},
        {"ends_with longer suffix", f.make_ends_with(f.make_const(std::string("a")), f.make_const(std::string("ba"))), false},
        {"ends_with", f.make_ends_with(f.make_file(), f.make_const(std::string(".cpp"))), true},
        {"starts_with", f.make_starts_with(f.make_func(), f.make_const(std::string("ru"))), true},
        {"contains", f.make_contains(f.make_unit(), f.make_const(std::string("re.i"))), true},
        {"and/or/not", f.make_or(f.make_and(f.make_const(true), f.make_const(false)), f.make_not(f.make_const(false))), true},
        {"arithmetic", f.make_compare(CmpEqual, f.make_mod(f.make_add(f.make_mul(f.make_line(), f.make_const(2)), f.make_neg(f.make_const(4))), f.make_const(7)), f.make_const(5)), true},
        {"division by zero is 0", f.make_compare(CmpEqual, f.make_div(f.make_line(), f.make_const(0)), f.make_const(0)), true},
        {"lines 10-20 at 15", f.make_from_file_and_line(f.make_const(std::string("x/a.cpp")), f.make_const(10), f.make_const(20)), true},
        {"component is empty", f.make_compare(CmpEqual, f.make_tolv_component(), f.make_const(std::string(""))), true},
        {"from_subunit", f.make_from_subunit(f.make_const(std::string("core"))), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(execute_function(*c.fn, e), c.expected);
    }
    // Both ends of the line range are included: 10 and 20 match, 21 does not.
    const BoolFunction* range = f.make_from_file_and_line(f.make_const(std::string("a.cpp")), f.make_const(10), f.make_const(20));
    EXPECT_TRUE(execute_function(*range, at("a.cpp", 10)));
    EXPECT_TRUE(execute_function(*range, at("a.cpp", 20)));
    EXPECT_FALSE(execute_function(*range, at("a.cpp", 21)));

    // An event without a file reads as empty text, never as a null pointer, so text functions need
    // no null check; a file condition on it is simply false.
    const EventInfo noFile = at(nullptr, 3);
    EXPECT_STREQ(execute_function(*f.make_file(), noFile), "");
    EXPECT_FALSE(execute_function(*f.make_from_file(f.make_const(std::string("a.cpp"))), noFile));
    // The true quotient, 2147483648, does not fit in 32 bits and plain C++ division would be
    // undefined here, so the evaluator must treat it specially and give INT32_MIN.
    EXPECT_EQ(execute_function(*f.make_div(f.make_const(INT32_MIN), f.make_const(-1)), noFile), INT32_MIN);
}

TEST(ConfigFunction, FileAndUnitMatches) {
    const struct {
        const char* pattern;
        const char* subject;
        bool file;
        bool expected;
    } cases[] = {
        {"b/c.cpp", "a\\b\\c.cpp", true, true},  {"b/c.cpp", "b/c.cpp", true, true},
        {"b/c.cpp", "ab/c.cpp", true, false},    {"/c.cpp", "abc/c.cpp", true, true},
        {"c.cpp", "c.cpp.old", true, false},     {"x/b/c.cpp", "b/c.cpp", true, false},
        {"a.b", "a.b", false, true},             {"a.b", "a.b.c", false, true},
        {"a.b", "a:b", false, true},             {"a.b", "a.bc", false, false},
        {"a.", "a.bc", false, true},             {"abc", "ab", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.subject);
        EXPECT_EQ(c.file ? file_matches(c.pattern, c.subject) : unit_matches(c.pattern, c.subject), c.expected);
    }
    // A null on either side is a plain mismatch.
    EXPECT_FALSE(file_matches("a", nullptr));
    EXPECT_FALSE(unit_matches(nullptr, "a"));
}
