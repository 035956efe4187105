// ShellNotify.cpp — the recorded change notifications and setting broadcasts.
#include <platform/ShellNotify.h>
#include <platform/Utf8.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// Logs shell change notifications and setting broadcasts to standard error and keeps them in two
// process-wide lists, sending nothing itself. One mutex guards both lists: the recording, reading
// and clearing functions take it before they touch a list, and readers return copies, so a caller
// can go through them without the lock.
std::mutex recordLock;
// Returns a reference to the shared list, so the caller must hold recordLock while using it.
std::vector<ShellChange>& changes() {
    static std::vector<ShellChange> list;
    return list;
}
std::vector<SettingBroadcast>& broadcasts() {
    static std::vector<SettingBroadcast> list;
    return list;
}

// An unset, unparsable or overflowing variable means 0. Parsing stops at the first non-digit, so
// "5x" gives 5.
std::uint32_t posedBroadcastError() {
    const char* text = std::getenv("ZAVREL_SETTING_BROADCAST_ERROR");
    std::uint32_t value = 0;
    if (text == nullptr || std::from_chars(text, text + std::strlen(text), value).ec != std::errc()) return 0;
    return value;
}

}  // namespace

void shellChangeNotify(std::int32_t event, std::wstring_view item) {
    std::fprintf(stderr, "[shell] notify 0x%08x %s\n", static_cast<unsigned>(event), toUtf8(item).c_str());
    const std::lock_guard<std::mutex> hold(recordLock);
    changes().push_back({event, std::wstring(item)});
}

std::vector<ShellChange> shellChanges() {
    const std::lock_guard<std::mutex> hold(recordLock);
    return changes();
}

void clearShellChanges() {
    const std::lock_guard<std::mutex> hold(recordLock);
    changes().clear();
}

std::uint32_t broadcastSettingChange(std::wstring_view parameter, std::uint32_t timeoutMs) {
    // Taken once, so the logged, recorded and returned results agree.
    const std::uint32_t result = posedBroadcastError();
    std::fprintf(stderr, "[shell] broadcast %s (%u ms): %u\n", toUtf8(parameter).c_str(), timeoutMs, result);
    const std::lock_guard<std::mutex> hold(recordLock);
    broadcasts().push_back({std::wstring(parameter), timeoutMs, result});
    return result;
}

std::vector<SettingBroadcast> settingBroadcasts() {
    const std::lock_guard<std::mutex> hold(recordLock);
    return broadcasts();
}

void clearSettingBroadcasts() {
    const std::lock_guard<std::mutex> hold(recordLock);
    broadcasts().clear();
}

}  // namespace platform
