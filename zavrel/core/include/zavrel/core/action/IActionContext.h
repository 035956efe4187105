// IActionContext.h — what a running action sees of the engine: logging, its arguments,
// property writes, progress and cancellation.
//
// The interfaces here cross library boundaries: action libraries and executors are built
// against them and call them through their virtual tables, so the order of the operations and
// their argument types are fixed. None of them has a virtual destructor: every object behind
// them is owned through a shared pointer made for its concrete class, whose deleter destroys
// it. Deleting through an interface pointer does not compile (the destructors are protected).
#pragma once

#include <zavrel/shared/ILogger.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

/// The context handed to an action. First base: ILogger (LogMessage is slot 0).
class IActionContext : public ILogger {
public:
    /// The formatted value of an argument; an empty pointer means "no value".
    virtual std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) = 0;
    /// Writes a property in the action's scope.
    virtual void SetProperty(const std::wstring& name, const std::wstring& value) = 0;
    /// Reports the action's progress in percent.
    virtual void PercentComplete(std::int32_t percent) = 0;
    /// True once the user asked to cancel.
    virtual bool IsCanceled() = 0;

protected:
    ~IActionContext() = default;
};

/// Receives errors that an action wants the user to see. Every action context of the engine
/// is also one (its second base).
class IUserErrorHandler {
public:
    /// `texts` may be empty; `flags` are passed through as the action gives them.
    virtual void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                                std::int32_t flags) = 0;

protected:
    ~IUserErrorHandler() = default;
};
