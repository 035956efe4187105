// SFile.cpp — files over POSIX descriptors on mapped host paths, their exception, file locks.
#include <corvak/CodeSets.h>
#include <corvak/PathHelpers.h>
#include <corvak/SFile.h>
#include <corvak/STrace.h>
#include <corvak/SystemErrors.h>

#include "HostText.h"
#include "LibAssert.h"

#include <platform/HostPath.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwctype>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace CORVAK_NAMESPACE {
namespace {

SLibString lib(const wchar_t* text) { return detail::libFromWide(text); }

// The C library's text of an errno value.
SLibString errnoText(int error) { return GetErrnoError(error); }

void trace(int line, const char* text) { STraceObj(0, "sfile", line, 0)(text); }

std::string hostPathOf(const SLibString& path) {
    return platform::toHostPath(detail::hostWide(SFile::longPathForm(path))).string();
}

} // namespace

// ---- SFileException ----

SFileException::SFileException() = default;

SFileException::SFileException(ErrorCodes code, int error, const SLibString& fileName, DetailCodes detail,
                               const SLibString& reason, const SLibString& context)
    : m_code(code), m_errno(error), m_fileName(fileName), m_reason(reason), m_context(context), m_detail(detail) {}

SFileException::~SFileException() = default;

// Values without a case of their own become otherError; the exact errno is still kept beside it in
// the exception.
SFileException::DetailCodes SFileException::MapErrno(int error) noexcept {
    switch (error) {
    case ENOENT:
        return notFound;
    case ENOMEM:
        return outOfMemory;
    case EACCES:
        return accessDenied;
    default:
        return otherError;
    }
}

SLibString SFileException::toString() const {
    const wchar_t* pattern = nullptr;
    switch (m_code) {
    case openError:
        pattern = L"Failed to open the file %1.  Reason: %2";
        break;
    case readError:
        pattern = L"Fail to read file %1.  Reason given: %2";
        break;
    case writeError:
        pattern = L"Fail to write file %1.  Reason given: %2";
        break;
    case flushError:
        pattern = L"Fail to flush file %1.  Reason given: %2.  File may not be completely written to disk.";
        break;
    case lockError:
        pattern = L"Fail to lock bytes of file %1.  Reason given: %2";
        break;
    default:
        // Codes without a pattern, seekError among them, give this general text with neither file
        // name nor reason.
        return lib(L"Unknown error (exception).  ");
    }
    // The placeholders are filled once each; text inside the name or reason is not read again.
    const std::wstring p = pattern;
    const std::wstring name = detail::hostWide(m_fileName);
    const std::wstring reason = detail::hostWide(m_reason);
    std::wstring out;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == L'%' && i + 1 < p.size() && (p[i + 1] == L'1' || p[i + 1] == L'2')) {
            out += p[i + 1] == L'1' ? name : reason;
            ++i;
        } else {
            out += p[i];
        }
    }
    return detail::libFromWide(out);
}

SLibString SFileException::summary() const {
    SLibString out = toString();
    out += lib(L":");
    out += m_context;
    return out;
}

// ---- SFile ----

SFile::SFile() = default;
SFile::SFile(const SLibString& path) : m_path(path) {}
SFile::SFile(const SLibString& path, int openFlags, int permission, int sharing) : m_path(path) {
    open(openFlags, permission, sharing);
}
SFile::~SFile() { close(); }

// Paths under 260 units pass through unchanged. Longer ones get the extended prefix: "C:\dir"
// becomes "\\?\C:\dir", and "\\server\share" becomes "\\?\UNC\server\share", with substr(2)
// dropping the two leading backslashes. Relative paths and those already starting with "\\?" are
// returned as they came.
SLibString SFile::longPathForm(const SLibString& path) {
    const std::wstring p = detail::hostWide(path);
    if (path.getNChars() < 260)
        return path;
    SLibString out;
    if (p.size() >= 3 && std::iswalpha(static_cast<wint_t>(p[0])) && p[1] == L':' && p[2] == L'\\')
        out = lib((L"\\\\?\\" + p).c_str());
    else if (p.size() >= 3 && p[0] == L'\\' && p[1] == L'\\' && p[2] != L'?')
        out = lib((L"\\\\?\\UNC\\" + p.substr(2)).c_str());
    else
        return path;
    ReduceConsecutiveSlashes(out, SLibUnit('\\'));
    return out;
}

