// Builder.h — the description of a scope to open.
#pragma once

#include <tralvo/EventInfo.h>
#include <tralvo/TralvoExport.h>
#include <tralvo/context/AsyncStepSpec.h>
#include <tralvo/context/StepName.h>
#include <tralvo/interceptors/Call.h>

#include <map>
#include <string>

namespace Tralvo400::Admin {
class Device;
}

namespace Tralvo400::Scope {

class TRALVO_API Builder {
public:
    using Map = std::map<std::string, std::string>;

    explicit Builder(const EventInfo& event);

    /// Names the step the scope enters. A name with an empty component or method, or with the
    /// component of the thread's current callee, clears the step: the scope stays in the
    /// caller's step.
    Builder& step(const Context::StepName& name);
    Builder& step(const std::string& component, const std::string& method);
    const Context::StepName& step() const { return step_; }

    Builder& do_var(const std::string& name, const std::string& value);
    Builder& do_arg(const std::string& name, const std::string& value);
    Builder& do_result(const std::string& text);
    Builder& do_architect(const std::string& name);
    Builder& do_developer(const std::string& name);
    /// Stores the error; a non-empty one raises the event's severity to at least Error.
    Builder& do_error(const std::string& text);
    Builder& device(Admin::Device* device);
    Builder& async(bool on);
    /// A Call the scope installs on the thread when it is not empty.
    Builder& call(const Interceptors::Call& call);
    /// Continues the context the AsyncStepSpec carries: its device (when it names one), components and
    /// call, then the step.
    Builder& async_step(const Context::AsyncStepSpec& spec, const Context::StepName& name);
    Builder& async_step(const Context::AsyncStepSpec& spec, const std::string& component, const std::string& method);

    /// The scope's name; an empty one is taken from the scope's policy when it opens.
    Builder& name(const std::string& text);
    const std::string& name() const { return name_; }
    /// The severity a record of the scope gets at least while an exception propagates
    /// (Error unless set).
    Builder& exception_severity(Sev severity);
    Sev exception_severity() const { return exceptionSeverity_; }
    /// True after async_step: the builder carries a step's data (architect, developer, call).
    bool has_step_data() const { return stepData_; }

    const EventInfo& event() const { return event_; }
    /// A copy of the event in another feature (the scope writes its records as regular ones).
    void feature(Feature feature);
    const Map& vars() const { return vars_; }
    const Map& args() const { return args_; }
    const std::string& result() const { return result_; }
    const std::string& architect() const { return architect_; }
    const std::string& developer() const { return developer_; }
    const std::string& error() const { return error_; }
    Admin::Device* device() const { return device_; }
    bool async() const { return async_; }
    const Interceptors::Call& call() const { return call_; }

private:
    EventInfo event_;
    Context::StepName step_;
    Map vars_;
    Map args_;
    std::string result_;
    std::string architect_;
    std::string developer_;
    std::string error_;
    Admin::Device* device_ = nullptr;
    bool async_ = false;
    Interceptors::Call call_;
    std::string name_;
    Sev exceptionSeverity_ = Sev::Error;
    bool stepData_ = false;
};

}  // namespace Tralvo400::Scope
