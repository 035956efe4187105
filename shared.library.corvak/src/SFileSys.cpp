// SFileSys.cpp — file-system operations on mapped host paths.
#include <corvak/SFile.h>
#include <corvak/SFileSys.h>
#include <corvak/SystemErrors.h>

#include <corvak/STrace.h>

#include "HostText.h"
#include "LibAssert.h"

#include <platform/CurrentFolder.h>
#include <platform/HostPath.h>
#include <platform/SystemMessages.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cwctype>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace CORVAK_NAMESPACE {

namespace fs = std::filesystem;

namespace {

std::wstring w(const SLibString& s) { return detail::hostWide(s); }
SLibString lib(const std::wstring& s) { return detail::libFromWide(s); }

// Keeps at least one character, so a lone slash survives, and stops at three characters when the
// second is a colon, because a drive root without its slash is a different path. For example
// "C:\a\\" becomes "C:\a", while "C:\" stays as it is.
std::wstring withoutTrailingSlashes(std::wstring p) {
    while (p.size() > 1 && (p.back() == L'\\' || p.back() == L'/') && !(p.size() == 3 && p[1] == L':'))
        p.pop_back();
    return p;
}

fs::path host(const SLibString& path) { return platform::toHostPath(withoutTrailingSlashes(w(path))); }

using E = SFileSysException;

// Builds every errno-based exception here: the number becomes a portable reason through mapErrno
// and a readable text through GetErrnoError. Callers pass errno as an argument, so it is read
// before the body makes calls that could change it.
[[noreturn]] void throwErrno(E::ErrorCodes code, int error, const SLibString& path, const char* context,
                             const SLibString& second = SLibString()) {
    throw E(code, E::mapErrno(error), path, GetErrnoError(error), second, lib(platform::fromUtf8(context)));
}

// Used after a failed exists check, where no system call has left a useful errno, so ENOENT is
// supplied by hand.
[[noreturn]] void throwMissing(const SLibString& path, const char* context) {
    throwErrno(E::fileNotFound, ENOENT, path, context);
}

// The entry's own status: a symbolic link is itself, never its target.
fs::file_status own(const fs::path& p) {
    // The error code is dropped on purpose: this overload does not throw on file-system errors,
    // and callers decide from the returned type alone.
    std::error_code ec;
    return fs::symlink_status(p, ec);
}

// False for a symbolic link that points to a directory. The recursive functions rely on this to
// stay inside the tree they were given and not to loop through links.
bool isRealDir(const fs::path& p) { return fs::is_directory(own(p)); }

// Windows wildcards: '*' any run, '?' one character, compared without regard to case; "*.*"
// matches every name.
bool matches(const std::wstring& pattern, const std::wstring& name) {
    // "*.*" has to be handled before the general loop, which would demand a real dot and so refuse
    // a name such as "makefile".
    if (pattern == L"*.*" || pattern == L"*")
        return true;
    // star is the position of the last '*' seen in the pattern, and mark is where in the name the
    // text after that '*' is currently being tried.
    size_t p = 0, n = 0, star = std::wstring::npos, mark = 0;
    const auto same = [](wchar_t a, wchar_t b) { return std::towupper(static_cast<wint_t>(a)) == std::towupper(static_cast<wint_t>(b)); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            // The '*' first stands for an empty run; the branch below lengthens it one character
            // at a time when the rest does not fit.
            star = p++;
            mark = n;
        } else if (star != std::wstring::npos) {
            // Backtracks to just after the last '*' and lets it swallow one more character. With
            // "a*c" and "abcc", the 'c' first matches at index 2, the pattern ends too early, mark
            // moves to 3 and the final 'c' completes the match. Returning to the latest '*' is
            // enough, as an earlier one can gain nothing by growing.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be '*', which can match
    // nothing. An empty pattern therefore matches only an empty name.
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

// Carries a failure out of a recursive walk that keeps going after errors. One object is shared by
// all levels, and the public caller turns it into a single exception at the end.
struct WalkFailure {
    bool failed = false;
    E::ErrorReasons reason = E::reasonOther;
    SLibString text;
    // Overwrites what was stored before, so the exception raised at the end describes the last
    // failure of the walk and not the first.
    void remember(const E& e) {
        failed = true;
        reason = e.ErrReason();
        text = e.reason();
    }
};

// Works on the library's backslash form, not the host form, so the result can go back into the
// public functions and into exception texts.
SLibString joinWin(const SLibString& dir, const std::wstring& name) {
    std::wstring d = withoutTrailingSlashes(w(dir));
    return lib(d + L"\\" + name);
}

// Empties a directory but leaves the directory itself to the caller. A failing entry is recorded
// and its siblings are still tried, so one locked file does not stop the rest from being removed.
void removeEntries(const SLibString& dir, WalkFailure& failure) {
    std::error_code ec;
    // All names are gathered before anything is deleted, since removing entries while the
    // directory is being read can make the iteration skip or repeat some.
    std::vector<std::wstring> names;
    for (fs::directory_iterator it(host(dir), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().wstring());
    for (const auto& name : names) {
        const SLibString entry = joinWin(dir, name);
        try {
            // Depth first: a subdirectory must be empty before remove can take it away with rmdir.
            // A link to a directory fails this test, so only the link is unlinked and its target
            // keeps its content.
            if (isRealDir(host(entry)))
                removeEntries(entry, failure);
            SFileSys::remove(entry);
        } catch (const E& e) {
            failure.remember(e);
        }
    }
}

// Adds to the three totals, which the caller must set to zero first. Links, sockets and other
// non-directories count as files, but only regular files add bytes. With limit32 set, the walk
// throws as soon as the running total no longer fits in 32 bits.
void walk(const fs::path& p, uint64_t& files, uint64_t& dirs, uint64_t& bytes, const SLibString& winPath, bool limit32) {
    const fs::file_status st = own(p);
    if (!fs::is_directory(st)) {
        ++files;
        if (fs::is_regular_file(st)) {
            std::error_code ec;
            const uint64_t n = fs::file_size(p, ec);
            if (!ec)
                bytes += n;
            if (limit32 && bytes > 0xFFFFFFFFull)
                throw E(E::sizeFailed, E::reasonTooLarge, winPath, lib(L"Size of file exceeds 4 GBytes."), SLibString(),
                        lib(L"rsize"));
        }
        return;
    }
    std::error_code ec;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        // A directory is counted by its parent's loop and not on entry, so the starting directory
        // is left out. A folder holding two files and a subfolder with one file gives files = 3
        // and dirs = 1.
        if (fs::is_directory(own(it->path())))
            ++dirs;
        walk(it->path(), files, dirs, bytes, joinWin(winPath, it->path().filename().wstring()), limit32);
    }
}

} // namespace

// ---- SFileSysException ----

SFileSysException::SFileSysException() = default;
SFileSysException::SFileSysException(ErrorCodes code, ErrorReasons reason, const SLibString& path,
                                     const SLibString& reasonText, const SLibString& secondPath,
                                     const SLibString& context)
    : m_code(code), m_reason(reason), m_path(path), m_reasonText(reasonText), m_secondPath(secondPath),
      m_context(context) {}
SFileSysException::~SFileSysException() = default;

// Errors without a case here, such as EXDEV or ENOTEMPTY, become reasonOther; the precise cause
// then survives only in the reason text.
SFileSysException::ErrorReasons SFileSysException::mapErrno(int error) noexcept {
    switch (error) {
    case EPERM:
    case EACCES: return reasonAccessDenied;
    case ENOENT: return reasonNotFound;
    case ENOMEM: return reasonOutOfMemory;
    case EEXIST: return reasonAlreadyExists;
    case EINVAL:
    case ENAMETOOLONG: return reasonInvalid;
    case ENOSPC: return reasonDiskFull;
    default: return reasonOther;
    }
}

// Counterpart of mapErrno for the system error numbers that the copy, rename and time functions
// choose themselves.
SFileSysException::ErrorReasons SFileSysException::mapError(unsigned long error) noexcept {
    switch (error) {
    case 2: case 3: case 15: case 18: case 53: case 67: case 161: case 206: return reasonNotFound;
    case 5: case 32: return reasonAccessDenied;
    case 112: return reasonDiskFull;
    case 1816: return reasonOutOfMemory;
    default: return reasonOther;
    }
}

// Picks a message pattern by error code and fills in its numbered placeholders. Patterns with two
// paths set threeParts, because there %2 is the second path and the reason moves to %3.
SLibString SFileSysException::toString() const {
    const wchar_t* pattern = nullptr;
    // (pattern, whether %2 is the second path)
    bool threeParts = false;
    switch (m_code) {
    case outOfMemory: pattern = L"System is out of memory."; break;
    case createDirectory: pattern = L"Fail to create directory structure in file system operation on file %1.  Reason given: %2"; break;
    case fileNotFound: pattern = L"File not found"; break;
    case getAttributes: pattern = L"Fail to get file attributes from operating system in file system operation on file %1.  Reason given: %2"; break;
    case removeFailed:
    case removeTreeFailed: pattern = L"Failed to remove the file %1 in a file system operation. Please check access rights or for a sharing violation.  Reason: %2"; break;
    case copyFailed: pattern = L"Failed to copy the file %1 to %2 in file system operation. Please check access rights. Reason given: %3"; threeParts = true; break;
    case pathMissing: pattern = L"The file %1 does not exist.  File system operation failed. Reason give: %2"; break;
    case getStatus: pattern = L"Fail to get status of file from operating system in file system operation on file %1.  Reason given: %2"; break;
    case setAttributes: pattern = L"Fail to set file attributes in file system operation on file %1.  Reason given: %2"; break;
    case sizeFailed: pattern = L"Failed to determine the size of the file %1 in file system operation. Reason: %2"; break;
    case uniqueNameFailed: pattern = L"Failed to generate a unique filename in dir %1. Reason: %2"; break;
    case diskStatistics: pattern = L"Failed to retrieve disk statistics from %1. Reason: %2"; break;
    case renameFailed: pattern = L"Failed to rename %1 to %2. Reason: %3"; threeParts = true; break;
    case setCurrentDirectoryFailed: pattern = L"Failed to set current directory to %1.  Reason: %2"; break;
    case changeOwner: pattern = L"Failed to change ownership to %1.  Reason: %2"; break;
    default: pattern = L"Unknown error in file system operation on file %1. Reason: %2"; break;
    }
    // Slot n-1 holds the text for placeholder %n. In two-part patterns slots 2 and 3 both hold the
    // reason.
    const std::wstring values[3] = {w(m_path), threeParts ? w(m_secondPath) : w(m_reasonText), w(m_reasonText)};
    const std::wstring p = pattern;
    std::wstring out;
    // A single pass over the pattern only: inserted values are not scanned again, so a path that
    // itself contains "%2" is printed unchanged. A '%' without a digit from 1 to 3 after it is
    // copied literally.
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == L'%' && i + 1 < p.size() && p[i + 1] >= L'1' && p[i + 1] <= L'3') {
            out += values[p[i + 1] - L'1'];
            ++i;
        } else {
            out += p[i];
        }
    }
    return lib(out);
}

