// File.h — the installer's file and folder object over Windows path texts.
//
// A File holds one Windows path text: an absolute path in extended-length form ("\\?\C:\a",
// "\\?\UNC\srv\share\a"), any other path as POCO writes it in Windows style. Every operation
// that touches the file system maps that text to a host path through the platform layer anew
// (platform::toHostPath), so the host never sees a Windows text and a name that was created
// later in another letter case is still found. Callers see the ordinary Windows form (`path`).
//
// Error contract:
//   - The guarded queries (`isFile`, `isDirectory`, `exists`, `createDirectories`, `list`)
//     never throw. A failure is logged at Error ("Poco exception caught in File::...") with the
//     exception report, and the query answers false. A missing file or folder is not a failure
//     for `isFile`, `isDirectory` and `exists`: they answer false and log nothing.
//   - Every other operation throws POCO's file exceptions (FileNotFoundException,
//     FileAccessDeniedException, ...) to the caller, as POCO's File does.
//   - Constructing from or assigning a text that does not parse as a Windows path throws
//     POCO's PathSyntaxException.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <Poco/File.h>
#include <Poco/Timestamp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Poco { class Path; }

namespace PocoWrapper {

class Path;

class MORVANE_API File {
public:
    using FileSize = Poco::File::FileSize;

    /// An empty path.
    File() = default;
    File(const std::string& path);
    File(const char* path);
    File(const std::wstring& path);
    File(const wchar_t* path);
    /// A Windows-style POCO path or an installer path.
    File(const Poco::Path& path);
    File(const Path& path);
    /// POCO's File names a host path; it is taken in its Windows form (platform::toWindowsPath).
    explicit File(const Poco::File& hostFile);
    File(const File& other) = default;
    virtual ~File() = default;

    File& operator=(const File& other) = default;
    File& operator=(const std::wstring& path);
    File& operator=(const wchar_t* path);

    /// The path in ordinary Windows form (no "\\?\" prefix).
    std::wstring path() const;
    /// The stored path in UTF-8: extended-length form for an absolute path.
    const std::string& storedPath() const { return path_; }

    /// Copies to a Windows destination path (into it when it names a folder or ends with "\").
    void copyTo(const std::wstring& destination) const;
    /// Moves to a Windows destination path; this object then names the destination.
    void moveTo(const std::wstring& destination);
    /// Renames to a Windows destination path; this object then names the destination.
    void renameTo(const std::wstring& destination);

    /// True when the path names a file.
    bool isFile() const;
    /// True when the path names a folder.
    bool isDirectory() const;
    /// True when the path exists; false when it does not or when the query fails (logged).
    bool exists() const;
    /// Creates the folder and its missing parents; true when the folder exists afterwards.
    bool createDirectories() const;
    /// Replaces `names` with the entry names of the folder (no folder part).
    bool list(std::vector<std::string>& names) const;
    /// Appends the entry names of the folder to `names`.
    bool list(std::vector<std::wstring>& names) const;
    /// Appends one File per entry of the folder to `files`.
    bool list(std::vector<File>& files) const;

    // POCO's File operations on the mapped path; they throw POCO's exceptions.
    bool canRead() const;
    bool canWrite() const;
    bool canExecute() const;
    bool isLink() const;
    bool isHidden() const;
    FileSize getSize() const;
    void setSize(FileSize size);
    Poco::Timestamp getLastModified() const;
    void setLastModified(const Poco::Timestamp& timestamp);
    Poco::Timestamp created() const;
    void setWriteable(bool writeable = true);
    void setReadOnly(bool readOnly = true);
    /// Creates an empty file; false when it already exists.
    bool createFile();
    /// Creates the folder; false when it already exists.
    bool createDirectory();
    /// Removes the file or folder (with its content when `recursive`).
    void remove(bool recursive = false);

    bool operator==(const File& other) const { return path_ == other.path_; }
    bool operator!=(const File& other) const { return path_ != other.path_; }
    bool operator<(const File& other) const { return path_ < other.path_; }

private:
    /// POCO's File on the host path that the stored text maps to now.
    Poco::File host() const;

    std::string path_;  // UTF-8, Windows style
};

}  // namespace PocoWrapper
