// Fonts.cpp — Linux: the logon session's font resources as a table of the machine database,
// font files recognised by their signatures.
#include <platform/Fonts.h>

#include <platform/HostPath.h>
#include <platform/MachineFacts.h>
#include <platform/RegularFile.h>
#include <platform/Utf8.h>

#include "MachineDatabase.h"
#include "MachineText.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform::fonts {

namespace {

using detail::MachineSession;
using detail::Statement;

// Recognises font files by their first bytes and keeps a counted list of the fonts added in the
// current logon session. Adding a font checks its header, then inserts a row or raises the count
// of the existing one; removing lowers the count and deletes the row at the last reference. Rows
// are found by the session name, made of user and boot id, together with a folded path, so both
// operations must build these the same way. The table has to be set up before the other database
// functions run.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

/// The key a path is stored under: either separator, any letter case.
std::string foldedPath(std::wstring_view path) {
    // Only separators and case are evened out: "c:/fonts/a.ttf" and "C:\Fonts\A.TTF" share a key,
    // but a path holding ".." keeps it and gets a key of its own.
    std::wstring text(path);
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    return toUtf8(detail::upperCased(text));
}

// The kernel makes a new boot id at each start, so rows of an earlier boot no longer match. When
// it cannot be read, the fixed text "boot" stands in and that separation is lost.
std::string readBootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id.empty() ? std::string("boot") : id;
}

}  // namespace

std::wstring logonSession() {
    // Read once per process; the id cannot change while the system is up.
    static const std::string boot = readBootId();
    return userName() + L"@" + fromUtf8(boot);
}

std::uint32_t readFontKind(std::wstring_view path, FontKind& kind, int& fontCount) {
    if (path.empty()) return kErrorInvalidParameter;
    // Only the header is read: the tag, and for a collection its font count, which must fit
    // the file with one offset per font.
    OpenRegularFile file;
    if (const std::uint32_t error = file.open(toHostPath(path)); error != kErrorSuccess) return error;
    std::error_code sizeError;
    const std::uintmax_t fileSize = std::filesystem::file_size(file.stablePath(), sizeError);
    std::string bytes(12, '\0');
    std::ifstream in(file.stablePath(), std::ios::binary);
    // A file shorter than 12 bytes fails here, so the reads at offsets 0 and 8 below stay inside
    // the buffer and fileSize - 12 does not wrap for a file of unchanged size.
    if (sizeError || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return kErrorInvalidData;
    const std::uint32_t tag = bigEndian32(bytes, 0);
    if (tag == 0x00010000u || tag == 0x74727565u /* "true" */) {
        kind = FontKind::TrueType;
        fontCount = 1;
        return kErrorSuccess;
    }
    if (tag == 0x4F54544Fu /* "OTTO" */) {
        kind = FontKind::OpenType;
        fontCount = 1;
        return kErrorSuccess;
    }
    if (tag == 0x74746366u /* "ttcf" */) {
        // Collection header: tag, version, number of fonts, then one offset per font.
        const std::uint32_t count = bigEndian32(bytes, 8);
        // Dividing the size avoids overflow from multiplying the count: a 20-byte file has room
        // for (20 - 12) / 4 = 2 offsets, so a count of 3 is refused.
        if (count == 0 || count > (fileSize - 12) / 4) return kErrorInvalidData;
        kind = FontKind::Collection;
        fontCount = static_cast<int>(count);
        return kErrorSuccess;
    }
    return kErrorInvalidData;
}

std::uint32_t addFontResource(std::wstring_view path, int& fontsAdded) {
    FontKind kind{};
    int count = 0;
    if (const std::uint32_t error = readFontKind(path, kind, count); error != kErrorSuccess) return error;
    const std::uint32_t result = detail::runWrite([&](MachineSession& session) {
        // A repeated add keeps the path spelling of the first one and raises only refs. The
        // conflict target relies on the table's primary key.
        Statement add(session,
                      "INSERT INTO session_fonts(session, folded, path, refs) VALUES (?1, ?2, ?3, 1) "
                      "ON CONFLICT(session, folded) DO UPDATE SET refs = refs + 1");
        add.bind(1, toUtf8(logonSession())).bind(2, foldedPath(path)).bind(3, toUtf8(path));
        add.step();
    });
    // Left untouched on failure. For a collection this is its number of fonts, while refs grows by
    // one per call.
    if (result == kErrorSuccess) fontsAdded = count;
    return result;
}

std::uint32_t removeFontResource(std::wstring_view path) {
    if (path.empty()) return kErrorInvalidParameter;
    return detail::runWrite([&](MachineSession& session) -> std::uint32_t {
        const std::string sessionId = toUtf8(logonSession());
        const std::string key = foldedPath(path);
        Statement find(session, "SELECT refs FROM session_fonts WHERE session = ?1 AND folded = ?2");
        find.bind(1, sessionId).bind(2, key);
        if (!find.step()) return kErrorFileNotFound;
        const std::int64_t refs = find.columnInt(0);
        // With refs at 2 the row stays with 1; the next removal deletes it, and one more finds no
        // row.
        if (refs > 1) {
            Statement drop(session, "UPDATE session_fonts SET refs = refs - 1 WHERE session = ?1 AND folded = ?2");
            drop.bind(1, sessionId).bind(2, key);
            drop.step();
        } else {
            Statement drop(session, "DELETE FROM session_fonts WHERE session = ?1 AND folded = ?2");
            drop.bind(1, sessionId).bind(2, key);
            drop.step();
        }
        return kErrorSuccess;
    });
}

std::uint32_t sessionFonts(std::vector<std::wstring>& paths) {
    try {
        MachineSession session(false);
        Statement query(session, "SELECT path FROM session_fonts WHERE session = ?1 ORDER BY rowid");
        query.bind(1, toUtf8(logonSession()));
        std::vector<std::wstring> found;
        while (query.step()) found.push_back(fromUtf8(query.columnText(0)));
        // Assigned after the whole query has succeeded, so a failure leaves the caller's list as
        // it was.
        paths = std::move(found);
        return kErrorSuccess;
    } catch (const detail::DatabaseError&) {
        return registry::kErrorRegistryIoFailed;
    } catch (const std::bad_alloc&) {
        return registry::kErrorRegistryIoFailed;
    }
}

}  // namespace platform::fonts

namespace platform::detail {

void setUpFontTables(MachineSession& session) {
    session.execute(
        "CREATE TABLE IF NOT EXISTS session_fonts(session TEXT NOT NULL, folded TEXT NOT NULL, path TEXT NOT NULL, "
        "refs INTEGER NOT NULL, PRIMARY KEY(session, folded));");
}

}  // namespace platform::detail