void SFile::open(const SLibString& path, int openFlags, int permission, int sharing) {
    m_path = path;
    open(openFlags, permission, sharing);
}

void SFile::open(int openFlags, int permission, int /*sharing: the host has no sharing modes*/) {
    // Must come before the flag tests: -1 has all bits set and would otherwise switch on every
    // option at once.
    if (openFlags == -1)
        throw SFileException(SFileException::openError, 0, m_path, SFileException::otherError,
                             lib(L"No file access mode provided."));
    int flags = 0;
    // The low two bits choose the access mode; any value other than writeOnly or readAndWrite
    // opens for reading.
    switch (openFlags & 3) {
    case writeOnly:
        flags = O_WRONLY;
        break;
    case readAndWrite:
        flags = O_RDWR;
        break;
    default:
        flags = O_RDONLY;
    }
    if (openFlags & append)
        flags |= O_APPEND;
    if (openFlags & create)
        flags |= O_CREAT;
    if (openFlags & truncate)
        flags |= O_TRUNC;
    if (openFlags & exclusive)
        flags |= O_EXCL;
    if (openFlags & noInherit)
        flags |= O_CLOEXEC;
    if (permission == defaultPermissions)
        permission = readWriteMask;
    // Each owner bit is spread to group and others, and the process umask then narrows the result:
    // read and write give 0666, which a umask of 022 turns into 0644.
    mode_t mode = 0;
    if (permission & ownerRMask)
        mode |= S_IRUSR | S_IRGRP | S_IROTH;
    if (permission & ownerWMask)
        mode |= S_IWUSR | S_IWGRP | S_IWOTH;
    if (permission & ownerXMask)
        mode |= S_IXUSR | S_IXGRP | S_IXOTH;
    const std::string host = hostPathOf(m_path);
    const int fd = host.empty() ? -1 : ::open(host.c_str(), flags, mode);
    if (fd == -1) {
        // An empty host path never reaches ::open, so errno would be left from some earlier call;
        // it is reported as a file not found instead.
        const int error = host.empty() ? ENOENT : errno;
        throw SFileException(SFileException::openError, error, m_path, SFileException::MapErrno(error),
                             errnoText(error));
    }
    if (openFlags & sequential)
        (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (openFlags & random)
        (void)posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // The descriptor and its flags are stored only after the open succeeded, so close() has
    // nothing to do for a first open that failed.
    m_fd = fd;
    m_flags = openFlags | 0x8000;
    m_opened = true;
    m_deleteOnClose = (openFlags & temporary) != 0;
    // Kept because close() needs the mapped path to remove a file opened with the temporary flag.
    m_hostPath = host;
}

// Does nothing when the file is not open, so the destructor may follow an explicit close. A
// temporary file is removed by name after its descriptor is closed.
void SFile::close() noexcept {
    if (!m_opened)
        return;
    ::close(m_fd);
    if (m_deleteOnClose)
        ::unlink(m_hostPath.c_str());
    m_fd = -1;
    m_opened = false;
}

// The caller passes its own error code, so the exception names the operation that was tried on the
// closed file.
void SFile::requireOpen(SFileException::ErrorCodes code) const {
    if (!m_opened)
        throw SFileException(code, 0, m_path, SFileException::fileNotOpen, lib(L"File not opened yet."));
    if (m_fd == -1)
        CORVAK_REPORT("m_fd != -1");
}

void SFile::throwErrno(SFileException::ErrorCodes code, int error) const {
    throw SFileException(code, error, m_path, SFileException::MapErrno(error), errnoText(error));
}

// Returns the bytes read, which may be fewer than asked for, and 0 at the end of the file. A read
// interrupted by a signal is repeated; other failures throw.
int SFile::read(void* buffer, unsigned count) {
    requireOpen(SFileException::readError);
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, count);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)
            throwErrno(SFileException::readError, errno);
    }
}

