// MachineFacts.cpp — Linux: the Windows machine facts from uname, gethostname and the
// password database, each overridable through an environment variable.
#include <platform/MachineFacts.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <limits.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string lowerAscii(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

/// Reads an unsigned decimal number at `pos`, advancing it; empty when none is there.
std::optional<unsigned> readNumber(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    unsigned long value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
        value = value * 10 + static_cast<unsigned long>(text[pos] - '0');
        if (value > 0xFFFFFFFFUL) return std::nullopt;
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return static_cast<unsigned>(value);
}

/// Parses "major.minor[.build]"; the whole text must match.
bool parseVersion(std::string_view text, WindowsVersion& version) {
    std::size_t pos = 0;
    const auto major = readNumber(text, pos);
    if (!major || pos >= text.size() || text[pos] != '.') return false;
    ++pos;
    const auto minor = readNumber(text, pos);
    if (!minor) return false;
    unsigned build = 0;
    if (pos < text.size()) {
        if (text[pos] != '.') return false;
        ++pos;
        const auto b = readNumber(text, pos);
        if (!b || pos != text.size()) return false;
        build = *b;
    }
    version.major = *major;
    version.minor = *minor;
    version.build = build;
    return true;
}

// The host's kernel release does not change while a process runs: it is read once.
WindowsVersion readHostVersion() {
    WindowsVersion version;
    utsname host{};
    if (uname(&host) == 0) {
        std::string_view release(host.release);
        std::size_t pos = 0;
        if (const auto major = readNumber(release, pos)) {
            version.major = *major;
            if (pos < release.size() && release[pos] == '.') {
                ++pos;
                if (const auto minor = readNumber(release, pos)) version.minor = *minor;
            }
        }
    }
    return version;
}

WindowsVersion hostVersion() {
    static const WindowsVersion version = readHostVersion();
    return version;
}

// Whether the host is a 64-bit machine; empty when uname fails. The machine does not change
// while a process runs either: it is read once.
std::optional<bool> readHostIsWide() {
    utsname host{};
    if (uname(&host) != 0) return std::nullopt;
    const std::string_view machine(host.machine);
    return machine.find("64") != std::string_view::npos || machine == "s390x";
}

const passwd* currentUserEntry() { return getpwuid(getuid()); }

}  // namespace

WindowsVersion windowsVersion() {
    WindowsVersion version = hostVersion();
    if (const auto text = variable("ZAVREL_OS_VERSION")) {
        WindowsVersion posed = version;
        if (parseVersion(*text, posed)) version = posed;
    }
    if (const auto text = variable("ZAVREL_OS_SERVICE_PACK")) {
        std::size_t pos = 0;
        if (const auto pack = readNumber(*text, pos); pack && pos == text->size()) version.servicePackMajor = *pack;
    }
    if (const auto text = variable("ZAVREL_OS_PRODUCT_TYPE")) {
        const std::string type = lowerAscii(*text);
        if (type == "workstation") version.productType = WindowsProductType::Workstation;
        else if (type == "server") version.productType = WindowsProductType::Server;
        else if (type == "domaincontroller") version.productType = WindowsProductType::DomainController;
    }
    return version;
}

Wow64Answer queryWow64() {
    if (const auto text = variable("ZAVREL_OS_BITS")) {
        const std::string bits = lowerAscii(*text);
        if (bits == "64") return Wow64Answer::Yes;
        if (bits == "32") return Wow64Answer::No;
        if (bits == "missing") return Wow64Answer::FunctionMissing;
        if (bits == "fail") return Wow64Answer::QueryFailed;
    }
    static const std::optional<bool> wide = readHostIsWide();
    if (!wide) return Wow64Answer::QueryFailed;
    return *wide ? Wow64Answer::Yes : Wow64Answer::No;
}

std::wstring computerName() {
    if (const auto text = variable("ZAVREL_OS_MACHINE_NAME")) return fromUtf8(*text);
    // Read once per process, as a Windows process is given its computer name when it starts
    // (a rename takes effect for processes started later); the engine asks at every DU.
    static const std::wstring host = [] {
        char name[HOST_NAME_MAX + 1] = {};
        if (gethostname(name, sizeof name - 1) != 0) return std::wstring(L"localhost");
        return fromUtf8(name);
    }();
    return host;
}

std::wstring userName() {
    if (const auto text = variable("ZAVREL_OS_USER_NAME")) return fromUtf8(*text);
    if (const passwd* entry = currentUserEntry(); entry != nullptr && entry->pw_name != nullptr) {
        return fromUtf8(entry->pw_name);
    }
    for (const char* name : {"LOGNAME", "USER"}) {
        if (const auto text = variable(name); text && !text->empty()) return fromUtf8(*text);
    }
    return {};
}

std::wstring userProfileFolder() {
    if (const auto text = variable("ZAVREL_OS_USER_PROFILE")) return fromUtf8(*text);
    // The emulated machine's home folder, without the trailing backslash that Windows
    // leaves off USERPROFILE.
    std::wstring home = homeFolder();
    while (home.size() > 3 && home.back() == L'\\') home.pop_back();
    return home;
}

std::uint32_t totalPhysicalMemory(std::uint64_t& bytes) {
    if (const auto text = variable("ZAVREL_MEMORY_TOTAL_BYTES")) {
        if (lowerAscii(*text) == "fail") return kErrorNotSupported;
        // A malformed override is ignored, as for every other fact here.
        if (!text->empty() && text->size() <= 19 &&
            text->find_first_not_of("0123456789") == std::string::npos) {
            bytes = std::stoull(*text);
            return kErrorSuccess;
        }
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return kErrorNotSupported;
    bytes = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    return kErrorSuccess;
}

}  // namespace platform
