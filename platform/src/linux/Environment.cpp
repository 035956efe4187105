// Environment.cpp — Linux: the Windows view of the process environment (names compared
// without regard to case, plus the variables Windows always defines for a user).
#include <platform/Environment.h>

#include <platform/MachineFacts.h>
#include <platform/Utf8.h>

#include "MachineText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// Guards every read and change of the process environment made through this file.
std::recursive_mutex& environmentLock() {
    static std::recursive_mutex lock;
    return lock;
}

struct StandardVariable {
    const wchar_t* name;
    std::wstring (*value)();
};

// The variables Windows sets for every logged-on user, answered from the machine facts
// when the host environment does not define them.
const StandardVariable kStandardVariables[] = {
    {L"COMPUTERNAME", &computerName},
    {L"USERNAME", &userName},
    {L"USERPROFILE", &userProfileFolder},
};

bool standardVariablesEnabled() {
    const char* flag = std::getenv(kWindowsEnvironmentDefaultsVariable);
    return flag == nullptr || std::strcmp(flag, "0") != 0;
}

/// Splits a host entry at its first '=' (from the second byte on, so "=C:=C:\" keeps
/// its leading '=' in the name as Windows' per-drive entries do).
std::pair<std::wstring, std::wstring> splitEntry(const char* entry) {
    const std::wstring text = fromUtf8(entry);
    const std::size_t equals = text.size() > 1 ? text.find(L'=', 1) : std::wstring::npos;
    if (equals == std::wstring::npos) return {text, std::wstring()};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

std::optional<std::wstring> hostVariable(std::wstring_view name) {
    if (environ == nullptr) return std::nullopt;
    // Names of ASCII characters only (nearly all of them) are compared in place; an entry is
    // widened only when it matches or when either name has other characters.
    const bool asciiName = std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x80; });
    const std::string narrowName = asciiName ? std::string(name.begin(), name.end()) : std::string();
    std::optional<std::wstring> firstMatch;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* text = *entry;
        const char* equals = text[0] != '\0' ? std::strchr(text + 1, '=') : nullptr;
        const std::string_view entryName = equals != nullptr ? std::string_view(text, equals - text) : std::string_view(text);
        if (asciiName && detail::isAscii(entryName)) {
            const char* value = equals != nullptr ? equals + 1 : "";
            if (entryName == narrowName) return fromUtf8(value);
            if (!firstMatch && detail::asciiEqualIgnoringCase(entryName, narrowName)) firstMatch = fromUtf8(value);
            continue;
        }
        auto [wideName, value] = splitEntry(text);
        if (wideName == name) return std::move(value);
        if (!firstMatch && detail::equalsIgnoringCase(wideName, name)) firstMatch = std::move(value);
    }
    return firstMatch;
}

}  // namespace

std::optional<std::wstring> getEnvironmentVariable(std::wstring_view name) {
    if (name.empty()) return std::nullopt;
    std::lock_guard<std::recursive_mutex> guard(environmentLock());
    if (auto value = hostVariable(name)) return value;
    if (!standardVariablesEnabled()) return std::nullopt;
    for (const StandardVariable& standard : kStandardVariables) {
        if (detail::equalsIgnoringCase(standard.name, name)) return standard.value();
    }
    return std::nullopt;
}

std::optional<std::vector<std::wstring>> environmentBlock(int& errorCode) {
    errorCode = 0;
    std::lock_guard<std::recursive_mutex> guard(environmentLock());
    if (environ == nullptr) {
        errorCode = ENOENT;
        return std::nullopt;
    }
    std::vector<std::wstring> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.push_back(fromUtf8(*entry));
    if (standardVariablesEnabled()) {
        for (const StandardVariable& standard : kStandardVariables) {
            if (!hostVariable(standard.name)) entries.push_back(std::wstring(standard.name) + L"=" + standard.value());
        }
    }
    return entries;
}

std::vector<std::string> hostEnvironmentEntries() {
    std::lock_guard<std::recursive_mutex> guard(environmentLock());
    std::vector<std::string> entries;
    if (environ != nullptr)
        for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

namespace {

// True when the environment is what putting `entries` in place would make it: the same entries
// in the same order, no name twice (a name put twice keeps only its last entry, where the first
// stood). The agent takes over the engine's environment before every action, and it is nearly
// always the one it took over for the action before.
// The caller holds the environment lock.
bool holdsExactly(const std::vector<std::string>& entries) {
    if (environ == nullptr) return false;
    // The names are told apart by their hashes: two equal ones (a name given twice, or two names
    // that happen to hash alike) send the caller the whole way, which is right in every case.
    static std::vector<std::size_t> nameHashes;
    nameHashes.clear();
    char** current = environ;
    for (const std::string& entry : entries) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        if (*current == nullptr || entry != *current) return false;
        nameHashes.push_back(std::hash<std::string_view>{}(std::string_view(entry).substr(0, equals)));
        ++current;
    }
    if (*current != nullptr) return false;
    std::sort(nameHashes.begin(), nameHashes.end());
    return std::adjacent_find(nameHashes.begin(), nameHashes.end()) == nameHashes.end();
}

}  // namespace