// May write fewer bytes than count without throwing. Callers that need all of them must compare
// the result and write the rest.
int SFile::write(const void* buffer, unsigned count) {
    requireOpen(SFileException::writeError);
    for (;;) {
        const ssize_t n = ::write(m_fd, buffer, count);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)
            throwErrno(SFileException::writeError, errno);
    }
}

// Throws when the new position does not fit 32 bits, for example at 3 GB. seekEx has already moved
// the file by then, so a caller that catches this must not count on the old position.
int SFile::seek(int origin, int32_t offset) {
    const int64_t position = seekEx(origin, offset);
    if (position > INT32_MAX) {
        // A 32-bit position cannot name it: the C run time's 32-bit seek fails the same way.
        throwErrno(SFileException::seekError, EINVAL);
    }
    return static_cast<int>(position);
}

int64_t SFile::seekEx(int origin, int64_t offset) {
    requireOpen(SFileException::seekError);
    // An origin that is neither seekCurrent nor seekEnd counts from the beginning.
    const int whence = origin == seekCurrent ? SEEK_CUR : (origin == seekEnd ? SEEK_END : SEEK_SET);
    const off_t position = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (position == static_cast<off_t>(-1))
        throwErrno(SFileException::seekError, errno);
    return static_cast<int64_t>(position);
}

// Holds the low 32 bits of the size, so a 5 GiB file gives 1 GiB. Use sizeEx where files may reach
// 4 GiB.
unsigned SFile::size() { return static_cast<unsigned>(sizeEx()); }

// Measures by seeking to the end and back to the remembered position. It therefore needs a
// seekable file, and another thread using the same object meanwhile could read or write at the
// wrong place.
uint64_t SFile::sizeEx() {
    const int64_t here = seekEx(seekCurrent, 0);
    seekEx(seekBegin, 0);
    const int64_t end = seekEx(seekEnd, 0);
    seekEx(seekBegin, here);
    return static_cast<uint64_t>(end);
}

bool SFile::eof() {
    const int64_t here = seekEx(seekCurrent, 0);
    const int64_t end = seekEx(seekEnd, 0);
    seekEx(seekBegin, here);
    // A position beyond the end, which seeking allows, counts as the end too.
    return here >= end;
}

void SFile::flush() {
    requireOpen(SFileException::flushError);
    // A file opened only for reading has nothing to write out, so this returns quietly; a closed
    // file has already thrown above.
    if ((m_flags & 3) != writeOnly && (m_flags & 3) != readAndWrite)
        return;
    if (::fsync(m_fd) != 0)
        throwErrno(SFileException::flushError, errno);
}

SLibString SFile::decode(const std::string& bytes, FileEncoding encoding) const {
    // Passes a zero-terminated pointer without a length, so text after a zero byte in the data is
    // not converted.
    return MBCSCodesetConverter::ExplicitCodesetToT(bytes.c_str(), encoding == localeEncoding
                                                                       ? MBCSCodesetConverter::LocaleMBCS
                                                                       : MBCSCodesetConverter::UTF8);
}

SLibString SFile::readString() { return readString(utf8Encoding); }

