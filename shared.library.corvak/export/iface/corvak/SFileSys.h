// SFileSys.h — static operations on Windows paths: existence and kind, directory creation,
// removal (single and recursive), copies, renames, sizes, counts, listings, unique names and
// the current directory. Failures are thrown as SFileSysException.
//
// Tree walks never follow a symbolic link: a link is an entry of its own (removed as a link,
// copied as a link, counted as a file of size 0), so nothing outside the tree is read, changed
// or removed through it.
#pragma once

#include <corvak/SDateTime.h>
#include <corvak/SIArray.h>
#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class CORVAK_API SFileSysException {
public:
    enum ErrorCodes {
        outOfMemory = 0, createDirectory = 1, fileNotFound = 2, getAttributes = 3, removeFailed = 4, copyFailed = 5,
        pathMissing = 6, getStatus = 7, removeTreeFailed = 8, setAttributes = 9, sizeFailed = 10,
        uniqueNameFailed = 11, diskStatistics = 12, renameFailed = 13, currentDirectory = 14,
        setCurrentDirectoryFailed = 15, changeOwner = 16, unknown = 17
    };
    enum ErrorReasons {
        reasonOutOfMemory = 0, reasonNotFound = 1, reasonInvalid = 2, reasonTooLarge = 3, reasonAccessDenied = 4,
        reasonInternalLimit = 5, reasonDiskFull = 6, reasonAlreadyExists = 7, reasonOther = 8
    };

    SFileSysException();
    SFileSysException(ErrorCodes code, ErrorReasons reason, const SLibString& path, const SLibString& reasonText,
                      const SLibString& secondPath, const SLibString& context);
    SFileSysException(const SFileSysException&) = default;
    SFileSysException& operator=(const SFileSysException&) = default;
    ~SFileSysException();

    virtual SLibString toString() const;
    // toString, ", " and the operation's name.
    virtual SLibString summary() const;

    ErrorCodes ErrCode() const noexcept { return m_code; }
    ErrorReasons ErrReason() const noexcept { return m_reason; }
    const SLibString& reason() const noexcept { return m_reasonText; }
    const SLibString& path() const noexcept { return m_path; }
    const SLibString& context() const noexcept { return m_context; }

    static ErrorReasons mapErrno(int error) noexcept;
    static ErrorReasons mapError(unsigned long error) noexcept;

private:
    ErrorCodes m_code = unknown;
    ErrorReasons m_reason = reasonOther;
    SLibString m_path;
    SLibString m_reasonText;
    SLibString m_secondPath;
    SLibString m_context;
};

struct FileProp {
    int64_t modificationTime = 0;  // seconds since 1970-01-01 UTC
    SLibString name;
    int isDirectory = 0;
    uint32_t size = 0;
};

class CORVAK_API SFileSys {
public:
    static bool exists(const SLibString& path);
    static bool isDrive(const SLibString& path);
    static bool isDir(const SLibString& path);
    static bool isFile(const SLibString& path);
    static bool isUNCPath(const SLibString& path);
    static bool isFullPath(const SLibString& path);

    static void makeDirectory(const SLibString& path, int mode = 0x1C0);
    static void makeDirectories(const SLibString& path, int mode = 0x1C0);
    // A path already gone is not an error.
    static void remove(const SLibString& path);
    static void rremove(const SLibString& path);
    static void rremoveContent(const SLibString& dir);
    static void copyFile(const SLibString& from, const SLibString& to, bool overwrite);
    static void renameFile(const SLibString& from, const SLibString& to);

    static uint32_t size(const SLibString& path);
    static uint64_t sizeEx(const SLibString& path);
    static uint32_t rsize(const SLibString& path);
    static uint64_t rsizeEx(const SLibString& path);
    static uint32_t countFiles(const SLibString& path);
    static uint32_t countAll(const SLibString& path);
    // Appends the entries of dir matching pattern ("sub\*.txt" lists sub's matches).
    static void listing(const SLibString& dir, const SLibString& pattern, SIArray<FileProp>& out);

    // Relative paths resolved against the current directory (which is not changed).
    static SLibString getFullPath(const SLibString& path);
    // "\\?\" (or "\\?\UNC\") form of the full path, runs of backslashes collapsed.
    static SLibString toLongPath(const SLibString& path);
    // Removes the files of dir matching pattern; total receives the bytes removed (not set
    // when dir is missing). A file that cannot be removed is skipped.
    static void removeContent(const SLibString& dir, const SLibString& pattern, uint32_t& total);
    static void removeContentEx(const SLibString& dir, const SLibString& pattern, uint64_t& total);
    static SDateTime getLastModifiedTime(const SLibString& path);
    static void setLastModifiedTime(const SLibString& path, const SDateTime& time);
    // Permission masks of SFile: read 0x100, write 0x80, execute 0x40.
    static void giveAccess(const SLibString& path, int mode);
    static void giveAllAccess(const SLibString& path, bool withExecute);
    static bool HasOwnerExePermission(const SLibString& path);
    static bool HasOwnerWritePermission(const SLibString& path);
    static void setFileOwner(const SLibString& path, const SLibString& owner);
    static void diskUsageInfo(const SLibString& dir, uint64_t& availableToCaller, uint64_t& total, uint64_t& totalFree);
    static SLibString getTempDirname();
    static SLibString getTempFilename(const SLibString& prefix);

    static SLibString getCurrentDirectory();
    static void setCurrentDirectory(const SLibString& dir);

    // A name in dir that did not exist (prefix, process id, time and a counter in lower-case
    // hex; a reserved device name's dot becomes "x"), created when create is set.
    static SLibString getUniqueFilename(const SLibString& dir, const SLibString& prefix, const SLibString& suffix,
                                        bool create, int permission);
    static SLibString getUniqueDirname(const SLibString& dir, const SLibString& prefix, bool create, int permission);
};

} // namespace CORVAK_NAMESPACE
