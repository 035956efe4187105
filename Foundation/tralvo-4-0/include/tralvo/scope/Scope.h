// Scope.h — traced scopes: a stretch of work with an opening and a closing record.
//
// A program puts a Scoper on its stack. Its policy writes the opening record when the Scoper
// is made and the closing record when it goes; between them the scope is the thread's
// innermost scope and collects variables, arguments, a result and an error. Scopes of one
// thread end in the reverse order of their start; any other order is reported and the
// thread's scope chain is cleared.
//
//     Tralvo400::Scope::Builder b(Tralvo400::M);
//     std::ostringstream label;
//     label << "load " << file;
//     Tralvo400::Scope::TimedScope scope(b, label);   // "load x" ... "load x: 12ms"
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/context/CallInfo.h>
#include <tralvo/context/ScopeInfo.h>
#include <tralvo/scope/Builder.h>
#include <tralvo/simpletime/Clock.h>

#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

namespace Tralvo400::Scope {

class ScopeBaseImpl;
template <class T>
class PolicyImpl;

/// The exported handle of a scope; it owns the scope's state. A scope lives on the stack or
/// inside another object, never alone on the heap.
class TRALVO_API ScopeBase {
public:
    /// How a scope names itself and what its records say.
    class TRALVO_API PolicyIntf {
    public:
        virtual ~PolicyIntf();
        /// The scope's default name.
        virtual void print_open(std::ostream& os) const = 0;
        /// The text of the opening record (open true) or of the closing one.
        virtual void print_close(std::ostream& os, bool open) const = 0;
    };
    using Map = std::map<std::string, std::string>;

    virtual ~ScopeBase();
    ScopeBase(const ScopeBase&) = delete;
    ScopeBase& operator=(const ScopeBase&) = delete;

    /// The setters store the value and hand it to the scope's action and statistics record.
    virtual bool do_set_scope_var(const std::string& name, const std::string& value);
    virtual bool do_set_scope_arg(const std::string& name, const std::string& value);
    virtual bool do_set_scope_result(const std::string& text);
    virtual bool do_set_scope_error(const std::string& text);
    /// Always true for a scope made through ScopeBase.
    virtual explicit operator bool() const;
    /// The scope that was innermost when this one opened; the dummy scope when none was.
    virtual const Context::ScopeInfo& previous_scope_updater() const;
    /// The scope print form.
    virtual void print(std::ostream& os) const;
    /// Hands a reply's connection ids (hexadecimal text) to the statistics record; false
    /// without one, or when it does not take them.
    virtual bool do_update_pemsa_record_outgoing_connection_ids(const std::string& hex);
    virtual bool do_set_scope_setting(const std::string& name, const std::string& value);
    virtual const PolicyIntf& policy() const = 0;
    virtual PolicyIntf& policy() = 0;
    virtual const Map& scope_settings() const;

    /// The scope as the thread's chain sees it (name, ticks, depths, details).
    const Context::ScopeInfo& info() const;
    /// The scope's name: the builder's, else what the policy's print_open writes.
    const std::string& name() const;
    /// True once the opening record was written.
    bool written() const;

    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

protected:
    explicit ScopeBase(const Builder& builder);

private:
    template <class T>
    friend class PolicyImpl;
    /// With true writes the opening record and saves the step; with false restores the step
    /// and writes the closing record.
    void open_or_close(const PolicyIntf& policy, bool open);

    std::unique_ptr<ScopeBaseImpl> impl_;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const ScopeBase& scope);

/// Holds the scope's value; opens the scope when made and closes it when destroyed. The
/// value answers print_open (os, scope) and print_close (os, scope, open).
template <class T>
class PolicyImpl final : public ScopeBase::PolicyIntf {
public:
    PolicyImpl(ScopeBase* scope, T value) : scope_(scope), value_(std::move(value)) { scope_->open_or_close(*this, true); }
    ~PolicyImpl() override {
        try {
            scope_->open_or_close(*this, false);
        } catch (...) {
            // A scope closing during unwinding must not end the program.
        }
    }
    PolicyImpl(const PolicyImpl&) = delete;
    PolicyImpl& operator=(const PolicyImpl&) = delete;

    void print_open(std::ostream& os) const override { value_.print_open(os, *scope_); }
    void print_close(std::ostream& os, bool open) const override { value_.print_close(os, *scope_, open); }
    const T& value() const { return value_; }
    T& value() { return value_; }

private:
    ScopeBase* scope_;
    T value_;
};

/// A ScopeBase with its embedded policy.
template <class T>
class ScoperBase : public ScopeBase {
public:
    ScoperBase(const Builder& builder, T value) : ScopeBase(builder), policy_(this, std::move(value)) {}
    const PolicyIntf& policy() const override { return policy_; }
    PolicyIntf& policy() override { return policy_; }
    const T& value() const { return policy_.value(); }
    T& value() { return policy_.value(); }

private:
    PolicyImpl<T> policy_;
};

/// A label and the time the scope started.
template <class Label, class TimerType>
class Timer {
public:
    Timer(Label label, const TimerType& timer) : label_(std::move(label)), timer_(timer) {}
    void print_open(std::ostream& os, const ScopeBase&) const { os << label_; }
    /// The label; closing, ": " and the time since the start.
    void print_close(std::ostream& os, const ScopeBase&, bool open) const {
        os << label_;
        if (!open) os << ": " << timer_.elapsed();
    }
    const Label& label() const { return label_; }

private:
    Label label_;
    TimerType timer_;
};

using ClockTimer = Timer<std::string, SimpleTime400::TimerT<SimpleTime400::ClockTraits>>;

/// The object a program puts on its stack.
template <class T>
class Scoper : public ScoperBase<T> {
public:
    Scoper(const Builder& builder, T value) : ScoperBase<T>(builder, std::move(value)) {}
};

/// The named, timed scope: its label is the text of `label`.
template <>
class Scoper<ClockTimer> : public ScoperBase<ClockTimer> {
public:
    Scoper(const Builder& builder, const std::ostringstream& label)
        : ScoperBase<ClockTimer>(builder,
                                 ClockTimer(label.str(), SimpleTime400::TimerT<SimpleTime400::ClockTraits>())) {}
    Scoper(const Builder& builder, const std::string& label)
        : ScoperBase<ClockTimer>(builder,
                                 ClockTimer(label, SimpleTime400::TimerT<SimpleTime400::ClockTraits>())) {}
};

/// An incoming or outgoing remote call.
template <>
class Scoper<Context::CallInfo> : public ScoperBase<Context::CallInfo> {
public:
    Scoper(const Builder& builder, const Context::CallInfo& call) : ScoperBase<Context::CallInfo>(builder, call) {}
    Scoper(const Builder& builder, bool outgoing, const Context::Step& caller, bool noResponse = false)
        : ScoperBase<Context::CallInfo>(builder, Context::CallInfo(outgoing, caller, noResponse)) {}
};

using TimedScope = Scoper<ClockTimer>;
using CallScope = Scoper<Context::CallInfo>;

}  // namespace Tralvo400::Scope
