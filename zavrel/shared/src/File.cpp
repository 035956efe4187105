// File.cpp — POCO's File over Windows path texts, mapped to host paths per operation.
#include <zavrel/shared/File.h>

#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <cerrno>
#include <filesystem>

namespace PocoWrapper {
namespace {

// What Windows reports as "file not found" or "path not found": the entry, or a folder on
// its way, is missing. Linux says ENOTDIR where a file stands in place of a folder.
bool isAbsence(const Poco::Exception& e) {
    return dynamic_cast<const Poco::FileNotFoundException*>(&e) != nullptr ||
           dynamic_cast<const Poco::PathNotFoundException*>(&e) != nullptr || e.code() == ENOENT || e.code() == ENOTDIR;
}

void reportPocoFailure(const char* message, const Poco::Exception& e) {
    InstallLog::Error(std::string(message));
    FormatExceptionText(e, InstallLogLogger::GetInstallLogLogger(), Severity::Error);
}

// Runs a query; a POCO exception is logged with `message` and gives false, unless the query
// only found the path missing and `absenceIsAnAnswer` says that is no failure.
template <class Query>
bool guarded(const char* message, bool absenceIsAnAnswer, Query query) noexcept {
    try {
        return query();
    } catch (const Poco::Exception& e) {
        if (!(absenceIsAnAnswer && isAbsence(e))) {
            try {
                reportPocoFailure(message, e);
            } catch (...) {
                // Logging failed as well; the answer stays false.
            }
        }
    } catch (...) {
        // Not a file-system failure (for instance out of memory): the answer is false.
    }
    return false;
}

std::string storedForm(const std::string& path) { return toExtendedLengthPath(path); }

// The host text of a Windows destination; a trailing separator (a folder to copy into) is kept.
std::string hostDestination(const std::wstring& destination) {
    std::string host = platform::toHostPath(std::wstring_view(destination)).string();
    if (!destination.empty() && (destination.back() == L'\\' || destination.back() == L'/')) host += '/';
    return host;
}

}  // namespace

File::File(const std::string& path) : path_(storedForm(path)) {}
File::File(const char* path) : path_(storedForm(path)) {}
File::File(const std::wstring& path) : path_(storedForm(toNarrow(path))) {}
File::File(const wchar_t* path) : path_(storedForm(toNarrow(path))) {}
File::File(const Poco::Path& path) : path_(storedForm(path.toString(Poco::Path::PATH_WINDOWS))) {}
File::File(const Path& path) : File(path.poco()) {}
File::File(const Poco::File& hostFile) : path_(storedForm(toNarrow(platform::toWindowsPath(hostFile.path())))) {}

File& File::operator=(const std::wstring& path) {
    path_ = storedForm(toNarrow(path));
    return *this;
}
File& File::operator=(const wchar_t* path) { return *this = std::wstring(path); }

std::wstring File::path() const {
    std::string ordinary = fromExtendedLengthPath(path_);
    // "\\?\dir\x" came from the rooted "\dir\x"; stripping the prefix must not make it relative.
    if (path_.rfind("\\\\?\\", 0) == 0 && !ordinary.empty() && ordinary[0] != '\\' &&
        !(ordinary.size() > 1 && ordinary[1] == ':')) {
        ordinary.insert(0, 1, '\\');
    }
    return toWide(ordinary);
}

// An empty text, and one the mapping refuses (it holds a NUL), names no file. POCO asserts on
// an empty host path; here it is a missing path, which the queries answer without a word.
Poco::File File::host() const {
    std::string mapped = platform::toHostPath(std::string_view(path_)).string();
    if (mapped.empty()) throw Poco::PathNotFoundException(path_.empty() ? "empty path" : "path holds a NUL");
    return Poco::File(mapped);
}

void File::copyTo(const std::wstring& destination) const { host().copyTo(hostDestination(destination)); }

void File::moveTo(const std::wstring& destination) {
    host().moveTo(hostDestination(destination));
    *this = destination;
}

void File::renameTo(const std::wstring& destination) {
    host().renameTo(hostDestination(destination));
    *this = destination;
}

bool File::isFile() const {
    return guarded("Poco exception caught in File::isFile", true, [&] { return host().isFile(); });
}

bool File::isDirectory() const {
    return guarded("Poco exception caught in File::isDirectory", true, [&] { return host().isDirectory(); });
}

// A failed query answers false (and is logged): "exists" must never vouch for a path that
// could not be examined.
bool File::exists() const {
    return guarded("Poco exception caught in File::exists()", true, [&] {
        std::filesystem::file_status found;
        const std::filesystem::path hostPath = platform::toHostPath(std::string_view(path_), found);
        if (hostPath.empty()) return false;  // names no file (see host())
        // The mapping has just seen a file or folder itself (not a link) at the path: a
        // second lookup of the same path would only say so again.
        if (std::filesystem::is_regular_file(found) || std::filesystem::is_directory(found)) return true;
        const Poco::File file(hostPath.string());
        if (file.exists()) return true;
        // POCO's exists() cannot tell a missing path from a failed lookup; the link query
        // reports why the lookup failed (missing, or access denied, name too long, ...).
        (void)file.isLink();
        return false;
    });
}

bool File::createDirectories() const {
    const bool created = guarded("Poco exception caught in File::createDirectories", false, [&] {
        host().createDirectories();
        return true;
    });
    if (!created) return false;
    if (isDirectory()) return true;
    // Something that is not a folder stands in the way; it "exists", but no folder does.
    InstallLog::Error("File::createDirectories: " + fromExtendedLengthPath(path_) + " is not a folder");
    return false;
}

bool File::list(std::vector<std::string>& names) const {
    return guarded("Poco exception caught in File::list(vector<string>)", false, [&] {
        host().list(names);
        return true;
    });
}

bool File::list(std::vector<std::wstring>& names) const {
    std::vector<std::string> narrow;
    if (!list(narrow)) return false;
    for (const auto& name : narrow) names.push_back(toWide(name));
    return true;
}

bool File::list(std::vector<File>& files) const {
    std::vector<std::string> names;
    const bool listed = guarded("Poco exception caught in File::list(vector<File>)", false, [&] {
        host().list(names);
        return true;
    });
    if (!listed) return false;
    const std::string folder = path_.empty() || path_.back() == '\\' ? path_ : path_ + '\\';
    for (const auto& name : names) {
        File entry;
        entry.path_ = folder + name;  // already in stored form: no second parse
        files.push_back(std::move(entry));
    }
    return true;
}

bool File::canRead() const { return host().canRead(); }
bool File::canWrite() const { return host().canWrite(); }
bool File::canExecute() const { return host().canExecute(); }
bool File::isLink() const { return host().isLink(); }
bool File::isHidden() const { return host().isHidden(); }
File::FileSize File::getSize() const { return host().getSize(); }
void File::setSize(FileSize size) { host().setSize(size); }
Poco::Timestamp File::getLastModified() const { return host().getLastModified(); }
void File::setLastModified(const Poco::Timestamp& timestamp) { host().setLastModified(timestamp); }
Poco::Timestamp File::created() const { return host().created(); }
void File::setWriteable(bool writeable) { host().setWriteable(writeable); }
void File::setReadOnly(bool readOnly) { host().setReadOnly(readOnly); }
bool File::createFile() { return host().createFile(); }
bool File::createDirectory() { return host().createDirectory(); }
void File::remove(bool recursive) { host().remove(recursive); }

}  // namespace PocoWrapper