SLibString SFileSysException::summary() const { return lib(w(toString()) + L", " + w(m_context)); }

// ---- queries ----

bool SFileSys::exists(const SLibString& path) {
    const std::wstring p = withoutTrailingSlashes(w(path));
    if (p.empty())
        return false;
    const fs::path h = platform::toHostPath(p);
    if (h.empty())
        return false;
    // The entry itself counts, a dangling link included.
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(h, ec);
    if (ec)
        return false;
    // access follows links and fails for a dangling one, so the is_symlink test is what makes such
    // an entry count as existing.
    return ::access(h.c_str(), F_OK) == 0 || fs::is_symlink(st);
}

// Throws for a missing path instead of answering false, and isDir inherits this. Only the bare
// two-character form counts: "C:" is a drive, "C:\" is not.
bool SFileSys::isDrive(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "isDrive");
    const std::wstring p = w(path);
    return p.size() == 2 && p[1] == L':';
}

// A bare drive such as "C:" is answered with false before the directory test, although it may map
// to a directory on the host. A link to a directory is also not a directory here.
bool SFileSys::isDir(const SLibString& path) {
    if (isDrive(path))
        return false;
    return isRealDir(host(path));
}

// True for whatever exists and is neither a drive nor a real directory, so links and device nodes
// count as files too.
bool SFileSys::isFile(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "isFile");
    return !isDrive(path) && !isRealDir(host(path));
}

