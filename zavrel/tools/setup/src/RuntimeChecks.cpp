// RuntimeChecks.cpp — the redistributables' states from the installed-product records and the
// 64-bit question from the machine facts.
#include <zavrel/tools/setup/RuntimeChecks.h>

#include <zavrel/tools/setup/BootstrapLog.h>
#include <zavrel/tools/setup/FolderUtil.h>

#include <platform/InstalledProducts.h>
#include <platform/MachineFacts.h>
#include <platform/WindowsErrors.h>

namespace setuptool {

namespace {

// Decides from the installed-product records and the WOW64 query whether each redistributable is
// present. A product counts as installed in state Default or Absent; another state, such as
// Advertised, does not count. The 64-bit check reads its record only after the machine has
// answered Yes, so a 32-bit Windows never reports the 64-bit package as missing.
bool installed(const wchar_t* productCode) {
    const int state = platform::productState(productCode);
    return state == platform::kProductStateDefault || state == platform::kProductStateAbsent;
}

}  // namespace

bool Is32BitVCRedistInstalled() { return installed(kVcRedist32ProductCode); }

bool Is64BitVCRedistMissing(BootstrapLog& log) {
    switch (platform::queryWow64()) {
        // Without a usable answer the result is "missing", even when the 64-bit product is
        // recorded as installed.
        case platform::Wow64Answer::FunctionMissing:
            log.line(L"Failed to find function: IsWow64Process().");
            return true;
        case platform::Wow64Answer::QueryFailed:
            log.line(L"Error: Is64BitVCRedistMissing: IsWow64Process() failed.");
            log.line(WindowsErrorLine(platform::kErrorInvalidParameter));
            return true;
        case platform::Wow64Answer::No:
            return false;
        case platform::Wow64Answer::Yes:
            break;
    }
    return !installed(kVcRedist64ProductCode);
}

}  // namespace setuptool
