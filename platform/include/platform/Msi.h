// Msi.h — Windows Installer databases (.msi files): opening, queries, records, commit.
//
// The calls and their results are those of Windows Installer's database functions, so code
// written against them reads and reports as it would there:
//   - every object (database, view, record) is a handle; 0 is no handle; every handle is
//     closed with msiCloseHandle, in any order (a view keeps its database alive);
//   - results are Windows error numbers: 0 success, 259 no more rows, 87 a bad argument,
//     6 an unknown handle, 234 a buffer too small, 110 a database that cannot be opened,
//     1615 a query that does not parse, 1627 any other failure of the database layer.
//
// Transacted changes: a database opened with kMsiDbOpenTransact sees its own changes at once
// but its file changes only through msiDatabaseCommit. The commit writes the whole database to
// a new file beside it and renames that over the old one, so after any failure, and after a
// close without commit, the file is byte for byte what it was.
//
// Replace (kMsiModifyReplace) writes the record back to its row: an UPDATE of the columns whose
// values the record changed since it was fetched (binary stream columns excepted), found by its
// primary key. It needs a record fetched from that view, a view on one table, and key values
// that were not changed (a changed key would name another row: 1627).
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using MsiHandle = std::uint32_t;

inline constexpr int kMsiDbOpenReadOnly = 0;
inline constexpr int kMsiDbOpenTransact = 1;
inline constexpr int kMsiModifyReplace = 4;

inline constexpr std::uint32_t kMsiErrorSuccess = 0;
inline constexpr std::uint32_t kMsiErrorInvalidHandle = 6;
inline constexpr std::uint32_t kMsiErrorInvalidData = 13;
inline constexpr std::uint32_t kMsiErrorInvalidParameter = 87;
inline constexpr std::uint32_t kMsiErrorOpenFailed = 110;
inline constexpr std::uint32_t kMsiErrorCallNotImplemented = 120;
inline constexpr std::uint32_t kMsiErrorMoreData = 234;
inline constexpr std::uint32_t kMsiErrorNoMoreItems = 259;
inline constexpr std::uint32_t kMsiErrorBadQuerySyntax = 1615;
inline constexpr std::uint32_t kMsiErrorFunctionFailed = 1627;

/// Opens the database file (a Windows path) read-only or for transacted changes.
PLATFORM_API std::uint32_t msiOpenDatabase(std::wstring_view path, int openMode, MsiHandle* database);
/// How many times this process has opened a package file through the database library, by
/// msiOpenDatabase or by an install. The library keeps each package file open, with about 26 KB
/// of its streams, until the process ends, whatever is closed; a long-lived process that opens
/// packages without end renews itself after a bound (the action agent does, docs/platform.md).
PLATFORM_API std::uint64_t msiPackageOpens();
/// Prepares a query of the database's SQL dialect.
PLATFORM_API std::uint32_t msiDatabaseOpenView(MsiHandle database, std::wstring_view query, MsiHandle* view);
/// Runs the view; `parameters` (0 for none) fills its "?" markers. Runs it anew when it ran.
PLATFORM_API std::uint32_t msiViewExecute(MsiHandle view, MsiHandle parameters);
/// The next row as a new record handle; 259 after the last row.
PLATFORM_API std::uint32_t msiViewFetch(MsiHandle view, MsiHandle* record);
/// Test control: after `fetchesFirst` more fetches (of any view of the process), the next
/// fetch of a view that ran answers `code` and no record, as a failing database layer does; the
/// control is then spent. A code of 0 clears it. The database layer itself cannot be made to
/// fail a fetch halfway through a table, so callers' handling of it is tested this way.
PLATFORM_API void msiFailFetch(unsigned fetchesFirst, std::uint32_t code);
/// Copies field `field` (from 1) as text into the buffer of *size characters, terminator
/// included, and sets *size to the text's length. 234, with the text cut, when it does not
/// fit; a null buffer only sets *size. An integer field reads as its decimal text, a null
/// field as "".
PLATFORM_API std::uint32_t msiRecordGetString(MsiHandle record, unsigned field, wchar_t* buffer, std::uint32_t* size);
/// The whole field as text (no buffer rules); for callers outside the Windows call pattern.
PLATFORM_API std::uint32_t msiRecordGetString(MsiHandle record, unsigned field, std::wstring& value);
/// Sets field `field` (from 1) to the text.
PLATFORM_API std::uint32_t msiRecordSetString(MsiHandle record, unsigned field, std::wstring_view value);
/// Writes a fetched record back (kMsiModifyReplace only; other modes answer 120).
PLATFORM_API std::uint32_t msiViewModify(MsiHandle view, int mode, MsiHandle record);
/// Makes the changes of a transacted database permanent (read-only: nothing to do).
PLATFORM_API std::uint32_t msiDatabaseCommit(MsiHandle database);
/// Releases a handle; 0 is accepted and does nothing.
PLATFORM_API std::uint32_t msiCloseHandle(MsiHandle handle);

/// Owns one handle and closes it when it goes.
class MsiHandleHolder {
public:
    MsiHandleHolder() = default;
    explicit MsiHandleHolder(MsiHandle handle) : handle_(handle) {}
    MsiHandleHolder(const MsiHandleHolder&) = delete;
    MsiHandleHolder& operator=(const MsiHandleHolder&) = delete;
    ~MsiHandleHolder() { reset(); }

    MsiHandle get() const { return handle_; }
    /// Closes the held handle; the holder is then ready to receive a new one.
    MsiHandle* receive() {
        reset();
        return &handle_;
    }
    void reset() {
        if (handle_ != 0) msiCloseHandle(handle_);
        handle_ = 0;
    }

private:
    MsiHandle handle_ = 0;
};

}  // namespace platform