bool SFileSys::isUNCPath(const SLibString& path) {
    const std::wstring p = w(path);
    return p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\';
}

// Looks only at the first two characters, after treating '/' as a backslash. "//srv/x" and "C:\x"
// are full, and so is "C:x", because what follows the colon is not examined.
bool SFileSys::isFullPath(const SLibString& path) {
    std::wstring p = w(path);
    for (auto& c : p)
        if (c == L'/')
            c = L'\\';
    return p.size() >= 2 && ((p[0] == L'\\' && p[1] == L'\\') || p[1] == L':');
}

// ---- changes ----

void SFileSys::makeDirectory(const SLibString& path, int) {
    if (exists(path))
        return;
    const fs::path h = host(path);
    // EEXIST is accepted because another process may create the directory between the exists check
    // and mkdir. The mode parameter has no name and is not used: 0777 is requested and the process
    // umask narrows it.
    if (h.empty() || (::mkdir(h.c_str(), 0777) != 0 && errno != EEXIST))
        throwErrno(E::createDirectory, h.empty() ? EINVAL : errno, path, "makeDirectory");
}

// Creates the missing levels from left to right, each through makeDirectory. Levels made before a
// failure stay on disk.
void SFileSys::makeDirectories(const SLibString& path, int mode) {
    if (exists(path))
        return;
    // The added backslash ends the last component like the others, so the loop below needs no
    // special step for it.
    std::wstring p = withoutTrailingSlashes(w(path)) + L"\\";
    size_t from = 0;
    if (p.find(L'\\') == p.size() - 1 && p.size() == 1)
        throwErrno(E::pathMissing, EINVAL, path, "makeDirectories");
    // For a network path, the server and share must already exist, as mkdir cannot make them. In
    // "\\srv\share\d" the separators found are at 5 and 11, the prefix up to 11 is checked, and
    // creation starts at index 12 with "d".
    if (p.rfind(L"\\\\", 0) == 0) {
        const size_t server = p.find(L'\\', 2);
        const size_t share = server == std::wstring::npos ? server : p.find(L'\\', server + 1);
        if (share == std::wstring::npos || share + 1 >= p.size() || !exists(lib(p.substr(0, share + 1))))
            throwErrno(E::pathMissing, EINVAL, path, "makeDirectories");
        from = share + 1;
    } else {
        const size_t first = p.find(L'\\');
        if (first == p.size() - 1 && p.find(L':') == std::wstring::npos && p[0] != L'\\')
            throwErrno(E::pathMissing, EINVAL, path, "makeDirectories");
        from = first + 1;
    }
    // Each separator from here on ends one prefix to create. For "C:\a\b", from is 3, and the
    // separators at 4 and 6 give "C:\a" and then "C:\a\b".
    for (size_t i = p.find(L'\\', from); i != std::wstring::npos; i = p.find(L'\\', i + 1)) {
        const SLibString prefix = lib(p.substr(0, i));
        if (!exists(prefix))
            makeDirectory(prefix, mode);
    }
}

