// Path.cpp — POCO's Path in Windows style over UTF-8 and wide text.
#include <zavrel/shared/Path.h>

#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/Environment.h>
#include <platform/HostPath.h>

#include <Poco/String.h>

#include <optional>

namespace PocoWrapper {
namespace {

// Wraps one Poco::Path so that text given without a style, or with PATH_NATIVE, is parsed and
// written as Windows text on any host. Wide arguments become UTF-8 on the way in and results
// become wide on the way out, while the modifying methods change path_ in place and return *this
// for chaining. Folders, variables and drive roots come from the platform layer instead of POCO.
// The search in find builds on the same parsing and resolving, and asks File whether a candidate
// exists.
constexpr Poco::Path::Style kWindows = Poco::Path::PATH_WINDOWS;

// The installer's native style is Windows, whatever the host.
Poco::Path::Style styleOf(Poco::Path::Style style) { return style == Poco::Path::PATH_NATIVE ? kWindows : style; }

}  // namespace

Path::Path() : path_(false) {}
Path::Path(bool absolute) : path_(absolute) {}
// The pointer overloads matter: without them a literal would convert to bool and pick Path(bool),
// because that built-in conversion beats the one to std::string. The pointer must not be null.
Path::Path(const char* path) : path_(std::string(path), kWindows) {}
Path::Path(const wchar_t* path) : path_(toNarrow(path), kWindows) {}
Path::Path(const std::string& path) : path_(path, kWindows) {}
Path::Path(const std::wstring& path) : path_(toNarrow(path), kWindows) {}
Path::Path(const std::string& path, Style style) : path_(path, styleOf(style)) {}
Path::Path(const std::wstring& path, Style style) : path_(toNarrow(path), styleOf(style)) {}
Path::Path(const Poco::Path& path) : path_(path) {}
// The parent counts as a folder even without a trailing separator, and fileName is stored as the
// name without being split at separators.
Path::Path(const Path& parent, const std::string& fileName) : path_(parent.path_, fileName) {}
Path::Path(const Path& parent, const std::wstring& fileName) : path_(parent.path_, toNarrow(fileName)) {}
Path::Path(const Path& parent, const char* fileName) : path_(parent.path_, std::string(fileName)) {}
Path::Path(const Path& parent, const wchar_t* fileName) : path_(parent.path_, toNarrow(fileName)) {}
// Here the second part is already parsed and is resolved against the parent, so an absolute one
// replaces the parent.
Path::Path(const Path& parent, const Path& relative) : path_(parent.path_, relative.path_) {}

Path& Path::operator=(const std::string& path) { return assign(path); }
Path& Path::operator=(const std::wstring& path) { return assign(path); }
Path& Path::assign(const std::string& path) { return assign(path, kWindows); }
Path& Path::assign(const std::wstring& path) { return assign(toNarrow(path), kWindows); }
Path& Path::assign(const std::string& path, Style style) {
    path_.assign(path, styleOf(style));
    return *this;
}
Path& Path::assign(const std::wstring& path, Style style) { return assign(toNarrow(path), style); }
Path& Path::assign(const Path& path) {
    path_ = path.path_;
    return *this;
}
// The last component becomes a folder even without a trailing separator: C:\a\b gives folders a
// and b and no file name, where assign would make b the file name.
Path& Path::parseDirectory(const std::string& path) { return parseDirectory(path, kWindows); }
Path& Path::parseDirectory(const std::wstring& path) { return parseDirectory(toNarrow(path), kWindows); }
Path& Path::parseDirectory(const std::string& path, Style style) {
    path_.parseDirectory(path, styleOf(style));
    return *this;
}
Path& Path::parseDirectory(const std::wstring& path, Style style) { return parseDirectory(toNarrow(path), style); }
// Malformed text returns false and leaves the path as it was, where assign throws.
bool Path::tryParse(const std::string& path) { return path_.tryParse(path, kWindows); }
bool Path::tryParse(const std::wstring& path) { return path_.tryParse(toNarrow(path), kWindows); }
bool Path::tryParse(const std::string& path, Style style) { return path_.tryParse(path, styleOf(style)); }
bool Path::tryParse(const std::wstring& path, Style style) { return path_.tryParse(toNarrow(path), styleOf(style)); }

std::wstring Path::toString() const { return toWide(path_.toString(kWindows)); }
std::wstring Path::toString(Style style) const { return toWide(path_.toString(styleOf(style))); }

Path& Path::makeDirectory() {
    path_.makeDirectory();
    return *this;
}
Path& Path::makeFile() {
    path_.makeFile();
    return *this;
}
// A file name is dropped before any folder is: C:\a\b.txt becomes C:\a\, and a second call gives
// C:\.
Path& Path::makeParent() {
    path_.makeParent();
    return *this;
}
// POCO's own makeAbsolute() would take the host's current folder, a host path.
// An absolute path keeps itself whatever the base; the current folder (a system call and a
// mapping back to its Windows form) is only looked up when it will be used.
Path& Path::makeAbsolute() { return path_.isAbsolute() ? *this : makeAbsolute(Path(current())); }
// The base counts as a folder: docs\a.txt against C:\app becomes C:\app\docs\a.txt.
Path& Path::makeAbsolute(const Path& base) {
    path_.makeAbsolute(base.path_);
    return *this;
}
Path& Path::append(const Path& path) {
    path_.append(path.path_);
    return *this;
}
// Unlike append, an absolute argument replaces this path altogether.
Path& Path::resolve(const Path& path) {
    path_.resolve(path.path_);
    return *this;
}

Path& Path::setNode(const std::wstring& node) {
    path_.setNode(toNarrow(node));
    return *this;
}
std::wstring Path::getNode() const { return toWide(path_.getNode()); }
Path& Path::setDevice(const std::wstring& device) {
    path_.setDevice(toNarrow(device));
    return *this;
}
std::wstring Path::getDevice() const { return toWide(path_.getDevice()); }
std::wstring Path::directory(int index) const { return toWide(path_.directory(index)); }
Path& Path::pushDirectory(const std::wstring& name) {
    path_.pushDirectory(toNarrow(name));
    return *this;
}
Path& Path::popDirectory() {
    path_.popDirectory();
    return *this;
}
Path& Path::setFileName(const std::wstring& name) {
    path_.setFileName(toNarrow(name));
    return *this;
}
std::wstring Path::getFileName() const { return toWide(path_.getFileName()); }
// The extension stays: setting "new" on old.txt gives new.txt.
Path& Path::setBaseName(const std::wstring& name) {
    path_.setBaseName(toNarrow(name));
    return *this;
}
std::wstring Path::getBaseName() const { return toWide(path_.getBaseName()); }
Path& Path::setExtension(const std::wstring& extension) {
    path_.setExtension(toNarrow(extension));
    return *this;
}
std::wstring Path::getExtension() const { return toWide(path_.getExtension()); }
std::wstring Path::version() const { return toWide(path_.version()); }

Path Path::parent() const { return Path(path_.parent()); }
Path Path::absolute() const { return Path(*this).makeAbsolute(); }
Path Path::absolute(const Path& base) const { return Path(path_.absolute(base.path_)); }

Path Path::forDirectory(const std::wstring& path) { return forDirectory(path, kWindows); }
Path Path::forDirectory(const std::wstring& path, Style style) {
    Path result;
    result.parseDirectory(path, style);
    return result;
}

std::wstring Path::current() { return platform::currentFolder(); }
std::wstring Path::home() { return platform::homeFolder(); }
std::wstring Path::temp() { return platform::tempFolder(); }
std::wstring Path::null() { return L"NUL:"; }

// Works in one pass from left to right; an inserted value is not scanned again, so a '%' inside it
// opens no name.
std::wstring Path::expand(const std::wstring& text) {
    std::wstring out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(L'%', at);
        const std::size_t close = open == std::wstring::npos ? std::wstring::npos : text.find(L'%', open + 1);
        // No complete pair is left, so the rest, a lone '%' included, is copied after the loop.
        if (close == std::wstring::npos) break;
        out.append(text, at, open - at);
        const std::wstring name = text.substr(open + 1, close - open - 1);
        // The platform's lookup, so a path expands %USERPROFILE% as the environment property
        // bank reads it (case-blind names, the Windows variables a host may lack).
        const auto value = name.empty() ? std::nullopt : platform::getEnvironmentVariable(name);
        if (value) {
            out += *value;
            at = close + 1;
        } else {
            // Unknown: the text stays, and the closing '%' may open the next name.
            out.append(text, open, close - open);
            // With X unknown and T set to "v", "%X%T%" first copies "%X", then reads "%T%" from
            // the shared '%' and yields "%Xv". Progress is certain because close lies beyond at.
            at = close;
        }
    }
    out.append(text, at, std::wstring::npos);
    return out;
}

