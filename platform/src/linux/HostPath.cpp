// HostPath.cpp — Linux: Windows path texts to host paths under the system root and back.
//
// May use: std::filesystem, POSIX (statvfs, getpwuid). Holds no state between calls except
// the case-folding locale (MachineText.h), which is built once and never changes, and the
// names of large folders (FolderNames.h), kept exact by the host's change notifications.
#include <platform/HostPath.h>
#include <platform/RootContainment.h>
#include <platform/SystemRoot.h>
#include <platform/Utf8.h>

#include "DriveOverrides.h"
#include "FolderNames.h"
#include "MachineText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace fs = std::filesystem;
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool startsWithInsensitive(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a == '/') a = '\\';
        if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

std::vector<std::string> splitComponents(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i])) {
            if (i > start) parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Windows resolves "." and ".." lexically; below an absolute root, ".." stops at the first
// `pinned` components (the drive root, or the server and share of a UNC path).
std::vector<std::string> normalizeAbsolute(std::vector<std::string> parts, std::size_t pinned) {
    std::vector<std::string> out;
    for (auto& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (out.size() > pinned) out.pop_back();
            continue;
        }
        out.push_back(std::move(part));
    }
    return out;
}

bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Walks `parts` below `base`, taking the exact name when it exists and otherwise the first
// entry (in name order, so the answer does not depend on the directory's order) that equals it
// without regard to case. From the first part found in neither way, the rest is kept as given.
fs::path resolveCase(fs::path base, const std::vector<std::string>& parts, fs::file_status& found) {
    // The common case: the whole path exists as written; one lookup settles it.
    // Joined as one text (the parts hold no separator), as `/=` would join them: a separator
    // between two names, none after a trailing one or before the first of a relative path.
    if (!parts.empty()) {
        std::string joined = base.native();
        for (const auto& part : parts) {
            if (!joined.empty() && joined.back() != '/') joined += '/';
            joined += part;
        }
        fs::path whole(std::move(joined));
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(whole, ec);
        if (status.type() != fs::file_type::not_found && !ec) {
            found = status;
            return whole;
        }
    }

    std::size_t i = 0;
    // The part known to be missing with its exact case, so the walk does not look it up again.
    std::size_t missingExactly = parts.size();
    // A path that is about to be made usually misses only its last names: the longest prefix
    // that exists as written is found from the end, and the walk below starts there. Every
    // name of that prefix exists exactly, so the walk would have taken each one as it is.
    if (std::none_of(parts.begin(), parts.end(), [](const std::string& part) { return part == "." || part == ".."; })) {
        for (std::size_t length = parts.size() - (parts.empty() ? 0 : 1); length > 0; --length) {
            fs::path prefix = base;
            for (std::size_t k = 0; k < length; ++k) prefix /= parts[k];
            if (entryExists(prefix)) {
                base = std::move(prefix);
                i = length;
                break;
            }
        }
        // The part after that prefix was looked up already: as the end of a longer prefix, or
        // as the whole path.
        missingExactly = i;
    }
    for (; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        fs::path exact = base / name;
        if (name == "." || name == ".." || (i != missingExactly && entryExists(exact))) {
            base = std::move(exact);
            continue;
        }
        // Large folders keep their names per process (FolderNames.h): a name looked for in a
        // folder of thousands of entries costs no listing of them each time.
        const std::optional<std::string> match = detail::caseTwin(base, name);
        if (!match) break;
        base /= *match;
    }
    for (; i < parts.size(); ++i) base /= parts[i];
    return base;
}

// True when a path relative to the root names a drive folder (drives/x/...) or a share
// folder (unc/server/share/...), the only places a Windows current folder can be.
bool isDriveOrShareFolder(const fs::path& inRoot) {
    auto it = inRoot.begin();
    if (it == inRoot.end()) return false;
    const std::string top = it->string();
    std::size_t depth = 0;
    for (auto rest = std::next(it); rest != inRoot.end(); ++rest)
        if (!rest->empty()) ++depth;
    if (top == "drives") {
        const std::string letter = depth >= 1 ? std::next(it)->string() : std::string();
        return letter.size() == 1 && std::isalpha(static_cast<unsigned char>(letter[0]));
    }
    return top == "unc" && depth >= 2;
}

std::wstring withTrailingBackslash(std::wstring text) {
    if (text.empty() || text.back() != L'\\') text.push_back(L'\\');
    return text;
}

std::string userName() {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr && *pw->pw_name != '\0') {
        return pw->pw_name;
    }
    const char* user = std::getenv("USER");
    return (user != nullptr && *user != '\0') ? user : "user";
}

