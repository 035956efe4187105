// Shell.cpp — Linux: the shell's launch and the beep are recorded, never carried out. Each is
// written to standard error and kept in a process-wide list under one lock, so the list
// stays whole when pages on a UI thread and a test's thread use it at once.
#include <platform/Shell.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <string>

namespace platform {
namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<ShellLaunch> launches;
    std::vector<unsigned> beeps;
};

Recorder& recorder() {
    static Recorder instance;
    return instance;
}

std::wstring lowered(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

// The scheme of a link ("http" of "http://x"), empty when the text is no link. A drive letter
// ("C:\x") is a path, not a one-letter scheme.
std::wstring schemeOf(std::wstring_view target) {
    const auto colon = target.find(L':');
    if (colon == std::wstring_view::npos || colon < 2) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const wchar_t c = target[i];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        const bool allowed = letter || (i > 0 && ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'));
        if (!allowed) return {};
    }
    return lowered(target.substr(0, colon));
}

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

std::wstring windowsPathOfFileLink(std::wstring_view link) {
    if (link.size() < 5) return {};
    std::wstring_view rest = link.substr(5);  // after "file:"
    std::size_t slashes = 0;
    while (slashes < rest.size() && (rest[slashes] == L'/' || rest[slashes] == L'\\')) ++slashes;
    rest.remove_prefix(slashes);
    const bool drive = rest.size() >= 2 && rest[1] == L':';
    std::string bytes = drive ? std::string() : std::string("\\\\");
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == L'%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
            i += 2;
        } else {
            bytes += toUtf8(std::wstring(1, rest[i] == L'/' ? L'\\' : rest[i]));
        }
    }
    return fromUtf8(bytes);
}

namespace {

int answerFor(std::wstring_view target) {
    if (target.empty()) return kShellFileNotFound;
    const std::wstring scheme = schemeOf(target);
    std::wstring path;
    if (scheme.empty()) {
        path = target;
    } else if (scheme == L"file") {
        path = windowsPathOfFileLink(target);
    } else if (scheme == L"http" || scheme == L"https" || scheme == L"ftp" || scheme == L"mailto") {
        return kShellLaunched;
    } else {
        return kShellNoAssociation;
    }
    std::error_code error;
    return std::filesystem::exists(toHostPath(std::wstring_view(path)), error) ? kShellLaunched : kShellFileNotFound;
}

}  // namespace

int shellExecute(std::wstring_view verb, std::wstring_view target, int showCommand) {
    const int result = answerFor(target);
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.launches.push_back({std::wstring(verb), std::wstring(target), showCommand, result});
    // The target stays out of the line: a command line handed to the shell may carry a secret.
    std::fprintf(stderr, "[shell] %s -> %d (nothing started)\n", toUtf8(verb).c_str(), result);
    std::fflush(stderr);
    return result;
}

std::vector<ShellLaunch> shellLaunches() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.launches;
}

void clearShellLaunches() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.launches.clear();
}

void messageBeep(unsigned type) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.beeps.push_back(type);
    std::fprintf(stderr, "[beep] 0x%X\n", type);
    std::fflush(stderr);
}

std::vector<unsigned> beeps() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.beeps;
}

void clearBeeps() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.beeps.clear();
}

}  // namespace platform
