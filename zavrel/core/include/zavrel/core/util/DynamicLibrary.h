// DynamicLibrary.h — binding one exported function of a library by name at run time.
//
// The engine binds page, validator and progress-monitor libraries this way. Every failure is
// logged with the library's or the function's name and the system error number, and yields an
// empty function pointer instead of an exception.
#pragma once

#include <zavrel/shared/ILogger.h>

#include <memory>
#include <string>

class DynamicLibrary {
public:
    /// Loads `libraryPath` and looks up `functionName`; failures go to InstallLog at Error.
    DynamicLibrary(const std::wstring& libraryPath, const std::wstring& functionName);
    /// The same, with failures reported to `logger` at severity Error when it is not null.
    DynamicLibrary(const std::wstring& libraryPath, const std::wstring& functionName, std::shared_ptr<ILogger> logger);

    /// The function's address, untyped (the caller casts it to the function's signature); empty
    /// when loading or the lookup failed. A library loaded with success stays loaded until the
    /// process ends, so the address stays valid after every copy is gone.
    const std::shared_ptr<void>& function() const { return function_; }
    /// The function's address cast to a function pointer type; null when empty.
    template <typename FunctionPointer>
    FunctionPointer as() const {
        return reinterpret_cast<FunctionPointer>(function_.get());
    }
    explicit operator bool() const { return function_ != nullptr; }

private:
    std::shared_ptr<void> function_;
};
