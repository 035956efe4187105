/*
 * Collects the properties of a scope through chained setters that store a value and return the
 * builder. The event it starts from is a copy that some setters change: error text raises it, and
 * a new device or feature rebuilds it. The async_step overloads fill several properties from one
 * spec and end in step, which decides whether the step name is kept.
 */
#include <tralvo/scope/Builder.h>

#include "Data.h"

#include <tralvo/admin/DerodBase.h>

namespace Tralvo400::Scope {

Builder::Builder(const EventInfo& event) : event_(event) {}

Builder& Builder::step(const Context::StepName& name) {
    const Context::Data* data = Context::get_data();
    // A step into the component that is already the current callee is not a new step: the name is
    // cleared, as it is for an empty component or method. Without current data the name is kept.
    const bool sameComponent = data != nullptr && name.component == data->callee().name.component;
    if (name.component.empty() || name.method.empty() || sameComponent)
        step_ = Context::StepName();
    else
        step_ = name;
    return *this;
}

Builder& Builder::step(const std::string& component, const std::string& method) {
    return step(Context::StepName{component, method});
}

Builder& Builder::do_var(const std::string& name, const std::string& value) {
    vars_[name] = value;
    return *this;
}

Builder& Builder::do_arg(const std::string& name, const std::string& value) {
    args_[name] = value;
    return *this;
}

Builder& Builder::do_result(const std::string& text) {
    result_ = text;
    return *this;
}

Builder& Builder::do_architect(const std::string& name) {
    architect_ = name;
    return *this;
}

Builder& Builder::do_developer(const std::string& name) {
    developer_ = name;
    return *this;
}

Builder& Builder::do_error(const std::string& text) {
    error_ = text;
    // Empty text clears the stored error but does not lower an event that was raised earlier.
    if (!text.empty()) event_.raise_to_error();
    return *this;
}

Builder& Builder::device(Admin::Device* device) {
    device_ = device;
    return *this;
}

Builder& Builder::async(bool on) {
    async_ = on;
    return *this;
}

Builder& Builder::call(const Interceptors::Call& call) {
    call_ = call;
    return *this;
}

Builder& Builder::async_step(const Context::AsyncStepSpec& spec, const Context::StepName& name) {
    if (auto* derod = dynamic_cast<Admin::DerodBase*>(spec.device)) {
        device_ = &derod->device();
        const EventInfo& e = event_;
        // The event is rebuilt whole to exchange its device. The new object is complete before the
        // assignment overwrites the one that e refers to.
        event_ = EventInfo(e.importance(), e.severity(), e.log_level(), e.at(), e.text(), e.active(), e.alert(),
                           e.scope_tag(), e.feature(), device_);
    }
    architect_ = spec.architect;
    developer_ = spec.developer;
    stepData_ = true;
    call_ = spec.call;
    return step(name);
}

Builder& Builder::async_step(const Context::AsyncStepSpec& spec, const std::string& component,
                             const std::string& method) {
    return async_step(spec, Context::StepName{component, method});
}

Builder& Builder::name(const std::string& text) {
    name_ = text;
    return *this;
}

Builder& Builder::exception_severity(Sev severity) {
    exceptionSeverity_ = severity;
    return *this;
}

void Builder::feature(Feature feature) {
    const EventInfo& e = event_;
    // Same rebuild as in async_step, here with the device carried over and the feature exchanged.
    event_ = EventInfo(e.importance(), e.severity(), e.log_level(), e.at(), e.text(), e.active(), e.alert(),
                       e.scope_tag(), feature, e.device());
}

}  // namespace Tralvo400::Scope