// The Windows folder, created on the host when missing (the emulated machine always has it).
std::wstring ensuredFolder(const std::wstring& windowsFolder) {
    std::error_code ec;
    fs::create_directories(toHostPath(windowsFolder), ec);
    return windowsFolder;
}

}  // namespace

std::filesystem::path toHostPath(std::string_view path) {
    fs::file_status found;
    return toHostPath(path, found);
}

std::filesystem::path toHostPath(std::wstring_view windowsPath, std::filesystem::file_status& found) {
    return toHostPath(std::string_view(toUtf8(windowsPath)), found);
}

std::filesystem::path toHostPath(std::string_view path, std::filesystem::file_status& found) {
    found = fs::file_status();
    // No Windows name holds a NUL, and the host would cut the text there and name some
    // other file: such a text maps to no path at all.
    if (path.find('\0') != std::string_view::npos) return fs::path();
    const fs::path root = systemRoot();
    bool extended = false;
    bool forcedUnc = false;
    if (startsWithInsensitive(path, "\\\\?\\UNC\\")) {
        path.remove_prefix(8);
        forcedUnc = true;
    } else if (startsWithInsensitive(path, "\\\\?\\")) {
        path.remove_prefix(4);
        extended = true;
    }
    if (forcedUnc || (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))) {
        return resolveCase(root / "unc", normalizeAbsolute(splitComponents(path), 2), found);
    }
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        const std::string drive(1, static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))));
        return resolveCase(root / "drives" / drive, normalizeAbsolute(splitComponents(path.substr(2)), 0), found);
    }
    // A rooted path, and an extended-length path without drive or server, lie on the system drive.
    if (extended || (!path.empty() && isSeparator(path[0]))) {
        return resolveCase(root / "drives" / "c", normalizeAbsolute(splitComponents(path), 0), found);
    }
    // A relative path below a current folder inside the emulated machine is taken from that
    // folder's Windows form, so ".." stops at its drive or share root as on Windows and never
    // climbs out of the system root. Elsewhere it stays relative to the host's current folder.
    // A current folder inside the root that is no drive or share folder (the root itself, the
    // drives or unc folder, a server without share; set by some other means than
    // setCurrentFolder) has no Windows form to start from: the system drive's root stands in.
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    if (!ec && !path.empty()) {
        const fs::path inRoot = current.lexically_normal().lexically_relative(root);
        if (!inRoot.empty() && *inRoot.begin() != "..") {
            const std::wstring folder = toWindowsPath(current);
            const bool windowsFolder = isDriveOrShareFolder(inRoot) &&
                                       folder.size() >= 2 && (folder[1] == L':' || folder.rfind(L"\\\\", 0) == 0);
            const std::string start = windowsFolder ? toUtf8(folder) : std::string("C:");
            return toHostPath(std::string_view(start + "\\" + std::string(path)), found);
        }
    }
    return resolveCase(fs::path(), splitComponents(path), found);
}

namespace {

bool isSingleName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

using detail::caseKey;

}  // namespace

std::filesystem::path toHostChildPath(const std::filesystem::path& hostFolder, std::wstring_view name,
                                      std::filesystem::file_status& found) {
    found = fs::file_status();
    const std::string text = toUtf8(name);
    if (!isSingleName(text)) return fs::path();
    return resolveCase(hostFolder, std::vector<std::string>{text}, found);
}

HostFolderIndex::HostFolderIndex(std::filesystem::path hostFolder) : folder_(std::move(hostFolder)) {
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        byKey_.emplace_back(caseKey(name), std::move(name));
    }
    // Per key the first entry in name order, as the folder lookup takes it.
    std::sort(byKey_.begin(), byKey_.end());
}

std::optional<std::string> HostFolderIndex::listed(std::string_view name) const {
    const std::wstring key = caseKey(name);
    const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), key,
                                     [](const auto& entry, const std::wstring& k) { return entry.first < k; });
    if (it == byKey_.end() || it->first != key) return std::nullopt;
    return it->second;
}

std::filesystem::path HostFolderIndex::child(std::wstring_view name) const {
    const std::string text = toUtf8(name);
    if (!isSingleName(text)) return fs::path();
    fs::path exact = folder_ / text;
    // With no listed twin the answer is the name as given whether it exists or not: only a
    // twin of another spelling needs the exact name looked up (it wins when it exists).
    const auto match = listed(text);
    if (!match || *match == text || entryExists(exact)) return exact;
    return folder_ / *match;
}

