// CompletionOutcome.cpp — the run's outcome from its properties, the end-of-run scan and the
// two lines the completion pages append to the consolidated error log.
#include "CompletionOutcome.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <cstdio>
#include <memory>

namespace frollin {

const wchar_t* const kDfoHelpLine =
    L"For errors of the DFO upload, see the troubleshooting articles of the product's knowledge resources";
const wchar_t* const kOtherErrorsLine = L"Contact system administrator for other errors";

namespace {

wchar_t lowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool equalsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

bool EqualsOneOfIgnoringCase(std::wstring_view text, std::initializer_list<std::wstring_view> words) {
    for (const auto word : words) {
        if (equalsIgnoringAsciiCase(text, word)) return true;
    }
    return false;
}

bool IsUninstallRun(std::wstring_view isUninstall) { return EqualsOneOfIgnoringCase(isUninstall, {L"uninstall", L"1"}); }

bool IsFailedRun(std::wstring_view installFailed) { return EqualsOneOfIgnoringCase(installFailed, {L"true"}); }

bool IsSwitchOn(std::wstring_view value) { return EqualsOneOfIgnoringCase(value, {L"yes", L"1", L"true"}); }

CompletionOutcome ClassifyOutcome(bool uninstall, bool failed, const std::function<bool()>& dfoFailure) {
    if (uninstall) return failed ? CompletionOutcome::UninstallFailed : CompletionOutcome::Uninstalled;
    if (failed) return CompletionOutcome::InstallFailed;
    return dfoFailure() ? CompletionOutcome::InstalledWithWarnings : CompletionOutcome::Installed;
}

bool OutcomeShowsLogLink(CompletionOutcome outcome) {
    return outcome != CompletionOutcome::Uninstalled && outcome != CompletionOutcome::Installed;
}

std::wstring ScanInstallerLogs(bool install, std::string_view timeMessage) {
    const float seconds = InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(install);
    char number[64];
    std::snprintf(number, sizeof number, "%f", static_cast<double>(seconds));
    InstallLog::Info(std::string(timeMessage) + number);
    return InstallLog::GetConsolidatedErrorPath();
}

bool AppendErrorLogPointers(const std::wstring& path) {
    if (path.empty()) return false;
    // The whole wide path reaches the host (as UTF-8 there): a path with characters beyond
    // eight bits names this file and no other.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(platform::toHostPath(path).c_str(), "ab"),
                                                               &std::fclose);
    if (!file) return false;
    // The log's lines end with CR LF whatever the host, as a text-mode write gives them.
    const std::string text = "\r\n" + platform::toUtf8(kDfoHelpLine) + " \r\n" + platform::toUtf8(kOtherErrorsLine) + " \r\n";
    return std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
}

bool UsesServerIconLook(const platform::WindowsVersion& version) {
    return version.major == 6 && (version.minor == 0 || version.minor == 1) &&
           version.productType != platform::WindowsProductType::Workstation;
}

std::wstring StatusIconName(bool failed, bool serverLook) {
    if (serverLook) return failed ? L"\\stop.BMP" : L"\\tick.BMP";
    return failed ? L"\\install_failed_32x32.BMP" : L"\\install_success_32x32.BMP";
}

}  // namespace frollin