// A missing entry is not an error, so the call can be repeated. A directory must be empty, since
// rmdir refuses a filled one; a link is unlinked without touching its target.
void SFileSys::remove(const SLibString& path) {
    const fs::path h = host(path);
    const fs::file_status st = own(h);
    if (st.type() == fs::file_type::not_found)
        return;
    const int rc = fs::is_directory(st) ? ::rmdir(h.c_str()) : ::unlink(h.c_str());
    // ENOENT here means that someone else removed the entry after its status was read, which is
    // the result the caller wanted.
    if (rc != 0 && errno != ENOENT)
        throwErrno(E::removeFailed, errno, path, "remove");
}

// Removes the content first and the directory last, because rmdir needs it empty. Missing paths
// return quietly and non-directories are handed to remove.
void SFileSys::rremove(const SLibString& path) {
    const fs::path h = host(path);
    const fs::file_status st = own(h);
    if (st.type() == fs::file_type::not_found)
        return;
    if (!fs::is_directory(st)) {
        remove(path);
        return;
    }
    WalkFailure failure;
    removeEntries(path, failure);
    if (::rmdir(h.c_str()) != 0)
        throwErrno(E::removeFailed, errno, path, "rremove");
    if (failure.failed)
        throw E(E::removeTreeFailed, failure.reason, path, failure.text, SLibString(), lib(L"rremove"));
}

// Like rremove, but keeps the directory itself. Here a path that is not a real directory, a link
// to one included, is an error and not something to delete.
void SFileSys::rremoveContent(const SLibString& dir) {
    const fs::path h = host(dir);
    const fs::file_status st = own(h);
    if (st.type() == fs::file_type::not_found)
        return;
    if (!fs::is_directory(st))
        throw E(E::removeTreeFailed, E::reasonInvalid, dir, GetErrnoError(ENOTDIR), SLibString(), lib(L"rremoveContent"));
    WalkFailure failure;
    removeEntries(dir, failure);
    if (failure.failed)
        throw E(E::removeTreeFailed, failure.reason, dir, failure.text, SLibString(), lib(L"rremoveContent"));
}

namespace {

// Copies one file; the system's message and reason for a failure.
bool copyOne(const fs::path& from, const fs::path& to, bool overwrite, uint32_t& error) {
    std::error_code ec;
    const fs::file_status st = own(from);
    if (fs::is_symlink(st)) {
        if (fs::exists(own(to))) {
            if (!overwrite) {
                error = 80;
                return false;
            }
            // copy_symlink does not replace an existing target, so the old entry has to go first.
            // The error code of this step is overwritten by the copy, which then fails by itself
            // if the entry is still there.
            fs::remove(to, ec);
        }
        fs::copy_symlink(from, to, ec);
    } else {
        fs::copy_file(from, to, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
    }
    if (!ec)
        return true;
    // Through mapError, 5 becomes reasonAccessDenied, 3 reasonNotFound and 112 reasonDiskFull; 80
    // and 1 have no case there and become reasonOther, so their meaning is carried by the message
    // text.
    error = ec == std::errc::file_exists ? 80
            : ec == std::errc::permission_denied ? 5
            : ec == std::errc::no_such_file_or_directory ? 3
            : ec == std::errc::no_space_on_device ? 112 : 1;
    return false;
}

// Merges the source into the target directory: existing subdirectories are reused and extra
// entries in the target are left alone. The try block sits inside the loop so that one failing
// entry is remembered while its siblings are still copied.
void copyTree(const SLibString& from, const SLibString& to, bool overwrite, WalkFailure& failure) {
    std::error_code ec;
    for (fs::directory_iterator it(host(from), ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring name = it->path().filename().wstring();
        const SLibString src = joinWin(from, name);
        const SLibString dst = joinWin(to, name);
        try {
            if (fs::is_directory(own(it->path()))) {
                SFileSys::makeDirectories(dst);
                copyTree(src, dst, overwrite, failure);
            } else {
                uint32_t error = 0;
                if (!copyOne(it->path(), host(dst), overwrite, error))
                    throw E(E::copyFailed, E::mapError(error), src, lib(platform::systemMessage(error)), dst,
                            lib(L"copyFile"));
            }
        } catch (const E& e) {
            failure.remember(e);
        }
    }
}

} // namespace

// Copies a file, a link or a whole directory tree. For a tree, failures are collected and thrown
// once at the end, so an exception can leave a partly filled target.
void SFileSys::copyFile(const SLibString& from, const SLibString& to, bool overwrite) {
    if (!exists(from))
        throwMissing(from, "copyFile");
    if (isRealDir(host(from))) {
        makeDirectories(to);
        WalkFailure failure;
        copyTree(from, to, overwrite, failure);
        if (failure.failed)
            throw E(E::copyFailed, failure.reason, from, failure.text, to, lib(L"copyFile"));
        return;
    }
    const std::wstring target = withoutTrailingSlashes(w(to));
    const size_t slash = target.rfind(L'\\');
    // Creates the parent directory of the target unless it is a root: "C:\x" has its last slash at
    // 2 and "\x" at 0, and neither has a parent to make. For "C:\a\b.txt" the slash is at 4 and
    // "C:\a" is created.
    if (slash != std::wstring::npos && slash > 0 && !(slash == 2 && target[1] == L':'))
        makeDirectories(lib(target.substr(0, slash)));
    uint32_t error = 0;
    if (!copyOne(host(from), host(to), overwrite, error))
        throw E(E::copyFailed, E::mapError(error), from, lib(platform::systemMessage(error)), to, lib(L"copyFile"));
}

void SFileSys::renameFile(const SLibString& from, const SLibString& to) {
    if (!exists(from))
        throwMissing(from, "renameFile");
    if (isRealDir(host(from))) {
        CORVAK_REPORT_MSG("false", "SFileSys::renameFile: Directory rename not supported");
        return;
    }
    std::error_code ec;
    fs::rename(host(from), host(to), ec);
    // rename cannot move data between file systems, so the file is copied instead. The source is
    // removed only once the copy has succeeded, so a failed copy does not lose it.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy_file(host(from), host(to), fs::copy_options::overwrite_existing, ec);
        if (!ec)
            remove(from);
    }
    if (ec) {
        const uint32_t error = ec == std::errc::permission_denied ? 5 : ec == std::errc::no_such_file_or_directory ? 3 : 1;
        throw E(E::renameFailed, E::mapError(error), from, lib(platform::systemMessage(error)), to, lib(L"renameFile"));
    }
}

// ---- sizes, counts, listings ----

uint64_t SFileSys::sizeEx(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "sizeEx");
    struct stat st {};
    if (::lstat(host(path).c_str(), &st) != 0)
        throwErrno(E::getAttributes, errno, path, "sizeEx");
    // lstat describes the entry itself, so directories, links and devices report 0 and not the
    // size of their own metadata or target.
    return S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

uint32_t SFileSys::size(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "size");
    // Keeps the low 32 bits: a file of 4294967306 bytes is reported as 10. Use sizeEx where files
    // may reach 4 GiB.
    return static_cast<uint32_t>(sizeEx(path));
}