// Tries the folders in list order and stops at the first hit; result is written only then, so a
// failed search leaves it untouched.
bool Path::find(const std::wstring& pathList, const std::wstring& name, Path& result) {
    std::size_t start = 0;
    while (start <= pathList.size()) {
        // Clamping npos to the size lets the last entry end like the others. For "a;b" the ends
        // are 1 and 3, and start then becomes 4, which stops the loop.
        const std::size_t end = std::min(pathList.find(L';', start), pathList.size());
        const std::wstring folder = pathList.substr(start, end - start);
        if (!folder.empty()) {
            Path candidate;
            // An entry that does not parse is skipped, so it does not end the search.
            if (candidate.tryParse(folder)) {
                // Must come before resolve: otherwise the "bin" of C:\bin would count as a file
                // name and be replaced, giving C:\x.exe instead of C:\bin\x.exe.
                candidate.makeDirectory();
                candidate.resolve(Path(name));
                if (File(candidate).exists()) {
                    result = candidate;
                    return true;
                }
            }
        }
        start = end + 1;
    }
    return false;
}

std::wstring Path::transcode(const std::wstring& path) { return path; }

void Path::listRoots(std::vector<std::wstring>& roots) {
    // Entries already in roots are kept; the drives are added after them.
    for (auto& root : platform::driveRoots()) roots.push_back(std::move(root));
}

}  // namespace PocoWrapper