int replaceHostEnvironment(const std::vector<std::string>& entries) {
    std::lock_guard<std::recursive_mutex> guard(environmentLock());
    if (holdsExactly(entries)) return 0;
    // putenv keeps the text itself, and a caller may still hold a text getenv gave it: every
    // entry ever put lives as long as the process, each distinct text once (an environment
    // put back before each action of a long-lived process does not grow this).
    static std::set<std::string> kept;
    if (::clearenv() != 0) return errno != 0 ? errno : ENOMEM;
    for (const std::string& entry : entries) {
        if (entry.find('=') == std::string::npos) continue;
        const std::string& text = *kept.insert(entry).first;
        if (::putenv(const_cast<char*>(text.c_str())) != 0) return errno;
    }
    return 0;
}

namespace {

// The host names of the entries that match `name` without regard to case, the exact spelling first.
std::vector<std::string> matchingHostNames(std::wstring_view name) {
    std::vector<std::string> names;
    if (environ == nullptr) return names;
    // As hostVariable does: names of ASCII characters are compared in place, an entry is
    // widened only when either name has other characters.
    const bool asciiName = std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x80; });
    const std::string narrowName = asciiName ? std::string(name.begin(), name.end()) : std::string();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* text = *entry;
        const char* equals = text[0] != '\0' ? std::strchr(text + 1, '=') : nullptr;
        const std::string_view hostName = equals != nullptr ? std::string_view(text, equals - text) : std::string_view(text);
        if (asciiName && detail::isAscii(hostName)) {
            if (!detail::asciiEqualIgnoringCase(hostName, narrowName)) continue;
            if (hostName == narrowName) names.insert(names.begin(), std::string(hostName));
            else names.emplace_back(hostName);
            continue;
        }
        const std::wstring entryName = splitEntry(*entry).first;
        if (!detail::equalsIgnoringCase(entryName, name)) continue;
        if (entryName == name) names.insert(names.begin(), toUtf8(entryName));
        else names.push_back(toUtf8(entryName));
    }
    return names;
}

bool isUsableName(std::wstring_view name) { return !name.empty() && name.find(L'=') == std::wstring_view::npos; }

}  // namespace

int setEnvironmentVariable(std::wstring_view name, std::wstring_view value) {
    if (!isUsableName(name)) return EINVAL;
    std::lock_guard<std::recursive_mutex> guard(environmentLock());
    const auto names = matchingHostNames(name);
    const std::string hostName = names.empty() ? toUtf8(name) : names.front();
    return ::setenv(hostName.c_str(), toUtf8(value).c_str(), 1) == 0 ? 0 : errno;
}

int removeEnvironmentVariable(std::wstring_view name) {
    if (!isUsableName(name)) return EINVAL;
    std::lock_guard<std::recursive_mutex> guard(environmentLock());
    for (const auto& hostName : matchingHostNames(name)) {
        if (::unsetenv(hostName.c_str()) != 0) return errno;
    }
    return 0;
}

std::uint32_t readEnvironmentVariable(std::wstring_view name, std::wstring& value) {
    auto found = getEnvironmentVariable(name);
    value = found ? std::move(*found) : std::wstring();
    return found ? 0 : kErrorEnvironmentVariableNotFound;
}

std::uint32_t unsetEnvironmentVariable(std::wstring_view name) {
    std::lock_guard<std::recursive_mutex> guard(environmentLock());
    if (!isUsableName(name) || matchingHostNames(name).empty()) return kErrorEnvironmentVariableNotFound;
    return static_cast<std::uint32_t>(removeEnvironmentVariable(name));
}

namespace {

// The index of the block entry that blockVariable picks, or npos.
std::size_t blockIndex(const std::vector<std::wstring>& block, std::wstring_view name) {
    std::size_t firstMatch = std::wstring::npos;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::size_t equals = block[i].size() > 1 ? block[i].find(L'=', 1) : std::wstring::npos;
        const std::wstring_view entryName = std::wstring_view(block[i]).substr(0, equals);
        if (entryName == name) return i;
        if (firstMatch == std::wstring::npos && detail::equalsIgnoringCase(std::wstring(entryName), name)) firstMatch = i;
    }
    return firstMatch;
}

}  // namespace

std::optional<std::wstring> blockVariable(const std::vector<std::wstring>& block, std::wstring_view name) {
    if (name.empty()) return std::nullopt;
    const std::size_t at = blockIndex(block, name);
    if (at == std::wstring::npos) return std::nullopt;
    const std::size_t equals = block[at].find(L'=', 1);
    return equals == std::wstring::npos ? std::wstring() : block[at].substr(equals + 1);
}

bool setBlockVariable(std::vector<std::wstring>& block, std::wstring_view name, std::wstring_view value) {
    if (!isUsableName(name)) return false;
    const std::size_t at = blockIndex(block, name);
    if (at == std::wstring::npos) {
        block.push_back(std::wstring(name) + L"=" + std::wstring(value));
    } else {
        const std::size_t equals = block[at].find(L'=', 1);
        block[at] = block[at].substr(0, equals) + L"=" + std::wstring(value);
    }
    return true;
}

}  // namespace platform
