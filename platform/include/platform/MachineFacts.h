// MachineFacts.h — what the installer asks Windows about the machine it runs on.
//
// On Linux the facts come from the host (uname, gethostname, getpwuid) and each can be
// overridden by an environment variable, so a test or a user can pose as any Windows
// edition. The variables are listed in docs/platform.md; they are read on every call.
//
// Error contract: nothing here throws. A malformed override is ignored and the host's fact
// is used instead.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string>

namespace platform {

/// Windows product types, as the extended OS version record reports them.
enum class WindowsProductType { Workstation = 1, DomainController = 2, Server = 3 };

/// The extended OS version record (the fields the installer reads).
struct PLATFORM_API WindowsVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    unsigned servicePackMajor = 0;
    WindowsProductType productType = WindowsProductType::Workstation;
};

/// The OS version record. Host default: major and minor of the kernel release (uname),
/// build 0, no service pack, workstation. Overrides: ZAVREL_OS_VERSION ("major.minor" or
/// "major.minor.build"), ZAVREL_OS_SERVICE_PACK (decimal), ZAVREL_OS_PRODUCT_TYPE
/// ("workstation", "server" or "domaincontroller", any case).
PLATFORM_API WindowsVersion windowsVersion();

/// Outcome of asking whether this 32-bit process runs under the 32-bit emulation of a
/// 64-bit Windows.
enum class Wow64Answer {
    FunctionMissing,  ///< the OS has no such query (a Windows without the emulation layer)
    QueryFailed,      ///< the query exists but failed for the current process
    No,               ///< a 32-bit Windows
    Yes,              ///< a 64-bit Windows
};

/// Host default: Yes on a 64-bit host (uname machine with "64" in it, or s390x), else No.
/// Override: ZAVREL_OS_BITS: "64", "32", "missing" (FunctionMissing) or "fail" (QueryFailed).
[[nodiscard]] PLATFORM_API Wow64Answer queryWow64();

/// The computer name. Host default: gethostname. Override: ZAVREL_OS_MACHINE_NAME.
PLATFORM_API std::wstring computerName();

/// The logged-on user's name. Host default: the password database entry of the real user
/// id, else LOGNAME or USER. Override: ZAVREL_OS_USER_NAME.
PLATFORM_API std::wstring userName();

/// The user's profile folder in Windows form. Host default: the emulated machine's home
/// folder (HostPath.h) without its trailing backslash. Override: ZAVREL_OS_USER_PROFILE.
PLATFORM_API std::wstring userProfileFolder();

/// The machine's total physical memory in bytes, as the memory status query reports it. Host
/// default: sysinfo's total RAM. Override: ZAVREL_MEMORY_TOTAL_BYTES (decimal bytes), or "fail",
/// which makes the query fail with kErrorNotSupported. Returns a Windows error number;
/// `bytes` is written only on success.
[[nodiscard]] PLATFORM_API std::uint32_t totalPhysicalMemory(std::uint64_t& bytes);

}  // namespace platform