uint64_t SFileSys::rsizeEx(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "rsizeEx");
    uint64_t files = 0, dirs = 0, bytes = 0;
    walk(host(path), files, dirs, bytes, path, false);
    return bytes;
}

// Unlike size, this refuses a total above 0xFFFFFFFF by throwing from walk, so the cast below
// loses nothing.
uint32_t SFileSys::rsize(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "rsize");
    uint64_t files = 0, dirs = 0, bytes = 0;
    walk(host(path), files, dirs, bytes, path, true);
    return static_cast<uint32_t>(bytes);
}

uint32_t SFileSys::countFiles(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "countFiles");
    uint64_t files = 0, dirs = 0, bytes = 0;
    walk(host(path), files, dirs, bytes, path, false);
    return static_cast<uint32_t>(files);
}

uint32_t SFileSys::countAll(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "countAll");
    uint64_t files = 0, dirs = 0, bytes = 0;
    walk(host(path), files, dirs, bytes, path, false);
    // The starting directory is not included, so an empty directory gives 0, while a path to a
    // single file gives 1.
    return static_cast<uint32_t>(files + dirs);
}

// Appends to out without clearing it. The pattern may begin with a subdirectory: "logs\*.txt"
// searches "logs" below dir for "*.txt". Wildcards work only in the last part, and the names
// returned are bare, without the subdirectory.
void SFileSys::listing(const SLibString& dir, const SLibString& pattern, SIArray<FileProp>& out) {
    if (!exists(dir))
        throwMissing(dir, "listing");
    const std::wstring p = w(pattern);
    const size_t slash = p.rfind(L'\\');
    std::wstring sub = slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
    const std::wstring namePattern = slash == std::wstring::npos ? p : p.substr(slash + 1);
    while (!sub.empty() && sub[0] == L'\\')
        sub.erase(0, 1);
    const SLibString searched = sub.empty() ? dir : joinWin(dir, sub);
    const fs::path h = host(searched);
    // A missing subdirectory, or one that is only a link, gives no entries and no error, whereas a
    // missing dir has already thrown above.
    if (!isRealDir(h))
        return;
    std::error_code ec;
    for (fs::directory_iterator it(h, ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring name = it->path().filename().wstring();
        if (!matches(namePattern, name))
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            throwErrno(E::getAttributes, errno, joinWin(searched, name), "listing");
        FileProp prop;
        prop.modificationTime = static_cast<int64_t>(st.st_mtime);
        prop.name = lib(name);
        prop.isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
        // Narrowed to 32 bits as in size. For a directory or link this is the size of the entry
        // itself, not 0 as in sizeEx.
        prop.size = static_cast<uint32_t>(st.st_size);
        out.Add(prop);
    }
}

// ---- paths ----

SLibString SFileSys::getFullPath(const SLibString& path) {
    std::wstring p = w(path);
    for (auto& ch : p)
        if (ch == L'/')
            ch = L'\\';
    if (p.empty())
        return getCurrentDirectory();
    if (isFullPath(lib(p)))
        return lib(p);
    std::wstring base = withoutTrailingSlashes(w(getCurrentDirectory()));
    if (p[0] == L'\\') {
        // A path that starts at the root keeps just the drive of the current directory: with
        // "C:\a\b" as base, "\x" becomes "C:\x".
        base = base.size() >= 2 && base[1] == L':' ? base.substr(0, 2) : base;
        p.erase(0, 1);
    } else {
        // Takes one leading "." or ".." per turn. With base "C:\a\b" and path ".\..\x", the first
        // turn drops ".\", the second drops "..\" and cuts base to "C:\a", and the third stops at
        // "x", giving "C:\a\x".
        for (;;) {
            if (p == L"." || p.rfind(L".\\", 0) == 0) {
                p.erase(0, p.size() > 1 ? 2 : 1);
            } else if (p == L".." || p.rfind(L"..\\", 0) == 0) {
                p.erase(0, p.size() > 2 ? 3 : 2);
                const size_t slash = base.rfind(L'\\');
                if (slash != std::wstring::npos && !(slash == 2 && base[1] == L':' && base.size() == 3))
                    base = base.substr(0, slash);
                if (base.size() == 2 && base[1] == L':')
                    break;
            } else {
                break;
            }
        }
    }
    return lib(p.empty() ? base : base + L"\\" + p);
}

// Adds the long-path prefix once; a path that already has it is returned unchanged. "\\srv\s"
// becomes "\\?\UNC\srv\s", so its own two leading backslashes are replaced and not repeated.
SLibString SFileSys::toLongPath(const SLibString& path) {
    const std::wstring given = w(path);
    if (given.rfind(L"\\\\?\\", 0) == 0)
        return path;
    std::wstring full = w(getFullPath(path));
    full = full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    std::wstring out;
    // Reduces doubled backslashes to one, since Windows does not tidy up paths with this prefix.
    // The first two characters are exempt because the prefix itself starts with a pair.
    for (size_t i = 0; i < full.size(); ++i)
        if (!(i > 1 && full[i] == L'\\' && out.back() == L'\\'))
            out += full[i];
    return lib(out);
}

// ---- contents, times, permissions, disks ----

namespace {

template <class Total>
void removeMatching(const SLibString& dir, const SLibString& pattern, Total& total, const char* context) {
    const fs::path h = host(dir);
    const fs::file_status st = own(h);
    if (st.type() == fs::file_type::not_found)
        return;
    if (!fs::is_directory(st))
        throw E(E::removeTreeFailed, E::reasonInvalid, dir, GetErrnoError(ENOTDIR), SLibString(),
                lib(platform::fromUtf8(context)));
    Total sum = 0;
    const std::wstring namePattern = w(pattern);
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(h, ec), end; !ec && it != end; it.increment(ec))
        if (!fs::is_directory(own(it->path())) && matches(namePattern, it->path().filename().wstring()))
            files.push_back(it->path());
    for (const auto& f : files) {
        struct stat fst {};
        // The size must be read before unlink, as the name is gone afterwards. It is added only
        // after a successful removal, and links count as 0 bytes.
        const uint64_t bytes = ::lstat(f.c_str(), &fst) == 0 && S_ISREG(fst.st_mode) ? uint64_t(fst.st_size) : 0;
        if (::unlink(f.c_str()) != 0) {
            STraceObj(0, "sfilesys", __LINE__, 0)("SFileSys::removeContent: Can't remove file %s. Reason: %s");
            continue;
        }
        sum = static_cast<Total>(sum + bytes);
    }
    total = sum;
}

// Turns the library's permission bits into host bits. Read and execute are granted to everyone but
// write only to the owner: 0x1C0 gives 0755 and 0x180 gives 0644. Other bits are ignored.
mode_t hostMode(int mode) {
    mode_t m = 0;
    if (mode & 0x100)
        m |= S_IRUSR | S_IRGRP | S_IROTH;
    if (mode & 0x80)
        m |= S_IWUSR;
    if (mode & 0x40)
        m |= S_IXUSR | S_IXGRP | S_IXOTH;
    return m;
}

// Follows links, unlike most helpers here, because permissions matter on the target. A dangling
// link passes exists and then fails at stat.
struct stat statOf(const SLibString& path, const char* missingContext, const char* failContext) {
    if (!SFileSys::exists(path))
        throwMissing(path, missingContext);
    struct stat st {};
    if (::stat(host(path).c_str(), &st) != 0)
        throwErrno(E::setAttributes, errno, path, failContext);
    return st;
}

} // namespace

