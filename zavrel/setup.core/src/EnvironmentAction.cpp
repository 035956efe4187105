// EnvironmentAction.cpp — ConfigureEnvironment: prepends to, removes from, assigns or clears one
// machine-wide environment variable in the registry, then optionally tells running programs.
//
// Removing works on whole ";"-separated entries compared without regard to case, as Windows
// compares paths: removing "C:\A" never cuts "C:\AB" short, and "c:\a" removes "C:\A". Once
// the key is open every refused or failed change is logged and answers 1; a broadcast that
// hung windows held up is only a warning, since the change itself was made.
#include <zavrel/setupcore/Sketto.h>
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>

#include <platform/ShellNotify.h>
#include <platform/Utf8.h>

#include "ActionFrame.h"
#include "ShellPaths.h"

#include <charconv>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// Changes one variable under the machine's environment key according to an ACTION word. The action
// reads all its arguments first, opens the key, loads the current value and works out the new
// text, which the `write` lambda stores; clearing deletes the value instead. A broadcast may
// follow, and the answer is 0 only when the change was made and the broadcast did not fail
// outright. The helpers above it split and filter ";" lists, parse the timeout and add the last
// Windows error to a message.
constexpr const wchar_t* kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// Counted in characters and checked only when prepending, the one action that makes an existing
// value longer; exactly 2047 is still accepted.
constexpr std::size_t kLongestValue = 2047;
constexpr std::uint32_t kDefaultTimeoutMs = 5000;

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Yields one entry more than there are semicolons, empty ones included: "a;;b" gives "a", "" and
// "b", and an empty list gives a single empty entry.
std::vector<std::wstring> entries(const std::wstring& list) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (std::size_t at = list.find(L';'); at != std::wstring::npos; at = list.find(L';', start)) {
        parts.push_back(list.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(list.substr(start));
    return parts;
}

// The current value without every entry that `removed` names (its empty entries name none).
std::wstring withoutEntries(const std::wstring& current, const std::wstring& removed) {
    std::vector<std::wstring> gone;
    for (const std::wstring& entry : entries(removed))
        if (!entry.empty()) gone.push_back(lower(entry));
    std::wstring kept;
    // A flag is needed because `kept` can be empty after an entry has been kept. Removing "c:\bin"
    // from "C:\Bin;;C:\Tools" keeps "" and "C:\Tools" and gives ";C:\Tools"; testing kept.empty()
    // instead would lose that semicolon.
    bool first = true;
    for (const std::wstring& entry : entries(current)) {
        bool drop = false;
        for (const std::wstring& g : gone) drop = drop || lower(entry) == g;
        if (drop) continue;
        if (!first) kept += L';';
        kept += entry;
        first = false;
    }
    return kept;
}

// The whole text must be a non-negative number that fits an int: "3000" gives 3000 and "0" gives
// 0, while "", "-1", "3000ms" and " 3000" all fall back to the default.
std::uint32_t timeoutOf(const std::wstring& text) {
    const std::string narrow = platform::toUtf8(text);
    int value = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (narrow.empty() || error != std::errc() || end != narrow.data() + narrow.size() || value < 0) return kDefaultTimeoutMs;
    return static_cast<std::uint32_t>(value);
}

// Has to be called directly after the call that failed, since later Windows calls can overwrite
// the thread's last error.
std::wstring withCode(const wchar_t* text) { return std::wstring(text) + L" [" + std::to_wstring(GetLastError()) + L"]"; }

std::int32_t configureEnvironment(std::shared_ptr<IActionContext>& context) {
    IActionContext& c = *context;
    LogMessage(context, L"Running ConfigureEnvironment");
    const std::wstring name = GetCStringArg(context, L"ENV_NAME").GetString();
    const std::wstring value = GetCStringArg(context, L"ENV_VALUE").GetString();
    // Lower-cased because the comparisons below use lower-case words, so "Prepend" works too.
    const std::wstring action = lower(GetCStringArg(context, L"ACTION").GetString());
    const std::wstring broadcast = GetCStringArg(context, L"BROADCAST").GetString();
    const std::wstring timeout = GetCStringArg(context, L"TIMEOUT_MILLI_SECONDS").GetString();
    // Without a name there is no variable to work on; the action ends before the registry is
    // opened.
    if (name.empty()) return 1;

    c.LogMessage(Severity::Info, std::wstring(L"Open Environment Hive: ") + kEnvironmentKey);
    CInstallRegistry key;
    if (!key.OpenKey(HKEY_LOCAL_MACHINE, kEnvironmentKey, KEY_ALL_ACCESS)) {
        c.LogMessage(Severity::Error, withCode(L"Fails to open the Environment Hive"));
        return 1;
    }
    c.LogMessage(Severity::Info, L"Handle Key: " + name);
    std::wstring current;
    // A value that cannot be read leaves `current` empty, so a prepend then stores just the new
    // text.
    if (CString read; key.GetString(name, read)) {
        current = read.GetString();
        c.LogMessage(Severity::Info, L"  Value: " + current);
    }
    auto write = [&](const std::wstring& text, const wchar_t* failure) {
        // The last argument is true when the text holds a "%", as in "%SystemRoot%\bin", the sign
        // of a reference that is meant to be expanded.
        if (key.SetString(name, text, text.find(L'%') != std::wstring::npos)) return true;
        c.LogMessage(Severity::Error, withCode(failure));
        return false;
    };

    bool changed = false;
    if (action == L"prepend") {
        // No separator is put in between, so ENV_VALUE has to bring its own: "C:\New;" before
        // "C:\Old" gives "C:\New;C:\Old".
        const std::wstring updated = value + current;
        c.LogMessage(Severity::Info, L"  Prepend from: " + current);
        c.LogMessage(Severity::Info, L"            to: " + updated);
        if (updated.size() > kLongestValue)
            c.LogMessage(Severity::Error, L"  the length is longer than 2047, installer will not add to crash the system");
        else
            changed = write(updated, L"Fail to prepend");
    } else if (action == L"remove") {
        const std::wstring updated = withoutEntries(current, value);
        c.LogMessage(Severity::Info, L"  remove from: " + current);
        c.LogMessage(Severity::Info, L"           to: " + updated);
        // The result is written even when no entry matched, so removing something that is not
        // there succeeds.
        changed = write(updated, L"Fail to remove");
    } else if (action == L"assign") {
        c.LogMessage(Severity::Info, L"  assign: " + value);
        changed = write(value, L"Fail to assign");
    } else if (action == L"clear") {
        c.LogMessage(Severity::Info, L"  clear: " + value);
        // Deletes the variable itself; ENV_VALUE plays no part beyond the log line.
        changed = key.DeleteValue(name);
        if (!changed) c.LogMessage(Severity::Error, withCode(L"Fail to clear"));
    } else {
        // `changed` stays false, which makes the final answer 1.
        c.LogMessage(Severity::Error, L"Incorrect action, should be 'prepend', 'remove', 'assign' or 'clear'");
    }

    bool broadcastFailed = false;
    if (sketto::IsInTrueSet(broadcast)) {
        c.LogMessage(Severity::Info, L"Broadcast the changes...");
        const std::uint32_t error = platform::broadcastSettingChange(L"Environment", timeoutOf(timeout));
        if (error == platform::kErrorTimeout) {
            c.LogMessage(Severity::Warning, L"Broadcast is timeouted");
        } else if (error != 0) {
            c.LogMessage(Severity::Error, L"Broadcast fails with error [" + std::to_wstring(error) + L"]");
            broadcastFailed = true;
        }
    }
    c.LogMessage(Severity::Info, L"ConfigureEnvironment is done");
    // A 1 does not prove that the registry is unchanged: a broadcast error leads here after the
    // value has been written.
    return changed && !broadcastFailed ? 0 : 1;
}

}  // namespace

extern "C" std::int32_t ConfigureEnvironment(std::shared_ptr<IActionContext> context) {
    return sketto::RunGuarded(L"ConfigureEnvironment crashed", 1, context, configureEnvironment);
}
