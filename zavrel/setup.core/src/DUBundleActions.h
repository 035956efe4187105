// DUBundleActions.h — the pieces of the DU bundle actions that the tests reach directly: the
// machine-wide Windows Installer mutex, the user-interface handler and the log masking.
#pragma once

#include <zavrel/shared/ILogger.h>

#include <platform/NamedMutex.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sketto {

/// Holds "Global\_MSIExecute" for this process while it lives.
class MutexFinalizer {
public:
    explicit MutexFinalizer(std::unique_ptr<platform::NamedMutex> mutex) : mutex_(std::move(mutex)) {}
    ~MutexFinalizer() {
        if (mutex_) mutex_->unlock();
    }
    MutexFinalizer(const MutexFinalizer&) = delete;
    MutexFinalizer& operator=(const MutexFinalizer&) = delete;

private:
    std::unique_ptr<platform::NamedMutex> mutex_;
};

/// Waits without a time limit for the mutex; empty (after an Error line) when it cannot be had.
std::shared_ptr<MutexFinalizer> AcquireMsiMutex(ILogger& logger);

/// Runs one Windows Installer call while holding the mutex (taken before the call, given back
/// after it), and once more on 1618. False when the mutex could not be had.
bool RunMsiCallWithMutex(const std::function<std::uint32_t()>& call, std::uint32_t& result, ILogger& logger);

/// RunMsiCallWithMutex over msiInstallProduct(package, commandLine).
bool RunMsiWithMutex(const std::wstring& package, const std::wstring& commandLine, std::uint32_t& result, ILogger& logger);

/// The external UI handler of the install action; `context` is the action's ILogger.
int MsiExternalUIHandler(void* context, std::uint32_t messageType, const wchar_t* message);

/// The property assignments of a command line with every value written as "********"; a text
/// that does not read as assignments is hidden whole.
std::wstring MaskAssignments(const std::wstring& commandLine);

/// True when Quenex_BI_INSTALL_keepMsiLogs asks to keep the Windows Installer log.
bool KeepMsiLogsRequested(ILogger& logger);

}  // namespace sketto