void SFileSys::removeContent(const SLibString& dir, const SLibString& pattern, uint32_t& total) {
    removeMatching(dir, pattern, total, "removeContent");
}

void SFileSys::removeContentEx(const SLibString& dir, const SLibString& pattern, uint64_t& total) {
    removeMatching(dir, pattern, total, "removeContentEx");
}

SDateTime SFileSys::getLastModifiedTime(const SLibString& path) {
    if (!exists(path))
        throwMissing(path, "getLastModifiedTime");
    struct stat st {};
    if (::stat(host(path).c_str(), &st) != 0)
        throwErrno(E::getAttributes, errno, path, "getLastModifiedTime");
    const int64_t ms = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    int64_t day = ms / 86400000, rest = ms % 86400000;
    // Division rounds towards zero, so times before 1970 need a correction. One millisecond before
    // the epoch gives day 0 and rest -1, which becomes day -1 and rest 86399999.
    if (rest < 0) {
        rest += 86400000;
        --day;
    }
    // 2440587 is the day number that matches 1 January 1970; setLastModifiedTime subtracts the
    // same value, and the two must stay in step.
    return SDateTime(SDate(static_cast<int32_t>(2440587 + day), true), static_cast<int32_t>(rest));
}

void SFileSys::setLastModifiedTime(const SLibString& path, const SDateTime& time) {
    if (!exists(path))
        throwMissing(path, "setLastModifiedTime");
    if (isRealDir(host(path))) {
        CORVAK_REPORT_MSG("false", "Not implemented for directories");
        return;
    }
    const int64_t ms = (int64_t(time.GetUtcDate().GetDayNumber()) - 2440587) * 86400000 + time.GetUtcTime();
    struct timespec times[2];
    // Rounds seconds down for negative times too, because tv_nsec must lie between 0 and
    // 999999999. For ms = -1 this gives second -1 and 999000000 nanoseconds. Both array entries
    // are set, so the access time changes along with the modification time.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((ms - int64_t(times[0].tv_sec) * 1000) * 1000000);
    // The validity test comes first so that an invalid date never reaches the file.
    if (!time.IsValid() || ::utimensat(AT_FDCWD, host(path).c_str(), times, 0) != 0)
        throw E(E::setAttributes, E::mapError(time.IsValid() ? 5 : 87), path,
                lib(platform::systemMessage(time.IsValid() ? 5 : 87)), SLibString(), lib(L"setLastModifiedTime"));
}