// Reads from the current position to the end as measured at the start, so bytes appended during
// the read are left for a later call. Nothing left to read gives an empty string.
SLibString SFile::readString(FileEncoding encoding) {
    const int64_t here = seekEx(seekCurrent, 0);
    const int64_t end = seekEx(seekEnd, 0);
    seekEx(seekBegin, here);
    if (end <= here)
        return SLibString();
    std::string bytes;
    try {
        bytes.resize(static_cast<size_t>(end - here));
    } catch (const std::bad_alloc&) {
        throw SFileException(SFileException::readError, 0, m_path, SFileException::outOfMemory, errnoText(ENOMEM));
    }
    size_t done = 0;
    int emptyReads = 0;
    while (done < bytes.size()) {
        // read() takes an unsigned count but returns an int, so pieces of at most 1 GiB keep the
        // result in range.
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 30));
        const int n = read(bytes.data() + done, chunk);
        done += static_cast<size_t>(n);
        if (done < bytes.size() && (n == 0 && ++emptyReads >= 10))
            throwErrno(SFileException::readError, errno);
        // Bytes are still missing although the end is reached, so the file shrank after it was
        // measured. Throwing avoids returning a text padded with the zeros that resize put there.
        if (done < bytes.size() && eof())
            throwErrno(SFileException::readError, errno);
    }
    return decode(bytes, encoding);
}

SLibString SFile::readLine() { return readLine(utf8Encoding); }

// Returns the line without its line feed and without any carriage return in it. A blank line and
// the end of the file both give an empty string, so callers need eof() to tell them apart. The
// step back requires a seekable file.
SLibString SFile::readLine(FileEncoding encoding) {
    std::string line;
    int emptyReads = 0;
    // Reads a block and steps back to just after the line feed, so a line costs few calls.
    char block[4096];
    for (;;) {
        const int n = read(block, sizeof block);
        if (n == 0) {
            // At the end of the file the text gathered so far is the result, so a last line
            // without a line feed is not lost.
            if (++emptyReads >= 10 || eof())
                break;
            continue;
        }
        const char* feed = static_cast<const char*>(std::memchr(block, '\n', static_cast<size_t>(n)));
        const size_t used = feed ? static_cast<size_t>(feed - block) : static_cast<size_t>(n);
        for (size_t i = 0; i < used; ++i)
            if (block[i] != '\r')
                line += block[i];
        if (feed) {
            // Gives back what was read past the line feed: with n 100 and the feed at index 9, it
            // moves back 90 bytes, to position 10 of the block.
            seekEx(seekCurrent, -static_cast<int64_t>(static_cast<size_t>(n) - used - 1));
            break;
        }
    }
    return decode(line, encoding);
}

unsigned SFile::writeString(const SLibString& text) {
    const SSimpleBuffer bytes = MBCSCodesetConverter::TToExplicitCodeset(text, MBCSCodesetConverter::UTF8);
    const unsigned n = bytes.getNBytes();
    // The converted bytes end with a terminating zero that is counted but not written: "abc" gives
    // n 4 and writes 3 bytes. An empty text writes nothing and returns 0.
    if (n <= 1)
        return 0;
    const unsigned char* p = bytes;
    const int written = write(p, n - 1);
    return written < 0 ? 0 : static_cast<unsigned>(written);
}

// ---- SFileLock ----

