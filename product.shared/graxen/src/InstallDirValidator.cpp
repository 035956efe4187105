// InstallDirValidator.cpp — ValidateInstallDir: whether a product may be installed into the
// chosen folder. The checks run in a fixed order and the first refusal names its message:
// empty, not a Windows path, a character outside the allowed set, not absolute, too long, an
// install already there, no drive letter, not a fixed drive.
#include "InstallDirValidator.h"

#include <product/graxen/Graxen.h>

#include "ValidatorFrame.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>
#include <platform/Volume.h>

#include <Poco/Path.h>

#include <sqlite3.h>

#include <filesystem>
#include <memory>

namespace graxen {
namespace {

/// Longest text form of an install folder, in UTF-8 bytes.
inline constexpr std::size_t kMaximumFolderLength = 150;
// Each of these characters would also fail IsStrictlyAllowed. The separate list decides only which
// reason is logged, since both refusals return the same message.
inline constexpr wchar_t kWindowsForbidden[] = L"/:*?\"<>|";

// Letters and digits count only in ASCII, so an accented letter such as "é" is refused. The colon
// is absent, which is why the caller must start its scan after the drive's colon.
bool IsStrictlyAllowed(wchar_t c) {
    return StringUtil::IsAsciiAlnum(c) || c == L' ' || c == L'_' || c == L'-' || c == L'\\' || c == L'(' ||
           c == L')' || c == L'.';
}

// Lets a unique_ptr own the connection, so each return path of the probe closes it.
struct DatabaseCloser {
    void operator()(sqlite3* database) const noexcept { sqlite3_close_v2(database); }
};

}  // namespace

// Counts by stepping through the whole result, so the cost grows with the number of rows. The
// statement is finalized on every path out, and callers must tell the -1 of a failure apart from a
// count of 0.
int CountQueryRows(sqlite3* database, const std::string& statement) {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(database, statement.c_str(), static_cast<int>(statement.size()), &prepared, nullptr) !=
        SQLITE_OK) {
        // After a failed prepare the pointer is null, and finalizing null does nothing.
        sqlite3_finalize(prepared);
        InstallLog::Error("Error preparing sql statement: " + statement);
        return -1;
    }
    int rows = 0;
    for (;;) {
        const int answer = sqlite3_step(prepared);
        if (answer == SQLITE_ROW) {
            ++rows;
            continue;
        }
        // Only SQLITE_DONE makes the count valid. Any other answer that is not a row, such as a
        // busy or corrupt database, drops the rows counted so far and gives -1.
        if (answer == SQLITE_DONE) {
            if (sqlite3_finalize(prepared) != SQLITE_OK)
                InstallLog::Error("Error finalizing prepared sql statement: " + statement);
            return rows;
        }
        sqlite3_finalize(prepared);
        InstallLog::Error("Error stepping with prepared sql statement: " + statement);
        return -1;
    }
}

