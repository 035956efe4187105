// SFile.h — the library's file object (a Windows path and a descriptor, binary mode, byte and
// text reads and writes, 32- and 64-bit positions), its exception, and SFileLock, an advisory
// lock made by creating a lock file exclusively.
//
// Paths are Windows texts, mapped to host paths where the file is opened. Every SFile failure
// is thrown as SFileException; SFileLock never throws and answers with its codes.
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>
#include <string>

namespace CORVAK_NAMESPACE {

class CORVAK_API SFileException {
public:
    enum ErrorCodes { openError = 0, readError = 1, writeError = 2, flushError = 3, seekError = 4, lockError = 5,
                      unknownError = 6 };
    enum DetailCodes { accessDenied = 0, notFound = 1, fileNotOpen = 2, outOfMemory = 3, otherError = 5 };

    SFileException();
    SFileException(ErrorCodes code, int error, const SLibString& fileName, DetailCodes detail,
                   const SLibString& reason, const SLibString& context = SLibString());
    SFileException(const SFileException&) = default;
    SFileException& operator=(const SFileException&) = default;
    ~SFileException();

    // The message of the failed operation with the file name and the reason filled in.
    virtual SLibString toString() const;
    // toString, ":" and the context.
    virtual SLibString summary() const;

    ErrorCodes ErrCode() const noexcept { return m_code; }
    DetailCodes DetailCode() const noexcept { return m_detail; }
    int getErrno() const noexcept { return m_errno; }
    const SLibString& getFileName() const noexcept { return m_fileName; }
    const SLibString& getReason() const noexcept { return m_reason; }
    // ENOENT: not found; ENOMEM: out of memory; EACCES: access denied; else other.
    static DetailCodes MapErrno(int error) noexcept;

private:
    ErrorCodes m_code = unknownError;
    int m_errno = 0;
    SLibString m_fileName;
    SLibString m_reason;
    SLibString m_context;
    DetailCodes m_detail = otherError;
};

class CORVAK_API SFile {
public:
    // Open flags, sharing modes and permissions with the Windows C run time's values.
    static constexpr int readOnly = 0, writeOnly = 1, readAndWrite = 2;
    static constexpr int append = 0x8, create = 0x100, truncate = 0x200, exclusive = 0x400, temporary = 0x40,
                         noInherit = 0x80, sequential = 0x20, random = 0x10;
    static constexpr int denyReadAndWrite = 0x10, denyWrite = 0x20, denyRead = 0x30, denyNothing = 0x40;
    static constexpr int ownerRWXMask = 0x1C0, ownerRMask = 0x100, ownerWMask = 0x80, ownerXMask = 0x40;
    static constexpr int groupRWXMask = 0, groupRMask = 0, groupWMask = 0, groupXMask = 0;
    static constexpr int othersRWXMask = 0, othersRMask = 0, othersWMask = 0, othersXMask = 0;
    static constexpr int readMask = 0x100, writeMask = 0x1C0, readWriteMask = 0x1C0;
    static constexpr int defaultPermissions = 0x60000000;  // a marker: readWriteMask is used
    static constexpr int seekBegin = 0, seekSet = 0, seekCurrent = 1, seekEnd = 2;
    static constexpr int lockUnlock = 0, lockRetryLock = 1, lockNoRetryLock = 2;

    // 0: the C locale's multibyte text; any other value: UTF-8.
    enum FileEncoding { localeEncoding = 0, utf8Encoding = 1 };

    SFile();
    explicit SFile(const SLibString& path);
    SFile(const SLibString& path, int openFlags, int permission = defaultPermissions, int sharing = denyNothing);
    SFile(const SFile&) = delete;
    SFile& operator=(const SFile&) = delete;
    virtual ~SFile();

    void open(int openFlags, int permission = defaultPermissions, int sharing = denyNothing);
    void open(const SLibString& path, int openFlags, int permission = defaultPermissions, int sharing = denyNothing);
    void close() noexcept;

    int read(void* buffer, unsigned count);
    int write(const void* buffer, unsigned count);
    int seek(int origin, int32_t offset);
    int64_t seekEx(int origin, int64_t offset);
    int getPosition() { return seek(seekCurrent, 0); }
    int64_t getPositionEx() { return seekEx(seekCurrent, 0); }
    void seekToBegin() { (void)seekEx(seekBegin, 0); }
    void seekToEnd() { (void)seekEx(seekEnd, 0); }
    unsigned size();
    uint64_t sizeEx();
    bool eof();
    void flush();

    // The rest of the file / one line (line feed ends it, carriage returns dropped) as text.
    SLibString readString();
    SLibString readString(FileEncoding encoding);
    SLibString readLine();
    SLibString readLine(FileEncoding encoding);
    // The text as UTF-8 without a byte-order mark; the bytes written.
    unsigned writeString(const SLibString& text);

    const SLibString& getFilename() const noexcept { return m_path; }
    void setFilePath(const SLibString& path) { m_path = path; }
    int getFd() const noexcept { return m_fd; }
    bool isOpened() const noexcept { return m_opened; }

    // The form a path is opened through: "\\?\" or "\\?\UNC\" for 260 characters or more.
    static SLibString longPathForm(const SLibString& path);

private:
    void requireOpen(SFileException::ErrorCodes code) const;
    [[noreturn]] void throwErrno(SFileException::ErrorCodes code, int error) const;
    SLibString decode(const std::string& bytes, FileEncoding encoding) const;

    SLibString m_path;
    int m_flags = -1;
    int m_fd = -1;
    bool m_opened = false;
    bool m_deleteOnClose = false;
    std::string m_hostPath;
};

class CORVAK_API SFileLock {
public:
    enum ErrorCodes { done = 0, gaveUp = 2, cannotExamine = 3, lockedAfterStale = 4, notOurs = 5, cannotCreate = 6 };

    // The holder's process id is written into the lock file; a lock file is taken for stale only
    // when its holder is gone (or, for a file without a readable holder, when it stayed
    // unchanged for staleLimit checks 100 ms apart).
    SFileLock(const SLibString& path, uint16_t staleLimit, uint16_t attemptLimit, bool autoUnlock = true);
    SFileLock(const SFileLock&) = default;
    SFileLock& operator=(const SFileLock&) = default;
    ~SFileLock();

    ErrorCodes lock();
    ErrorCodes unlock();
    bool isHeld() const noexcept { return m_held; }

private:
    bool m_held = false;
    bool m_autoUnlock = true;
    SLibString m_path;
    uint16_t m_staleLimit = 0;
    uint16_t m_attemptLimit = 0;
    int64_t m_creationTime = 0;
    uint64_t m_inode = 0;
};

} // namespace CORVAK_NAMESPACE
