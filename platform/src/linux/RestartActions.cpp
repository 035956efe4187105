// RestartActions.cpp — Linux: deletes delayed until restart as a table of the machine
// database, long path names from the drive's own spelling, and owner-only folders by mkdir.
#include <platform/HostPath.h>
#include <platform/Registry.h>
#include <platform/RestartActions.h>
#include <platform/Utf8.h>

#include "MachineDatabase.h"

#include <cerrno>
#include <filesystem>
#include <new>

#include <sys/stat.h>

namespace platform {

namespace {

using detail::DatabaseError;
using detail::MachineSession;
using detail::Statement;

// Appends one text row with a fixed insert statement.
std::uint32_t insertText(const char* sql, std::wstring_view text) {
    try {
        MachineSession session(true);
        Statement insert(session, sql);
        // The text is bound as a parameter, so quotes in a path stay plain data.
        insert.bind(1, toUtf8(text));
        insert.step();
        session.commit();
        return kErrorSuccess;
    } catch (const DatabaseError& e) {
        // A database that cannot be written reads as denied access; other database errors, and
        // exhausted memory, become the registry I/O error, so none of these exceptions reaches the
        // caller.
        return e.code == SQLITE_READONLY ? kErrorAccessDenied : registry::kErrorRegistryIoFailed;
    } catch (const std::bad_alloc&) {
        return registry::kErrorRegistryIoFailed;
    }
}

// The first column of a fixed query, in its order.
std::uint32_t selectTexts(const char* sql, std::vector<std::wstring>& texts) {
    try {
        MachineSession session(false);
        Statement query(session, sql);
        // Rows gather here first, so `texts` keeps its old content when the query fails halfway.
        std::vector<std::wstring> found;
        while (query.step()) found.push_back(fromUtf8(query.columnText(0)));
        texts = std::move(found);
        return kErrorSuccess;
    } catch (const DatabaseError&) {
        return registry::kErrorRegistryIoFailed;
    } catch (const std::bad_alloc&) {
        return registry::kErrorRegistryIoFailed;
    }
}

}  // namespace

// Only records the path; nothing is deleted here. The table has no uniqueness rule, so a path
// recorded twice is listed twice.
std::uint32_t recordDeleteAtRestart(std::wstring_view path) {
    if (path.empty()) return kErrorInvalidParameter;
    return insertText("INSERT INTO restart_deletes(path) VALUES (?1)", path);
}

// Ids grow with each insert, so the paths come back in the order they were recorded.
std::uint32_t pendingDeletesAtRestart(std::vector<std::wstring>& paths) {
    return selectTexts("SELECT path FROM restart_deletes ORDER BY id", paths);
}

// An empty `requestedBy` is accepted here, unlike an empty path in recordDeleteAtRestart.
std::uint32_t recordRestartRequest(std::wstring_view requestedBy) {
    return insertText("INSERT INTO restart_requests(requested_by) VALUES (?1)", requestedBy);
}

std::uint32_t pendingRestartRequests(std::vector<std::wstring>& requestedBy) {
    return selectTexts("SELECT requested_by FROM restart_requests ORDER BY id", requestedBy);
}

std::uint32_t longPathName(std::wstring_view path, std::wstring& longPath) {
    if (path.empty()) return kErrorInvalidParameter;
    std::filesystem::file_status found;
    const std::filesystem::path host = toHostPath(path, found);
    // When the conversion left the status unset, the name is looked up here without following a
    // link, so a link whose target is gone still counts as found.
    if (found.type() == std::filesystem::file_type::none) {
        std::error_code ignored;
        found = std::filesystem::symlink_status(host, ignored);
    }
    if (found.type() == std::filesystem::file_type::none || found.type() == std::filesystem::file_type::not_found) {
        // A name that is not found is no error: the caller gets its own spelling back with
        // success.
        longPath = std::wstring(path);
        return kErrorSuccess;
    }
    std::wstring spelled = toWindowsPath(host);
    // Keep the caller's trailing separator: "C:\a\" names a folder as "C:\a" does.
    const bool trailing = path.back() == L'\\' || path.back() == L'/';
    // A result that already ends in a separator gets no second one, and a trailing "/" of the
    // caller comes back as "\".
    if (trailing && !spelled.empty() && spelled.back() != L'\\') spelled += L'\\';
    longPath = std::move(spelled);
    return kErrorSuccess;
}

std::uint32_t createPrivateFolder(std::wstring_view path) {
    if (path.empty()) return kErrorInvalidParameter;
    const std::filesystem::path host = toHostPath(path);
    // The mode is given in the call that creates the folder, so it never exists with wider rights;
    // the umask can only narrow them. A folder that is already there is reported as an error, not
    // taken over.
    if (::mkdir(host.c_str(), 0700) == 0) return kErrorSuccess;
    switch (errno) {
        case EEXIST: return kErrorAlreadyExists;
        case ENOENT:
        case ENOTDIR: return kErrorPathNotFound;
        default: return kErrorAccessDenied;
    }
}

}  // namespace platform

namespace platform::detail {

// May run on a database that already has the tables: existing tables and their rows stay as they
// are. AUTOINCREMENT keeps an id from being used again after its row is removed, which the listing
// order relies on.
void setUpRestartActionTables(MachineSession& session) {
    session.execute("CREATE TABLE IF NOT EXISTS restart_deletes(id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);");
    session.execute(
        "CREATE TABLE IF NOT EXISTS restart_requests(id INTEGER PRIMARY KEY AUTOINCREMENT, requested_by TEXT NOT NULL);");
}

}  // namespace platform::detail
