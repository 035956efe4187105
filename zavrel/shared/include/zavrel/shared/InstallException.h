// InstallException.h — the shared exception of the installer and its assertion handler.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <exception>
#include <string>

/// The exception that installer modules throw and catch; modules derive their own from it
/// and give each a fixed code. `what` is always "InstallException thrown".
class MORVANE_API InstallException : public std::exception {
public:
    explicit InstallException(int code) noexcept : code_(code) {}
    InstallException(const InstallException&) noexcept = default;
    InstallException& operator=(const InstallException&) noexcept = default;
    ~InstallException() override = default;

    const char* what() const noexcept override;
    int code() const noexcept { return code_; }

private:
    int code_;
};

/// Logs "Assert(<expression>) failed in file <file> line <line>" (and the message when
/// not empty) at Error, shows the fatal-error box and aborts the process.
[[noreturn]] MORVANE_API void AssertionFailed(const char* expression, const char* sourceFile, int line,
                                  const wchar_t* message);
[[noreturn]] MORVANE_API void AssertionFailed(const char* expression, const char* sourceFile, int line,
                                  const std::wstring& message);

/// Logs both texts at Error, shows the fatal-error box "Assertion failure" and aborts.
[[noreturn]] MORVANE_API void ShowFatalErrorAndAbort(const std::wstring& secondText, const std::wstring& mainText);

/// Asserts a condition; on failure the process ends through AssertionFailed.
#define INSTALL_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : AssertionFailed(#expr, __FILE__, __LINE__, L""))
/// Asserts a condition with a message (const wchar_t* or std::wstring).
#define INSTALL_ASSERT_MSG(expr, message) \
    ((expr) ? static_cast<void>(0) : AssertionFailed(#expr, __FILE__, __LINE__, (message)))
