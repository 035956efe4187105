// ScriptCallbacks.h — what the script callbacks need of the executor: the contexts of the
// actions running on this thread, and the reading of a marshalled text list.
//
// A context handle is the address of the context object the script was given. The callbacks
// never take that address on trust: they look it up among the actions running on the calling
// thread (RunningScript), so a handle kept from an earlier action or made up by a script is
// refused (logged at Error, neutral answer) instead of touching freed memory. The callbacks run
// on the thread that runs the script, so the table is per thread and needs no lock.
//
// No C++ exception leaves a callback: a failure of the context is logged at Error and marks the
// running action failed (RunningScript::contextFailed), so the run answers 1 whatever the script
// answered.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace drevan {

/// Makes a context's handle valid for the callbacks on this thread while the object lives;
/// runs nest (an inner run hides nothing of an outer one).
class RunningScript {
public:
    explicit RunningScript(std::shared_ptr<IActionContext> context);
    ~RunningScript();
    RunningScript(const RunningScript&) = delete;
    RunningScript& operator=(const RunningScript&) = delete;

    /// The handle handed to the script: the context object's address.
    std::uintptr_t handle() const { return handle_; }
    /// True once a callback of this run caught a failure of the context.
    bool contextFailed() const { return contextFailed_; }

    /// The run on this thread that owns the handle; null for any other handle.
    static RunningScript* find(std::uintptr_t handle);

    IActionContext& context() const { return *context_; }
    /// The context's user-error handler; null when the context is none.
    IUserErrorHandler* errorHandler() const { return errorHandler_; }
    void markContextFailed() { contextFailed_ = true; }

private:
    std::shared_ptr<IActionContext> context_;
    IUserErrorHandler* errorHandler_;
    std::uintptr_t handle_;
    bool contextFailed_ = false;
    RunningScript* outer_;
};

/// Reads the decimal number at `position` of a marshalled list, leaving `position` on the blank
/// that ends it; empty on error (logged at Error through `logger`). A number too large for
/// std::size_t reads as its largest value, which no text can hold.
std::optional<std::size_t> unmarshalSizet(std::size_t& position, const std::string& text, ILogger& logger);

/// Reads a marshalled list whose lengths count UTF-8 bytes ("2 2 1 ab c"; "0" for none). Never
/// fails: its errors are logged at Error and the strings read so far are returned. Nothing is
/// allocated for counts or lengths the text does not hold.
std::shared_ptr<std::list<std::wstring>> unmarshalFromString(const std::string& text, ILogger& logger);

}  // namespace drevan
