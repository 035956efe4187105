// AsyncStepSpec.h — a call context carried to another thread, where a scope continues it.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/interceptors/Call.h>

#include <string>

namespace Tralvo400::Admin {
class DeviceAdmin;
}

namespace Tralvo400::Context {

struct TRALVO_API AsyncStepSpec {
    /// A deep copy of the context's call.
    Interceptors::Call call;
    /// The device of the context that made it; null for none.
    Admin::DeviceAdmin* device = nullptr;
    std::string developer;
    std::string architect;

    /// No steps, no device, no components.
    bool empty() const;
};

/// The calling thread's context as an AsyncStepSpec (its passport from the statistics record when
/// `withPassport` and the record is active); an empty one when the thread has no context.
TRALVO_API AsyncStepSpec async_step_spec(bool withPassport = false);

}  // namespace Tralvo400::Context