void SFileSys::giveAccess(const SLibString& path, int mode) {
    (void)statOf(path, "giveAccess", "giveAccessHelper");
    if (::chmod(host(path).c_str(), hostMode(mode)) != 0)
        throwErrno(E::setAttributes, errno, path, "giveAccessHelper");
}

void SFileSys::giveAllAccess(const SLibString& path, bool withExecute) {
    if (withExecute) {
        giveAccess(path, 0x1C0);
        return;
    }
    const struct stat st = statOf(path, "giveAccess", "giveAccessHelper");
    // Without withExecute, an execute right the owner already has is kept, so the mode becomes
    // 0x1C0 or 0x180; otherwise the call would stop programs from running.
    giveAccess(path, 0x100 | 0x80 | ((st.st_mode & S_IXUSR) ? 0x40 : 0));
}

bool SFileSys::HasOwnerExePermission(const SLibString& path) {
    const struct stat st = statOf(path, "HasOwnerExePermission", "HasOwnerPermissionHelper");
    if (S_ISDIR(st.st_mode)) {
        CORVAK_REPORT_MSG("false", "HasOwnerPermission is not implemented for directories");
        return false;
    }
    // Tests the owner's mode bit, which does not say whether the calling process itself may run
    // the file.
    return (st.st_mode & S_IXUSR) != 0;
}

bool SFileSys::HasOwnerWritePermission(const SLibString& path) {
    const struct stat st = statOf(path, "HasOwnerExePermission", "HasOwnerPermissionHelper");
    if (S_ISDIR(st.st_mode)) {
        CORVAK_REPORT_MSG("false", "HasOwnerPermission is not implemented for directories");
        return false;
    }
    return (st.st_mode & S_IWUSR) != 0;
}

void SFileSys::setFileOwner(const SLibString&, const SLibString&) {}

void SFileSys::diskUsageInfo(const SLibString& dir, uint64_t& availableToCaller, uint64_t& total, uint64_t& totalFree) {
    // Cleared before the first check, so the caller sees zeros and not old values if an exception
    // follows.
    availableToCaller = total = totalFree = 0;
    if (!exists(dir) || !isRealDir(host(dir)))
        throw E(E::diskStatistics, E::reasonInvalid, dir, GetErrnoError(ENOTDIR), SLibString(), lib(L"diskUsageInfo"));
    struct statvfs vs {};
    if (::statvfs(host(dir).c_str(), &vs) != 0)
        throw E(E::diskStatistics, E::mapErrno(errno), dir,
                lib(L"The operating system's call has failed.  Please contact your system administrator."), SLibString(),
                lib(L"diskUsageInfo"));
    // Block counts are in units of f_frsize, and the cast makes the product 64-bit: 2000000 blocks
    // of 4096 bytes are 8192000000 bytes. f_bavail leaves out blocks reserved for privileged
    // users, while f_bfree includes them.
    availableToCaller = uint64_t(vs.f_bavail) * vs.f_frsize;
    total = uint64_t(vs.f_blocks) * vs.f_frsize;
    totalFree = uint64_t(vs.f_bfree) * vs.f_frsize;
}

SLibString SFileSys::getTempDirname() { return lib(platform::tempFolder()); }

SLibString SFileSys::getTempFilename(const SLibString& prefix) {
    // Passes create as true, so the file already exists when its name is returned and the caller
    // has to delete it.
    return getUniqueFilename(getTempDirname(), prefix, SLibString(), true, SFile::defaultPermissions);
}

// ---- current directory ----

SLibString SFileSys::getCurrentDirectory() { return lib(withoutTrailingSlashes(platform::currentFolder())); }