bool HostFolderIndex::contains(std::wstring_view name) const {
    const std::string text = toUtf8(name);
    return isSingleName(text) && (entryExists(folder_ / text) || listed(text).has_value());
}

void HostFolderIndex::add(std::string_view hostName) {
    std::pair<std::wstring, std::string> entry(caseKey(hostName), std::string(hostName));
    byKey_.insert(std::upper_bound(byKey_.begin(), byKey_.end(), entry), std::move(entry));
}

std::filesystem::path toHostPath(std::wstring_view windowsPath) { return toHostPath(std::string_view(toUtf8(windowsPath))); }

namespace {

// True when `path` (absolute, normal) is `folder` or lies below it.
bool isAtOrBelow(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

bool leavesSystemRoot(const std::filesystem::path& hostPath) {
    const fs::path root = systemRoot().lexically_normal();
    std::error_code error;
    fs::path path = fs::absolute(hostPath, error).lexically_normal();
    if (error || !isAtOrBelow(path, root)) return false;
    // weakly_canonical resolves every link of the existing part; a dangling link at the end
    // is kept as written, and an open with O_CREAT would create its target: follow it by hand.
    for (int hops = 0; hops <= 40; ++hops) {
        const fs::path real = fs::weakly_canonical(path, error);
        if (error || !isAtOrBelow(real.lexically_normal(), root)) return true;
        if (!fs::is_symlink(fs::symlink_status(real, error))) return false;
        const fs::path target = fs::read_symlink(real, error);
        if (error) return true;
        path = (target.is_absolute() ? target : real.parent_path() / target).lexically_normal();
    }
    return true;
}

std::wstring toWindowsPath(const std::filesystem::path& hostPath) {
    auto joined = [](auto first, auto last) {
        std::wstring out;
        for (; first != last; ++first) {
            if (first->empty()) continue;
            if (!out.empty()) out += L'\\';
            out += fromUtf8(first->string());
        }
        return out;
    };
    if (hostPath.is_relative()) {
        std::wstring out = fromUtf8(hostPath.generic_string());
        std::replace(out.begin(), out.end(), L'/', L'\\');
        return out;
    }
    const fs::path normal = hostPath.lexically_normal();
    const fs::path relToRoot = normal.lexically_relative(systemRoot().lexically_normal());
    if (!relToRoot.empty() && *relToRoot.begin() != "..") {
        auto it = relToRoot.begin();
        const std::string top = it->string();
        ++it;
        if (top == "drives" && it != relToRoot.end() && it->string().size() == 1 &&
            std::isalpha(static_cast<unsigned char>(it->string()[0]))) {
            std::wstring out(1, static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(it->string()[0]))));
            out += L":\\";
            return out + joined(std::next(it), relToRoot.end());
        }
        if (top == "unc" && it != relToRoot.end()) return L"\\\\" + joined(it, relToRoot.end());
    }
    return L"\\" + joined(std::next(normal.begin()), normal.end());
}

std::wstring currentFolder() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    return withTrailingBackslash(ec ? std::wstring(L"C:\\") : toWindowsPath(current));
}

std::wstring homeFolder() { return ensuredFolder(L"C:\\Users\\" + fromUtf8(userName()) + L"\\"); }

std::wstring tempFolder() { return ensuredFolder(homeFolder() + L"AppData\\Local\\Temp\\"); }

std::vector<std::wstring> driveRoots() {
    std::vector<std::wstring> roots{L"C:\\"};
    std::error_code ec;
    for (fs::directory_iterator it(systemRoot() / "drives", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.size() != 1 || !std::isalpha(static_cast<unsigned char>(name[0])) || !it->is_directory(typeError)) continue;
        std::wstring root{static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(name[0]))), L':', L'\\'};
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

std::optional<std::uint64_t> freeDiskSpace(std::wstring_view windowsPath) {
    // A posed free space answers for the whole drive; one that is no number is a failure.
    if (const auto letter = detail::driveLetterOf(windowsPath))
        if (const char* posed = detail::driveOverride("FREE", *letter)) return detail::parseNumber(posed);
    fs::path folder = toHostPath(windowsPath);
    if (folder.empty()) folder = ".";
    // Free space is a property of the file system that holds the folder; a folder that does
    // not exist yet will be created on the file system of its nearest existing parent.
    while (!entryExists(folder)) {
        if (!folder.has_parent_path() || folder.parent_path() == folder) {
            folder = ".";
            break;
        }
        folder = folder.parent_path();
    }
    struct statvfs facts {};
    if (statvfs(folder.c_str(), &facts) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(facts.f_bavail) * static_cast<std::uint64_t>(facts.f_frsize);
}

}  // namespace platform