namespace {

// Both values are compared together because a file system may give a deleted file's inode number
// to a new file.
struct LockFileIdentity {
    int64_t created = 0;  // birth time in nanoseconds (the change time where the file system has none)
    uint64_t inode = 0;
};

// On failure errno is still the one from statx, which unlock() relies on to tell a missing file
// from one it cannot examine.
bool identify(const std::string& host, LockFileIdentity& out) {
    struct statx sx {};
    if (::statx(AT_FDCWD, host.c_str(), 0, STATX_BTIME | STATX_CTIME | STATX_INO, &sx) != 0)
        return false;
    const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    out.created = static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    out.inode = sx.stx_ino;
    return true;
}

// The holder's process id written in the lock file, or 0 when none can be read.
pid_t holderOf(const std::string& host) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // The line feed is written last, so requiring it rejects a number caught half written: "12"
    // gives 0, while "1234\n" gives 1234.
    return pid > 0 && end != text && *end == '\n' ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 is not delivered and only tests for the process; EPERM means it exists but belongs to
// someone else.
bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

SFileLock::SFileLock(const SLibString& path, uint16_t staleLimit, uint16_t attemptLimit, bool autoUnlock)
    : m_autoUnlock(autoUnlock), m_path(path), m_staleLimit(staleLimit), m_attemptLimit(attemptLimit) {}

// Without autoUnlock the lock file outlives this object, and other lockers respect it for as long
// as this process runs.
SFileLock::~SFileLock() {
    if (m_autoUnlock && m_held)
        (void)unlock();
}

// Takes the lock by creating the file, retrying about every 100 ms up to m_attemptLimit passes. A
// file whose holder is dead is removed at once; one without a readable process id is removed after
// m_staleLimit further looks find it unchanged. With a stale limit of 3, the first look remembers
// the file and the fourth removes it. That pass also uses up an attempt, so the limit must be at
// least 5 for the lock to be taken then.
SFileLock::ErrorCodes SFileLock::lock() {
    const std::string host = hostPathOf(m_path);
    int64_t remembered = 0;
    unsigned attempts = 0;
    unsigned stale = 0;
    bool removedStale = false;
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    while (attempts < m_attemptLimit) {
        // O_EXCL makes checking and creating one step, so of several processes trying at the same
        // time only one succeeds.
        const int fd = host.empty() ? -1 : ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd != -1) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
            ::close(fd);
            LockFileIdentity id;
            // A file without a complete process id or a known identity is taken away again; left
            // behind, it would hold up every other locker, and unlock() could not recognise it.
            if (!written || !identify(host, id)) {
                ::unlink(host.c_str());
                return cannotCreate;
            }
            m_creationTime = id.created;
            m_inode = id.inode;
            m_held = true;
            return removedStale ? lockedAfterStale : done;
        }
        // Only EEXIST means that somebody else has the lock. Other failures, such as a missing
        // directory, would not pass by waiting, so they end the call at once.
        if (host.empty() || errno != EEXIST)
            return cannotCreate;
        LockFileIdentity seen;
        // The file can disappear between the failed create and this look, for instance when its
        // holder unlocks; the next pass then tries to create it again.
        if (!identify(host, seen)) {
            ++stale;
            ++attempts;
            pause();
            continue;
        }
        const pid_t holder = holderOf(host);
        if (holder != 0 && processAlive(holder)) {
            // A live holder keeps its lock however long it takes.
            remembered = seen.created;
            stale = 0;
            ++attempts;
            pause();
            continue;
        }
        const bool holderGone = holder != 0;
        // A new creation time means a different lock file, so the count of unchanged looks starts
        // over.
        if (!holderGone && seen.created != remembered) {
            remembered = seen.created;
            stale = 0;
            ++attempts;
            pause();
            continue;
        }
        ++stale;
        ++attempts;
        if (!holderGone && stale < m_staleLimit) {
            pause();
            continue;
        }
        trace(__LINE__, "SFileLock::lockFile: Timeout waiting for file lock");
        // Remove only the file that was judged: a holder that replaced it meanwhile keeps its own.
        LockFileIdentity again;
        if (identify(host, again) && again.inode == seen.inode && again.created == seen.created)
            ::unlink(host.c_str());
        removedStale = true;
        stale = 0;
    }
    trace(__LINE__, "SFileLock::lockFile: Giving up on waiting for file.");
    return gaveUp;
}

// Removes the lock file only while it is still the one lock() recorded. An empty path has no file
// to remove and counts as done.
SFileLock::ErrorCodes SFileLock::unlock() {
    if (m_path.isEmpty()) {
        m_held = false;
        return done;
    }
    const std::string host = hostPathOf(m_path);
    LockFileIdentity id;
    // A file that is already gone is reported as notOurs; any other failure to look at it is
    // cannotExamine.
    if (!identify(host, id))
        return errno == ENOENT ? notOurs : cannotExamine;
    // If another process judged this lock stale and made its own, the inode or time differs, and
    // its file must stay. The comparison applies only when a creation time has been recorded.
    if (m_creationTime != 0 && (id.created != m_creationTime || id.inode != m_inode)) {
        m_held = false;
        return notOurs;
    }
    if (::unlink(host.c_str()) != 0)
        return cannotExamine;
    m_held = false;
    return done;
}

} // namespace CORVAK_NAMESPACE
