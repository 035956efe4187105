// Metabase.cpp — Linux: the metabase stand-in over the machine database (every SQL text fixed,
// names and data bound as parameters).
//
// Tables: metabase_keys(id, parent, name, folded) with the master root as id 1 (parent 0);
// metabase_data(key, identifier, attributes, user_type, data_type, data) with the UTF-16 bytes
// as the interface passes them; metabase_busy(call, folded, remaining) for injected busy
// answers; metabase_saves(count). Open handles live in this process only (a map below).
#include <platform/Metabase.h>
#include <platform/Registry.h>
#include <platform/Utf8.h>

#include "MachineDatabase.h"
#include "MachineText.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace platform::metabase {
namespace {

using detail::DatabaseError;
using detail::MachineSession;
using detail::Statement;

// The id that setUpMetabaseTables gives the master root. The root's own parent is 0, an id that
// stands for "no key", so a walk up the parents ends there.
constexpr std::int64_t kRootKey = 1;
// createAdminBase refuses to make an object while this registry key cannot be opened.
constexpr const wchar_t* kWebServerKey = L"SYSTEM\\CurrentControlSet\\Services\\W3SVC";

// ---------------------------------------------------------------------------------------------
// Paths

std::vector<std::wstring> componentsOf(std::wstring_view path) {
    // Empty components are dropped: "/LM//W3SVC/" gives LM and W3SVC, while "" and "/" give an
    // empty list, which the callers take as the starting key itself.
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find(L'/', start);
        const std::size_t end = slash == std::wstring_view::npos ? path.size() : slash;
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        if (slash == std::wstring_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

/// The folded full path of a key ("/LM/W3SVC"), for the busy checks.
std::wstring foldedJoin(const std::wstring& base, const std::vector<std::wstring>& parts) {
    // The base is empty for the master root, so the paths below it begin with a slash. The text
    // must be built the same way for open handles and for injected busy answers, since both are
    // compared as plain strings.
    std::wstring path = base;
    for (const auto& part : parts) path += L"/" + detail::upperCased(part);
    return path;
}

/// One folded path lies inside the other (or they are the same).
bool overlaps(const std::wstring& a, const std::wstring& b) {
    const std::wstring& shorter = a.size() <= b.size() ? a : b;
    const std::wstring& longer = a.size() <= b.size() ? b : a;
    if (longer.compare(0, shorter.size(), shorter) != 0) return false;
    // A shared prefix counts only when it ends at a component: "/LM/W3SVC/1" overlaps
    // "/LM/W3SVC/1/ROOT" but not "/LM/W3SVC/10". The empty path of the root overlaps every path,
    // because those start with a slash.
    return longer.size() == shorter.size() || longer[shorter.size()] == L'/';
}

bool endsWithNul(const std::uint8_t* data, std::uint32_t length, std::uint32_t nuls) {
    // The length is in bytes and nuls in 16-bit units, so two terminators need four zero bytes at
    // the end. An odd length cannot be UTF-16 text.
    if (length % 2 != 0 || length < 2 * nuls) return false;
    for (std::uint32_t i = length - 2 * nuls; i < length; ++i)
        if (data[i] != 0) return false;
    return true;
}

/// Whether the data fits its type.
bool validData(std::uint32_t type, const std::uint8_t* data, std::uint32_t length) {
    // This comes first because the text checks below read through the pointer. Empty binary data
    // may come with a null pointer.
    if (length > 0 && data == nullptr) return false;
    switch (type) {
        case DWordData: return length == 4;
        case StringData:
        case ExpandStringData: return endsWithNul(data, length, 1);
        case MultiStringData: return endsWithNul(data, length, 2);
        case BinaryData: return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Keys and data in the database

std::int64_t childKey(MachineSession& session, std::int64_t parent, const std::wstring& name) {
    // Matching on the folded name makes look-ups ignore letter case, and the table's
    // UNIQUE(parent, folded) leaves at most one row to find.
    Statement q(session, "SELECT id FROM metabase_keys WHERE parent = ?1 AND folded = ?2");
    q.bind(1, parent).bind(2, toUtf8(detail::upperCased(name)));
    return q.step() ? q.columnInt(0) : 0;
}

/// The key below `start` at the path's components; 0 when one is missing.
std::int64_t findKey(MachineSession& session, std::int64_t start, const std::vector<std::wstring>& parts) {
    // With no components the start key is returned without a look-up, so this alone does not prove
    // that the key still exists; resolveBelow adds that check for keys that come from handles.
    std::int64_t key = start;
    for (const auto& part : parts) {
        key = childKey(session, key, part);
        if (key == 0) return 0;
    }
    return key;
}

// A handle keeps only the key's id, and the key may be deleted while the handle is open, so each
// call through a handle has to ask again.
bool keyAlive(MachineSession& session, std::int64_t key) {
    Statement q(session, "SELECT 1 FROM metabase_keys WHERE id = ?1");
    q.bind(1, key);
    return q.step();
}

/// The key at the path below a handle's key; 0 when either is gone.
std::int64_t resolveBelow(MachineSession& session, std::int64_t base, const std::vector<std::wstring>& parts) {
    return keyAlive(session, base) ? findKey(session, base, parts) : 0;
}

// The answer is 0 both for the master root and for a key that is gone, and either ends the upward
// search in GetData.
std::int64_t parentOf(MachineSession& session, std::int64_t key) {
    Statement q(session, "SELECT parent FROM metabase_keys WHERE id = ?1");
    q.bind(1, key);
    return q.step() ? q.columnInt(0) : 0;
}

/// Creates the missing keys of the path below `start`; answers the last key and whether any
/// key was made.
std::int64_t makeKeys(MachineSession& session, std::int64_t start, const std::vector<std::wstring>& parts, bool& made) {
    // Must run inside a write session. From the first missing component on, each further one is
    // inserted below the key just made. With no components it returns the start key and made stays
    // false.
    std::int64_t key = start;
    made = false;
    for (const auto& part : parts) {
        const std::int64_t next = childKey(session, key, part);
        if (next != 0) {
            key = next;
            continue;
        }
        Statement add(session, "INSERT INTO metabase_keys(parent, name, folded) VALUES (?1, ?2, ?3)");
        // The name keeps the caller's letter case for EnumKeys to show, while the folded form is
        // the one that look-ups and the uniqueness rule use.
        add.bind(1, key).bind(2, toUtf8(part)).bind(3, toUtf8(detail::upperCased(part)));
        add.step();
        // The id column is the table's INTEGER PRIMARY KEY, so SQLite's last row id is the new
        // key's id and becomes the parent of the next component. It must be read before another
        // insert on this connection.
        key = sqlite3_last_insert_rowid(session.db());
        made = true;
    }
    return key;
}

// Holds its own copy of the data, so it stays valid after the statement moves on or closes, unlike
// a MetadataRecord, which points into memory held elsewhere.
struct StoredRecord {
    std::uint32_t identifier = 0;
    std::uint32_t attributes = 0;
    std::uint32_t userType = 0;
    std::uint32_t dataType = 0;
    std::string data;
};

/// A record from the row's columns "attributes, user_type, data_type, data", from `first` on.
StoredRecord storedRecord(const Statement& row, std::uint32_t identifier, int first) {
    // The offset lets two queries share this: readRecord selects these columns from 0, EnumData
    // has the identifier in column 0 and starts at 1.
    StoredRecord out;
    out.identifier = identifier;
    out.attributes = static_cast<std::uint32_t>(row.columnInt(first));
    out.userType = static_cast<std::uint32_t>(row.columnInt(first + 1));
    out.dataType = static_cast<std::uint32_t>(row.columnInt(first + 2));
    out.data = row.columnBlob(first + 3);
    return out;
}

bool readRecord(MachineSession& session, std::int64_t key, std::uint32_t identifier, StoredRecord& out) {
    Statement q(session,
                "SELECT attributes, user_type, data_type, data FROM metabase_data WHERE key = ?1 AND identifier = ?2");
    q.bind(1, key).bind(2, static_cast<std::int64_t>(identifier));
    if (!q.step()) return false;
    out = storedRecord(q, identifier, 0);
    return true;
}

void writeRecord(MachineSession& session, std::int64_t key, const MetadataRecord& record) {
    // The primary key is (key, identifier), so writing an existing identifier replaces the whole
    // record, its type included, instead of adding a second one.
    Statement w(session,
                "INSERT INTO metabase_data(key, identifier, attributes, user_type, data_type, data) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(key, identifier) DO UPDATE SET "
                "attributes = excluded.attributes, user_type = excluded.user_type, "
                "data_type = excluded.data_type, data = excluded.data");
    // The inherited flag describes one answer, not the record: deliver sets it when a value came
    // from a parent. It is masked out here so that a record read through inheritance and written
    // back does not claim to be inherited at its own key.
    w.bind(1, key)
        .bind(2, static_cast<std::int64_t>(record.identifier))
        .bind(3, static_cast<std::int64_t>(record.attributes & ~kAttributeIsInherited))
        .bind(4, static_cast<std::int64_t>(record.userType))
        .bind(5, static_cast<std::int64_t>(record.dataType))
        .bindBlob(6, record.data, record.dataLength);
    w.step();
}

/// Hands a stored record to the caller's buffer, or the size it needs.
HResult deliver(const StoredRecord& stored, MetadataRecord& record, std::uint32_t& requiredLength, bool inherited) {
    // The descriptive fields are filled in before the size is checked, so a caller whose buffer is
    // too small still learns the type and attributes.
    const auto size = static_cast<std::uint32_t>(stored.data.size());
    record.identifier = stored.identifier;
    record.attributes = stored.attributes | (inherited ? kAttributeIsInherited : 0);
    record.userType = stored.userType;
    record.dataType = stored.dataType;
    // On entry dataLength is the buffer's capacity. With 10 bytes stored and a capacity of 4,
    // requiredLength becomes 10, dataLength stays 4 and nothing is copied. On success dataLength
    // becomes the size copied and requiredLength is left alone.
    if (record.dataLength < size || (size > 0 && record.data == nullptr)) {
        requiredLength = size;
        return kInsufficientBuffer;
    }
    if (size > 0) std::memcpy(record.data, stored.data.data(), size);
    record.dataLength = size;
    return kOk;
}

/// Deletes a key with its data and every key below it. The keys are gathered level by level
/// through the parent index (a leaf costs one look-up), with no temporary tables.
void deleteSubtree(MachineSession& session, std::int64_t key) {
    std::vector<std::int64_t> keys{key};
    // The list grows while it is walked, hence the index: push_back may move the elements and
    // would invalidate an iterator. In the tables as first set up, key 3 gives {3}, then {3, 4},
    // then {3, 4, 5}.
    for (std::size_t next = 0; next < keys.size(); ++next) {
        Statement children(session, "SELECT id FROM metabase_keys WHERE parent = ?1");
        children.bind(1, keys[next]);
        while (children.step()) keys.push_back(children.columnInt(0));
    }
    for (const std::int64_t each : keys) {
        // The tables declare no foreign key, so the data rows have to be removed explicitly or
        // they would stay behind without a key.
        Statement data(session, "DELETE FROM metabase_data WHERE key = ?1");
        data.bind(1, each);
        data.step();
        Statement row(session, "DELETE FROM metabase_keys WHERE id = ?1");
        row.bind(1, each);
        row.step();
    }
}

/// Takes one injected busy answer when one is due.
bool takeBusyAnswer(BusyCall call, const std::wstring& folded) {
    const auto callNumber = static_cast<std::int64_t>(call);
    const std::string key = toUtf8(folded);
    {
        // A read-only look comes first so that the usual case, with nothing injected, costs no
        // write. The block ends this session before the write below begins.
        MachineSession read(false);
        Statement q(read, "SELECT remaining FROM metabase_busy WHERE call = ?1 AND folded = ?2");
        q.bind(1, callNumber).bind(2, key);
        if (!q.step() || q.columnInt(0) <= 0) return false;
    }
    bool taken = false;
    const std::uint32_t result = detail::runWrite([&](MachineSession& session) {
        // Another process may have used up the last answer since the look above, so the update
        // repeats the condition and the count of changed rows decides who got it.
        Statement u(session,
                    "UPDATE metabase_busy SET remaining = remaining - 1 WHERE call = ?1 AND folded = ?2 AND remaining > 0");
        u.bind(1, callNumber).bind(2, key);
        u.step();
        taken = sqlite3_changes(session.db()) > 0;
    });
    // A write that reports failure counts as no busy answer, and the caller goes on as usual.
    return result == 0 && taken;
}

// Turns database errors and lack of memory into result codes, so that those exceptions do not
// reach the interface's callers. Work must return an HResult; other exceptions pass through.
template <typename Work>
HResult guarded(Work&& work) {
    try {
        return work();
    } catch (const DatabaseError& e) {
        return e.code == SQLITE_READONLY ? kAccessDenied : kIoFailed;
    } catch (const std::bad_alloc&) {
        return kIoFailed;
    }
}

// ---------------------------------------------------------------------------------------------
// The object

struct OpenHandle {
    // The id is fixed when the handle is opened, so later calls start from it and do not walk the
    // full path again.
    std::int64_t key = 0;
    std::wstring folded;  // full path, upper-cased: "/LM/W3SVC"
    std::uint32_t permissions = 0;
};

// The process's open handles: every Admin Base Object of the process shares them, as the
// metabase's handles are the server's, not one object's.
struct HandleTable {
    // Guards both the map and the counter. It is not recursive, so lookUp, which locks it too,
    // must not be called while it is held.
    std::mutex mutex;
    std::map<std::uint32_t, OpenHandle> open;
    // Counts up and does not take numbers back from CloseKey, so a closed handle's number is
    // reported as invalid instead of soon meaning another key.
    std::uint32_t next = 1;
};

// The table is built on first use, and the language makes that initialisation happen once even
// when several threads arrive together.
HandleTable& handles() {
    static HandleTable table;
    return table;
}

// Has no fields of its own: the handles are in the shared table and the keys in the database. Most
// methods check the handle with lookUp, split the path and then work in one session, guarded for
// reads and write for changes.
class AdminBaseObject final : public AdminBase {
public:
    // Checks run from the request itself to the handle, the key, conflicting handles and last the
    // injected answers. The unnamed number is ignored, so a busy path is answered at once and not
    // waited for.
    HResult OpenKey(std::uint32_t handle, std::wstring_view path, std::uint32_t permissions, std::uint32_t,
                    std::uint32_t& openedHandle) override {
        if ((permissions & (kPermissionRead | kPermissionWrite)) == 0) return kInvalidParameter;
        OpenHandle base;
        // No permission is asked of the base handle: one opened for reading, or the master root,
        // can be the start for opening a key for writing.
        if (const HResult h = lookUp(handle, 0, base); h != kOk) return h;
        const auto parts = componentsOf(path);
        const std::wstring folded = foldedJoin(base.folded, parts);
        std::int64_t key = 0;
        // The key is looked up before any busy check, so a missing path is reported as not found
        // even where an open handle would conflict.
        const HResult found = guarded([&] {
            MachineSession session(false);
            if (!keyAlive(session, base.key)) return kPathNotFound;
            key = findKey(session, base.key, parts);
            return key == 0 ? kPathNotFound : kOk;
        });
        if (found != kOk) return found;
        // Held from here until the new handle is stored. Otherwise two threads could both find the
        // path free and both open it for writing.
        std::lock_guard lock(handles().mutex);
        // Readers may share a path, but a writer excludes every other handle on the same key,
        // above it or below it. A read handle on "/LM/W3SVC" therefore blocks a write open of
        // "/LM/W3SVC/1". The base handle counts as well, if it is in the table; the master root is
        // not.
        for (const auto& [number, entry] : handles().open)
            if (((entry.permissions | permissions) & kPermissionWrite) != 0 && overlaps(entry.folded, folded)) return kPathBusy;
        bool busy = false;
        // Asked only after the real conflicts, so an injected answer is used up just where the
        // open would otherwise have succeeded.
        if (const HResult h = guarded([&] {
                busy = takeBusyAnswer(BusyCall::OpenKey, folded);
                return kOk;
            });
            h != kOk)
            return h;
        if (busy) return kPathBusy;
        // The caller's handle is written on success only; every earlier return leaves it as it
        // was.
        openedHandle = handles().next++;
        handles().open[openedHandle] = OpenHandle{key, folded, permissions};
        return kOk;
    }

    HResult CloseKey(std::uint32_t handle) override {
        std::lock_guard lock(handles().mutex);
        // Erasing tells in one step whether the handle was there. The master root has no entry in
        // the table, so closing it gives kInvalidHandle.
        return handles().open.erase(handle) == 1 ? kOk : kInvalidHandle;
    }

    HResult AddKey(std::uint32_t handle, std::wstring_view path) override {
        OpenHandle base;
        if (const HResult h = lookUp(handle, kPermissionWrite, base); h != kOk) return h;
        const auto parts = componentsOf(path);
        // An empty path would name the handle's own key, so there is nothing to add.
        if (parts.empty()) return kInvalidParameter;
        return write([&](MachineSession& session) {
            if (!keyAlive(session, base.key)) return kPathNotFound;
            bool made = false;
            makeKeys(session, base.key, parts, made);
            // One new key is enough for success: adding "A/B" where A exists makes B and answers
            // kOk. kAlreadyExists means the whole path was there and nothing was inserted.
            return made ? kOk : kAlreadyExists;
        });
    }

    HResult DeleteKey(std::uint32_t handle, std::wstring_view path) override {
        OpenHandle base;
        if (const HResult h = lookUp(handle, kPermissionWrite, base); h != kOk) return h;
        const auto parts = componentsOf(path);
        // A handle's own key cannot be deleted through that handle; the caller has to name it from
        // a handle further up.
        if (parts.empty()) return kInvalidParameter;
        return write([&](MachineSession& session) {
            const std::int64_t key = findKey(session, base.key, parts);
            if (key == 0 || !keyAlive(session, base.key)) return kPathNotFound;
            deleteSubtree(session, key);
            return kOk;
        });
    }

    HResult SetData(std::uint32_t handle, std::wstring_view path, const MetadataRecord& record) override {
        OpenHandle base;
        if (const HResult h = lookUp(handle, kPermissionWrite, base); h != kOk) return h;
        // Checked before the database is opened, so a record that does not fit its type costs no
        // write session.
        if (!validData(record.dataType, record.data, record.dataLength)) return kInvalidParameter;
        const auto parts = componentsOf(path);
        return write([&](MachineSession& session) {
            // An empty path means the handle's own key. A missing key is an error here and is not
            // created, unlike in writeValue.
            const std::int64_t key = resolveBelow(session, base.key, parts);
            if (key == 0) return kPathNotFound;
            writeRecord(session, key, record);
            return kOk;
        });
    }

    HResult GetData(std::uint32_t handle, std::wstring_view path, MetadataRecord& record,
                    std::uint32_t& requiredLength) override {
        OpenHandle base;
        if (const HResult h = lookUp(handle, kPermissionRead, base); h != kOk) return h;
        const auto parts = componentsOf(path);
        return guarded([&] {
            MachineSession session(false);
            std::int64_t key = resolveBelow(session, base.key, parts);
            if (key == 0) return kPathNotFound;
            const bool inherit = (record.attributes & kAttributeInherit) != 0;
            // The key's own record is tried first and then, if the caller asked for inheritance,
            // each parent in turn until the id is 0. From key 5 of the initial tables the order is
            // 5, 4, 3, 2, 1. The continue statements still run the step that moves up and clears
            // own.
            for (bool own = true; key != 0; own = false, key = inherit ? parentOf(session, key) : 0) {
                StoredRecord stored;
                if (!readRecord(session, key, record.identifier, stored)) continue;
                // A parent's record is passed down only when it is itself marked as inheritable;
                // otherwise the search goes on above it.
                if (!own && (stored.attributes & kAttributeInherit) == 0) continue;
                // The nearest eligible record decides. If its type is not the one asked for, the
                // search ends here, even if a higher key has a record of that type.
                if (record.dataType != AllData && stored.dataType != record.dataType) return kDataNotFound;
                return deliver(stored, record, requiredLength, !own);
            }
            return kDataNotFound;
        });
    }

    HResult DeleteData(std::uint32_t handle, std::wstring_view path, std::uint32_t identifier,
                       std::uint32_t dataType) override {
        OpenHandle base;
        if (const HResult h = lookUp(handle, kPermissionWrite, base); h != kOk) return h;
        const auto parts = componentsOf(path);
        return write([&](MachineSession& session) {
            const std::int64_t key = resolveBelow(session, base.key, parts);
            if (key == 0) return kPathNotFound;
            // A data type of 0 matches a record of any type. Only the key's own record is
            // considered, so a value seen through inheritance gives kDataNotFound.
            Statement d(session,
                        "DELETE FROM metabase_data WHERE key = ?1 AND identifier = ?2 AND (?3 = 0 OR data_type = ?3)");
            d.bind(1, key).bind(2, static_cast<std::int64_t>(identifier)).bind(3, static_cast<std::int64_t>(dataType));
            d.step();
            return sqlite3_changes(session.db()) > 0 ? kOk : kDataNotFound;
        });
    }

    HResult EnumData(std::uint32_t handle, std::wstring_view path, MetadataRecord& record, std::uint32_t index,
                     std::uint32_t& requiredLength) override {
        OpenHandle base;
        if (const HResult h = lookUp(handle, kPermissionRead, base); h != kOk) return h;
        const auto parts = componentsOf(path);
        return guarded([&] {
            MachineSession session(false);
            const std::int64_t key = resolveBelow(session, base.key, parts);
            if (key == 0) return kPathNotFound;
            // No position is kept between calls: the index counts rows in identifier order each
            // time. A caller that deletes record 0 finds the following one at index 0 again.
            // Inherited records are not listed.
            Statement q(session,
                        "SELECT identifier, attributes, user_type, data_type, data FROM metabase_data WHERE key = ?1 "
                        "ORDER BY identifier LIMIT 1 OFFSET ?2");
            q.bind(1, key).bind(2, static_cast<std::int64_t>(index));
            if (!q.step()) return kNoMoreItems;
            return deliver(storedRecord(q, static_cast<std::uint32_t>(q.columnInt(0)), 1), record, requiredLength, false);
        });
    }

    HResult EnumKeys(std::uint32_t handle, std::wstring_view path, wchar_t* name, std::uint32_t capacity,
                     std::uint32_t index) override {
        OpenHandle base;
        if (const HResult h = lookUp(handle, kPermissionRead, base); h != kOk) return h;
        if (name == nullptr) return kInvalidParameter;
        const auto parts = componentsOf(path);
        return guarded([&] {
            MachineSession session(false);
            const std::int64_t key = resolveBelow(session, base.key, parts);
            if (key == 0) return kPathNotFound;
            // Sorting by the folded name gives an order that does not depend on how the names were
            // typed. As in EnumData, adding or deleting keys between calls shifts the indexes.
            Statement q(session, "SELECT name FROM metabase_keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
            q.bind(1, key).bind(2, static_cast<std::int64_t>(index));
            if (!q.step()) return kNoMoreItems;
            const std::wstring found = fromUtf8(q.columnText(0));
            // The capacity is in characters and includes the terminator, so "W3SVC" needs 6. The
            // needed size is not passed back.
            if (found.size() + 1 > capacity) return kInsufficientBuffer;
            std::copy(found.begin(), found.end(), name);
            name[found.size()] = L'\0';
            return kOk;
        });
    }

    HResult SaveData() override {
        {
            // One write handle anywhere in the process blocks a save, whichever object opened it.
            // The lock is released before the database work.
            std::lock_guard lock(handles().mutex);
            for (const auto& [number, entry] : handles().open)
                if ((entry.permissions & kPermissionWrite) != 0) return kPathBusy;
        }
        return guarded([&] {
            // Saves have no path, so the empty text is the key that injectBusyAnswers stores for
            // them too.
            if (takeBusyAnswer(BusyCall::SaveData, std::wstring())) return kPathBusy;
            // Each change goes to the database when it is made, so a save has nothing to copy and
            // only raises the counter that saveCount reads.
            return write([](MachineSession& session) {
                session.execute("UPDATE metabase_saves SET count = count + 1");
                return kOk;
            });
        });
    }

private:
    /// The handle's entry, checked for the permission the call needs (0: none).
    static HResult lookUp(std::uint32_t handle, std::uint32_t needed, OpenHandle& out) {
        // The master root is handled apart because it is not in the table. It grants reading only,
        // so changes need a handle from OpenKey with write permission.
        if (handle == kMasterRootHandle) {
            if ((needed & kPermissionWrite) != 0) return kAccessDenied;
            out = OpenHandle{kRootKey, std::wstring(), kPermissionRead};
            return kOk;
        }
        std::lock_guard lock(handles().mutex);
        const auto found = handles().open.find(handle);
        if (found == handles().open.end()) return kInvalidHandle;
        // All the needed bits must be present; with 0 needed, any open handle passes.
        if ((found->second.permissions & needed) != needed) return kAccessDenied;
        // The entry is copied out under the lock, so the caller can go on without it even if
        // another thread closes the handle.
        out = found->second;
        return kOk;
    }

    template <typename Work>
    static HResult write(Work&& work) {
        // The work's exact answer travels through this variable, since runWrite passes on only a
        // plain number. Anything but kOk is returned to it as 1.
        HResult answer = kOk;
        const std::uint32_t result = detail::runWrite([&](MachineSession& session) -> std::uint32_t {
            answer = work(session);
            return answer == kOk ? 0 : 1;
        });
        // The work's own answer goes first, as a result of 1 would say less. Only when the work
        // was content does a failure of the write itself show.
        if (answer != kOk) return answer;
        if (result == kErrorAccessDenied) return kAccessDenied;
        return result == 0 ? kOk : kIoFailed;
    }
};

}  // namespace

// Appends the text as little-endian UTF-16 with a closing NUL. wchar_t is 32 bits wide on Linux,
// so a character above 0xFFFF has to be split into two units.
void appendText(std::vector<std::uint8_t>& bytes, std::wstring_view text) {
    auto unit = [&](std::uint32_t u) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (const wchar_t c : text) {
        const auto cp = static_cast<std::uint32_t>(c);
        if (cp >= 0x10000) {
            // For U+1F600 the rest after subtracting 0x10000 is 0xF600: its high part 0x3D gives
            // 0xD83D and its low ten bits 0x200 give 0xDE00, stored as 3D D8 00 DE.
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    unit(0);
}

// The reverse of appendText. Without many it returns exactly one text, up to the first NUL or the
// end; with many, each NUL closes a text and an empty text closes the list.
std::vector<std::wstring> textsOf(const std::vector<std::uint8_t>& bytes, bool many) {
    std::vector<std::wstring> texts;
    std::wstring current;
    // Reads two bytes at a time; an odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = bytes[i] | (static_cast<std::uint32_t>(bytes[i + 1]) << 8);
        // A high unit is joined with the next one only if that is a low unit; the extra step of i
        // then skips the second half. An unpaired unit is kept as a character of its own.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = bytes[i + 2] | (static_cast<std::uint32_t>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (u != 0) {
            current += static_cast<wchar_t>(u);
            continue;
        }
        if (many && current.empty()) return texts;
        texts.push_back(current);
        current.clear();
        if (!many) return texts;
    }
    // Reached for a single text only when no NUL was found; what was gathered is then the text,
    // possibly empty.
    if (!many) texts.push_back(current);
    return texts;
}

std::vector<std::uint8_t> Value::encoded() const {
    std::vector<std::uint8_t> bytes;
    switch (dataType) {
        case DWordData:
            // Lowest byte first: 0x12345678 becomes 78 56 34 12, the order in which readValue puts
            // the number together.
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(number >> shift));
            break;
        case StringData:
        case ExpandStringData: appendText(bytes, texts.empty() ? std::wstring() : texts.front()); break;
        case MultiStringData:
            for (const auto& text : texts) appendText(bytes, text);
            appendText(bytes, L"");
            // A list normally ends with the last text's NUL and one more. An empty list has no
            // text to supply the first, so a second is added; validData asks for both.
            if (texts.empty()) appendText(bytes, L"");
            break;
        // The local variable hides the member of the same name, hence this->. Raw bytes are handed
        // on unchanged.
        default: bytes = this->bytes; break;
    }
    return bytes;
}

HResult createAdminBase(std::uint32_t, std::shared_ptr<AdminBase>& adminBase) {
    // COM must be initialised before anything else is looked at, so a caller that skipped it gets
    // that answer even where the web server's key is absent as well.
    if (com::initializationCount() == 0) return com::kNotInitialized;
    if (registry::openKey(registry::Hive::LocalMachine, kWebServerKey) != 0) return com::kClassNotRegistered;
    try {
        adminBase = std::make_shared<AdminBaseObject>();
    } catch (const std::bad_alloc&) {
        return static_cast<HResult>(0x8007000E);  // E_OUTOFMEMORY
    }
    return kOk;
}

// Works from the master root without a handle, so open handles and injected busy answers do not
// hold it up. Missing keys on the path are created in the same write as the value.
HResult writeValue(std::wstring_view path, const Value& value) {
    std::vector<std::uint8_t> bytes = value.encoded();
    // The record only points into bytes, which therefore has to live until the write is done.
    MetadataRecord record{value.identifier, value.attributes, value.userType, value.dataType,
                          static_cast<std::uint32_t>(bytes.size()), bytes.data(), 0};
    if (!validData(record.dataType, record.data, record.dataLength)) return kInvalidParameter;
    return guarded([&] {
        HResult answer = kOk;
        const std::uint32_t result = detail::runWrite([&](MachineSession& session) {
            bool made = false;
            writeRecord(session, makeKeys(session, kRootKey, componentsOf(path), made), record);
        });
        if (result != 0) answer = result == kErrorAccessDenied ? kAccessDenied : kIoFailed;
        return answer;
    });
}

// Reads the key's own record only, without inheritance. The caller's value is replaced only after
// a record was found, so an error leaves it untouched.
HResult readValue(std::wstring_view path, std::uint32_t identifier, Value& value) {
    return guarded([&] {
        MachineSession session(false);
        const std::int64_t key = findKey(session, kRootKey, componentsOf(path));
        if (key == 0) return kPathNotFound;
        StoredRecord stored;
        if (!readRecord(session, key, identifier, stored)) return kDataNotFound;
        const std::vector<std::uint8_t> bytes(stored.data.begin(), stored.data.end());
        value = Value{};
        value.identifier = identifier;
        value.attributes = stored.attributes;
        value.userType = stored.userType;
        value.dataType = stored.dataType;
        value.bytes = bytes;
        // The raw bytes are kept for every type; number and texts are filled in addition where the
        // type calls for them. Data of another length leaves the number at its default.
        if (stored.dataType == DWordData && bytes.size() == 4)
            value.number = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        if (stored.dataType == StringData || stored.dataType == ExpandStringData) value.texts = textsOf(bytes, false);
        if (stored.dataType == MultiStringData) value.texts = textsOf(bytes, true);
        return kOk;
    });
}

// Success means that the path exists afterwards: unlike AddKey, it does not tell new keys from
// those already there.
HResult createKey(std::wstring_view path) {
    return guarded([&] {
        const std::uint32_t result = detail::runWrite([&](MachineSession& session) {
            bool made = false;
            makeKeys(session, kRootKey, componentsOf(path), made);
        });
        return result == 0 ? kOk : result == kErrorAccessDenied ? kAccessDenied : kIoFailed;
    });
}

bool keyExists(std::wstring_view path) {
    bool exists = false;
    // A database error is answered as false, so a caller cannot tell it from a missing key. An
    // empty path names the master root and gives true once the session opens.
    const HResult h = guarded([&] {
        MachineSession session(false);
        exists = findKey(session, kRootKey, componentsOf(path)) != 0;
        return kOk;
    });
    return h == kOk && exists;
}

HResult countKeys(std::uint64_t& count) {
    return guarded([&] {
        MachineSession session(false);
        // The master root is left out of the count: the five keys of a new database give 4.
        Statement q(session, "SELECT count(*) - 1 FROM metabase_keys");
        q.step();
        count = static_cast<std::uint64_t>(q.columnInt(0));
        return kOk;
    });
}

HResult injectBusyAnswers(BusyCall call, std::wstring_view path, std::uint32_t count) {
    // The path is folded exactly as OpenKey folds its own, or the two would not meet in the table.
    // For saves the given path is ignored.
    const std::wstring folded = call == BusyCall::SaveData ? std::wstring() : foldedJoin(std::wstring(), componentsOf(path));
    return guarded([&] {
        const std::uint32_t result = detail::runWrite([&](MachineSession& session) {
            // A new count replaces what is left and is not added to it: 2 after a remaining 3
            // leaves 2, and 0 turns the answers off.
            Statement w(session,
                        "INSERT INTO metabase_busy(call, folded, remaining) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT(call, folded) DO UPDATE SET remaining = excluded.remaining");
            w.bind(1, static_cast<std::int64_t>(call)).bind(2, toUtf8(folded)).bind(3, static_cast<std::int64_t>(count));
            w.step();
        });
        return result == 0 ? kOk : kIoFailed;
    });
}

HResult saveCount(std::uint64_t& count) {
    return guarded([&] {
        MachineSession session(false);
        Statement q(session, "SELECT count FROM metabase_saves");
        // Without a row the count reads as 0.
        count = q.step() ? static_cast<std::uint64_t>(q.columnInt(0)) : 0;
        return kOk;
    });
}

}  // namespace platform::metabase

namespace platform::detail {

void setUpMetabaseTables(MachineSession& session) {
    // Can be run again on a database in use: tables are made only if absent and existing rows are
    // kept. UNIQUE(parent, folded) also provides the index that look-ups by parent use.
    session.execute(
        "CREATE TABLE IF NOT EXISTS metabase_keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, "
        "folded TEXT NOT NULL, UNIQUE(parent, folded));"
        "CREATE TABLE IF NOT EXISTS metabase_data(key INTEGER NOT NULL, identifier INTEGER NOT NULL, "
        "attributes INTEGER NOT NULL, user_type INTEGER NOT NULL, data_type INTEGER NOT NULL, data BLOB NOT NULL, "
        "PRIMARY KEY(key, identifier));"
        "CREATE TABLE IF NOT EXISTS metabase_busy(call INTEGER NOT NULL, folded TEXT NOT NULL, remaining INTEGER NOT NULL, "
        "PRIMARY KEY(call, folded));"
        "CREATE TABLE IF NOT EXISTS metabase_saves(count INTEGER NOT NULL);"
        "INSERT INTO metabase_saves(count) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM metabase_saves);"
        // The master root and the first web site's root, as a web server installs them.
        "INSERT OR IGNORE INTO metabase_keys(id, parent, name, folded) VALUES "
        "(1, 0, '', ''), (2, 1, 'LM', 'LM'), (3, 2, 'W3SVC', 'W3SVC'), (4, 3, '1', '1'), (5, 4, 'ROOT', 'ROOT');");
    // Each of them holds its key type, so no removal below ever leaves one of them empty.
    constexpr std::uint32_t kKeyTypeIdentifier = 1002;
    // The numbers are the ids inserted just above, where each key is the child of the one before
    // it.
    const std::pair<std::int64_t, const wchar_t*> keyTypes[] = {
        {2, L"IIsComputer"}, {3, L"IIsWebService"}, {4, L"IIsWebServer"}, {5, L"IIsWebVirtualDir"}};
    for (const auto& [key, type] : keyTypes) {
        metabase::Value value;
        value.identifier = kKeyTypeIdentifier;
        value.dataType = metabase::StringData;
        value.texts = {type};
        const std::vector<std::uint8_t> bytes = value.encoded();
        // OR IGNORE keeps a key type that was changed since the first set-up. The bytes come from
        // encoded, so they have the same form as values stored through writeValue.
        Statement w(session,
                    "INSERT OR IGNORE INTO metabase_data(key, identifier, attributes, user_type, data_type, data) "
                    "VALUES (?1, ?2, 0, 1, ?3, ?4)");
        w.bind(1, key).bind(2, static_cast<std::int64_t>(kKeyTypeIdentifier)).bind(3, static_cast<std::int64_t>(metabase::StringData));
        w.bindBlob(4, bytes.data(), bytes.size());
        w.step();
    }
}

}  // namespace platform::detail