// Two queries decide: the first makes sure that the table exists, the second that it has no rows.
// Every failure on the way gives false, so a manifest that can't be read blocks the folder just as
// a filled one does.
bool ProbeExistingManifest(const std::wstring& manifestPath) {
    const std::filesystem::path hostPath = platform::toHostPath(manifestPath);
    std::error_code error;
    // A missing file leaves `error` clear and gives true. When the lookup itself fails, exists()
    // also answers false but sets `error`, and the folder is refused.
    if (!std::filesystem::exists(hostPath, error)) return !error;

    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(hostPath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Takes ownership before the result is checked, because SQLite usually hands back a handle
    // even when opening fails, and that handle must be closed too. It is null only when SQLite
    // could not allocate one, hence the errstr fallback below.
    const std::unique_ptr<sqlite3, DatabaseCloser> database(raw);
    if (opened != SQLITE_OK) {
        InstallLog::Error(std::string("Can't open database: ") + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
        return false;
    }
    const int tables =
        CountQueryRows(database.get(), "SELECT name FROM sqlite_master WHERE type='table' AND name='InstallEntry';");
    InstallLog::Info("Number of tables named 'InstallEntry' returned by query: " + std::to_string(tables));
    // SQLite reads the file's content lazily, so a file that is no database can open without error
    // and fail only in the first query. That arrives here as -1, and a missing table as 0; both
    // are refused.
    if (tables != 1) return false;
    const int entries = CountQueryRows(database.get(), "SELECT * FROM InstallEntry;");
    InstallLog::Info("Number of rows in table 'InstallEntry' returned by query: " + std::to_string(entries));
    // Comparing with 0 also refuses the -1 of a failed count.
    return entries == 0;
}

}  // namespace graxen

using namespace graxen;

// The raw argument serves the emptiness and character checks, while the parsed path serves the
// form, length, manifest and drive checks. The text checks come first, so the disk is touched only
// for a path that has passed them.
ValidatorResult ValidateInstallDir(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateInstallDir", std::move(context), [](IValidatorContext& c) {
        const std::wstring installDir = Argument(c, L"InstallDir");
        const bool rootFinalized = StringUtil::IsTrue(Argument(c, L"IsRootDirFinalized"));
        InstallLog::Info(L" installDir = " + installDir);
        if (installDir.empty()) return Fail(L"#InstallDirEmptyError#");

        Poco::Path path;
        if (!path.tryParse(PocoWrapper::toNarrow(installDir), Poco::Path::PATH_WINDOWS)) {
            InstallLog::Error("Path is invalid: " + Poco::Path().toString(Poco::Path::PATH_WINDOWS));
            return Fail(L"#DirGenericError#");
        }

        InstallLog::Info("Checking to see if the path contains invalid character.");
        // Starts behind the drive letter and its colon, as the colon is itself forbidden: in
        // "C:\Apps" the first character tested is the backslash. A text of one or two characters
        // skips the loop and is left to the later checks.
        for (std::size_t at = 2; at < installDir.size(); ++at) {
            const wchar_t ch = installDir[at];
            if (std::wstring_view(kWindowsForbidden).find(ch) != std::wstring_view::npos) {
                InstallLog::Error(L"Invalid character found. The invalid character is: " + std::wstring(1, ch));
                return Fail(L"#DirInvalidCharWinError#");
            }
            if (!IsStrictlyAllowed(ch)) {
                InstallLog::Error(L"More strict character rules is applied. The invalid character is: " +
                                  std::wstring(1, ch));
                InstallLog::Error("Only those characters are allowed: a-z, A-Z, 0-9, _ - \\ ( ) . and space");
                return Fail(L"#DirInvalidCharWinError#");
            }
        }

        const std::string textForm = path.toString(Poco::Path::PATH_WINDOWS);
        if (!path.isAbsolute()) {
            InstallLog::Error("Path is valid but is not an absolute path: " + textForm);
            return Fail(L"#DirAbsolutePathError#");
        }
        InstallLog::Info("Path is in a valid form: " + textForm);
        InstallLog::Info("Checking to see if the path is longer than 150 chars.");
        // A text form of exactly 150 bytes still passes; 151 is refused.
        if (textForm.size() > kMaximumFolderLength) {
            InstallLog::Error("Installdir longer than 150 characters is not supported on windows.");
            return Fail(L"#DirInvalidTooLongWinError#");
        }

        InstallLog::Info("Checking to see if the install path has a manifest which isn't empty.");
        // The manifest's relative path is appended as it stands, so "C:\Installed\" gives
        // "C:\Installed\InstallData\Nembra.sqlite".
        const std::wstring manifestPath = PocoWrapper::toWide(textForm) + L"InstallData\\Nembra.sqlite";
        // A finalized root skips the probe altogether, so its manifest is not even opened; all
        // other checks still apply to it.
        if (!rootFinalized && !ProbeExistingManifest(manifestPath)) {
            InstallLog::Error(L"Non empty manifest found at: " + manifestPath);
            return Fail(L"#DirInvalidInstallverseError#");
        }

        InstallLog::Info("Checking to see if the path is on a fixed drive.");
        const std::string device = path.getDevice();
        // A path can be absolute and still name no drive, for example "\Apps", so this check is
        // needed after isAbsolute().
        if (device.empty()) {
            InstallLog::Error("Root path is empty, failed to get the device name of the path. ");
            return Fail(L"#DirGenericError#");
        }
        // The device comes without its colon, so "C" becomes "C:\", the root form handed to the
        // drive query.
        const std::wstring root = PocoWrapper::toWide(device) + L":\\";
        InstallLog::Info(L"Root path is: " + root);
        if (platform::driveType(root) != platform::DriveType::Fixed) {
            InstallLog::Error("Install Path is not on a fixed drive.");
            return Fail(L"#DirNetworkError#");
        }
        InstallLog::Info("Install Path is on a fixed drive.");
        return Pass();
    });
}