void SFileSys::setCurrentDirectory(const SLibString& dir) {
    const uint32_t rc = platform::setCurrentFolder(w(dir));
    if (rc != 0) {
        // Translates the platform's result code to an errno so that throwErrno can be used. Codes
        // not listed are treated as EINVAL and reach the caller as reasonInvalid.
        const int error = rc == 2 || rc == 3 ? ENOENT : rc == 5 ? EACCES : rc == 267 ? ENOTDIR : EINVAL;
        throwErrno(E::setCurrentDirectoryFailed, error, dir, "setCurrentDirectory");
    }
}

// ---- unique names ----

namespace {

// Shared by all threads of the process, so no two calls draw the same number. Starting at -1 makes
// the first pre-increment yield 0.
std::atomic<int64_t> gUniqueCounter{-1};

std::wstring hex(uint64_t v) {
    wchar_t text[24];
    std::swprintf(text, 24, L"%llx", static_cast<unsigned long long>(v));
    return text;
}

// Windows treats these names as devices even with an extension. The name must already be lower
// case, as the table is, and only a name followed by a dot is caught: "con.x" is, "console" is
// not.
bool reservedDeviceStart(const std::wstring& name) {
    static const wchar_t* const kNames[] = {L"con", L"prn", L"aux", L"nul", L"clock$"};
    const auto startsWith = [&](const std::wstring& head) {
        return name.size() > head.size() && name.compare(0, head.size(), head) == 0 && name[head.size()] == L'.';
    };
    for (const wchar_t* n : kNames)
        if (startsWith(n))
            return true;
    for (int i = 1; i <= 9; ++i)
        if (startsWith(L"com" + std::to_wstring(i)) || startsWith(L"lpt" + std::to_wstring(i)))
            return true;
    return false;
}

// Tries names until one is free. The process id separates processes, the time separates runs and
// the counter separates calls. Without create the name is only free at the moment of the check and
// nothing reserves it.
SLibString uniqueName(const SLibString& dir, const SLibString& prefix, const SLibString& suffix, bool create,
                      int permission, bool directory) {
    const fs::path dirHost = host(dir);
    // A dir that does not exist passes this test; only an existing entry that is not a real
    // directory, a link included, is refused.
    if (fs::exists(own(dirHost)) && !isRealDir(dirHost))
        throw E(E::uniqueNameFailed, E::reasonInvalid, dir, GetErrnoError(ENOTDIR), SLibString(),
                lib(L"getUniqueFilenameHelper"));
    // 1997-01-01 00:00 UTC in milliseconds since 1970.
    constexpr int64_t kBase = 852076800000;
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    std::wstring name = w(prefix) + hex(static_cast<uint64_t>(::getpid())) + hex(static_cast<uint64_t>(now - kBase));
    std::wstring ext = w(suffix);
    if (!ext.empty() && ext[0] != L'.')
        ext = L"." + ext;
    for (;;) {
        // The counter is appended to the name from the last turn, so it grows with each retry.
        // Prefix "t", process id 255, 4096 ms and counter 0 give "tff10000"; if that is taken and
        // the next number is 1, "tff100001" follows.
        name += hex(static_cast<uint64_t>(++gUniqueCounter));
        std::wstring candidateName = name;
        for (auto& c : candidateName)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        // A dot can only come from the prefix, as the rest is hexadecimal. Replacing the first one
        // breaks the device name: "con.ff10000" becomes "conxff10000".
        if (reservedDeviceStart(candidateName))
            candidateName[candidateName.find(L'.')] = L'x';
        const SLibString candidate = joinWin(dir, candidateName + ext);
        if (SFileSys::exists(candidate))
            continue;
        if (!create)
            return candidate;
        if (directory) {
            try {
                SFileSys::makeDirectories(candidate);
            } catch (const E&) {
                STraceObj(0, "sfilesys", __LINE__, 0)("SFileSys::getUniqueFilenameHelper: fail to create directories. ");
                throw;
            }
            return candidate;
        }
        try {
            // The exclusive flag closes the gap between the exists check and the creation: if
            // another process takes the name first, EEXIST leads to the next candidate and not to
            // a shared file.
            SFile file(candidate, SFile::create | SFile::exclusive | SFile::writeOnly,
                       permission == SFile::defaultPermissions ? 0x1C0 : permission);
            file.close();
            return candidate;
        } catch (const SFileException& e) {
            if (e.getErrno() == EEXIST)
                continue;
            STraceObj(0, "sfilesys", __LINE__, 0)("SFileSys::getUniqueFilenameHelper: Fail to create uniquely-named file. ");
            throw E(E::uniqueNameFailed, E::mapErrno(e.getErrno()), dir, GetErrnoError(e.getErrno()), SLibString(),
                    lib(L"getUniqueFilenameHelper"));
        }
    }
}

} // namespace

SLibString SFileSys::getUniqueFilename(const SLibString& dir, const SLibString& prefix, const SLibString& suffix,
                                       bool create, int permission) {
    return uniqueName(dir, prefix, suffix, create, permission, false);
}

SLibString SFileSys::getUniqueDirname(const SLibString& dir, const SLibString& prefix, bool create, int permission) {
    return uniqueName(dir, prefix, SLibString(), create, permission, true);
}

} // namespace CORVAK_NAMESPACE
