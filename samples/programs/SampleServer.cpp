// SampleServer.cpp — the sample server's configuration actions (the reports.server DU's "SampleServer.dll").
//
// "ConfigureServer" checks the server's port and records the install root as the suite's
// installer "Path" value (HKCU, "SOFTWARE\Quenex Vormil\Suite Yarvel 4.0\Installer\<suite>"),
// which a later uninstall needs. A port that is not a number from 1 to 65535 is bad input:
// nothing is written and the action asks the transaction to roll back (result 2).
// "UnconfigureServer" (its rollback) removes the value again.
//
// For the engine's tests: when ZAVREL_SAMPLE_HOLD_FILE names a file, ConfigureServer creates it
// once its work is done and waits until the file is removed, so that a test can stop the
// engine in the middle of a transaction.
#include <zavrel/core/action/IActionContext.h>

#include <platform/Registry.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#define PLENKO_ACTION extern "C" __attribute__((visibility("default"))) std::int32_t

namespace {

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailed = 1;
constexpr std::int32_t kRollback = 2;
const wchar_t* const kInstallerKey = L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\";

std::wstring argument(IActionContext& context, const std::wstring& name) {
    const auto value = context.GetArgument(name);
    return value ? *value : std::wstring();
}

bool isPort(const std::wstring& text) {
    if (text.empty() || text.size() > 5) return false;
    for (const wchar_t c : text)
        if (!std::iswdigit(c)) return false;
    const long port = std::stol(text);
    return port >= 1 && port <= 65535;
}

std::wstring withBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

/// Waits while the hold file of the tests exists.
void holdForTests() {
    const char* hold = std::getenv("ZAVREL_SAMPLE_HOLD_FILE");
    if (hold == nullptr || *hold == '\0') return;
    std::ofstream(hold) << "held\n";
    while (std::filesystem::exists(hold)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::int32_t configure(IActionContext& c) {
    const std::wstring name = argument(c, L"name");
    const std::wstring port = argument(c, L"port");
    const std::wstring root = withBackslash(argument(c, L"installRoot"));
    const std::wstring suite = argument(c, L"suite");
    if (!isPort(port)) {
        c.LogMessage(Severity::Error, L"ConfigureServer: the port is not a number from 1 to 65535: " + port);
        return kRollback;
    }
    if (root.size() < 3 || suite.empty()) {
        c.LogMessage(Severity::Error, L"ConfigureServer: no install root or suite given.");
        return kFailed;
    }
    namespace reg = platform::registry;
    if (reg::writeValue(reg::Hive::CurrentUser, kInstallerKey + suite, L"Path", reg::Value::string(root)) != 0) {
        c.LogMessage(Severity::Error, L"ConfigureServer: cannot record the install root.");
        return kFailed;
    }
    c.LogMessage(Severity::Info, L"ConfigureServer: " + name + L":" + port + L" configured under " + root);
    holdForTests();
    return kSuccess;
}

std::int32_t unconfigure(IActionContext& c) {
    const std::wstring root = withBackslash(argument(c, L"installRoot"));
    const std::wstring suite = argument(c, L"suite");
    namespace reg = platform::registry;
    if (!suite.empty()) (void)reg::deleteValue(reg::Hive::CurrentUser, kInstallerKey + suite, L"Path");
    c.LogMessage(Severity::Info, L"UnconfigureServer: the install root " + root + L" is no longer recorded");
    return kSuccess;
}

}  // namespace

PLENKO_ACTION ConfigureServer(std::shared_ptr<IActionContext> context) {
    try {
        return configure(*context);
    } catch (const std::exception&) {
        context->LogMessage(Severity::Error, L"ConfigureServer crashed");
        return kFailed;
    }
}

PLENKO_ACTION UnconfigureServer(std::shared_ptr<IActionContext> context) {
    try {
        return unconfigure(*context);
    } catch (const std::exception&) {
        context->LogMessage(Severity::Error, L"UnconfigureServer crashed");
        return kFailed;
    }
}
