// Registry.cpp — Linux: the registry as two tables of the machine database.
//
// registry_keys holds one row per key: its parent's id (0 for the hive roots), its name as
// created and its folded (upper-cased) name, unique per parent. registry_values holds one row
// per value of a key, unique per folded name; its rowid gives the enumeration order. Every SQL
// text is fixed; names and data only ever reach SQLite as bound parameters.
#include <platform/Registry.h>
#include <platform/Utf8.h>

#include "MachineDatabase.h"
#include "MachineText.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform::registry {

Value Value::string(std::wstring text, ValueType type) {
    Value v;
    v.type = type;
    v.text = std::move(text);
    return v;
}
Value Value::multiString(std::vector<std::wstring> texts) {
    Value v;
    v.type = ValueType::MultiString;
    v.texts = std::move(texts);
    return v;
}
Value Value::dword(std::uint32_t number) {
    Value v;
    v.type = ValueType::DWord;
    v.number = number;
    return v;
}
Value Value::qword(std::uint64_t number) {
    Value v;
    v.type = ValueType::QWord;
    v.number = number;
    return v;
}
Value Value::binary(std::vector<std::uint8_t> bytes) {
    Value v;
    v.type = ValueType::Binary;
    v.bytes = std::move(bytes);
    return v;
}

namespace {

using detail::DatabaseError;
using detail::MachineSession;
using detail::Statement;

// Fixed ids of the hive roots; HKCU lives below HKU.
constexpr std::int64_t kLocalMachineId = 1;
constexpr std::int64_t kUsersId = 2;
constexpr std::int64_t kClassesRootId = 3;

struct PathError {
    std::uint32_t code;
};

// Names are stored as UTF-8, which has no form for a lone surrogate or a number beyond
// U+10FFFF; the converter would put U+FFFD in their place, and two different names would
// become one. Such a name is refused.
void requireStorable(std::wstring_view name) {
    for (const wchar_t c : name) {
        const auto code = static_cast<std::uint32_t>(c);
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) throw PathError{kErrorInvalidParameter};
    }
}

// Names are stored beside their upper-cased form, as Windows compares them.
std::string fold(std::wstring_view name) {
    requireStorable(name);
    return toUtf8(detail::upperCased(name));
}

std::wstring currentUserKeyName() {
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr)
        return fromUtf8(entry->pw_name);
    return L"user-" + std::to_wstring(geteuid());
}

std::vector<std::wstring> splitPath(std::wstring_view path) {
    std::vector<std::wstring> parts;
    if (path.empty()) return parts;
    std::size_t begin = 0;
    while (true) {
        const auto end = path.find(L'\\', begin);
        const std::wstring_view part = path.substr(begin, end == std::wstring_view::npos ? std::wstring_view::npos : end - begin);
        if (part.empty()) {
            if (end == std::wstring_view::npos) break;  // one trailing backslash is allowed
            throw PathError{kErrorInvalidParameter};
        }
        requireStorable(part);
        parts.emplace_back(part);
        if (end == std::wstring_view::npos) break;
        begin = end + 1;
    }
    return parts;
}

// The root id and the components below it, with HKCU and the 32-bit view resolved.
struct KeyPath {
    std::int64_t rootId;
    std::vector<std::wstring> parts;
};

KeyPath resolve(Hive hive, std::wstring_view path, View view) {
    KeyPath key{kLocalMachineId, splitPath(path)};
    switch (hive) {
        case Hive::LocalMachine:
            if (view == View::Registry32 && !key.parts.empty() && fold(key.parts[0]) == "SOFTWARE" &&
                (key.parts.size() < 2 || fold(key.parts[1]) != "WOW6432NODE"))
                key.parts.insert(key.parts.begin() + 1, L"WOW6432Node");
            break;
        case Hive::CurrentUser:
            key.rootId = kUsersId;
            key.parts.insert(key.parts.begin(), currentUserKeyName());
            break;
        case Hive::ClassesRoot: key.rootId = kClassesRootId; break;
        case Hive::Users: key.rootId = kUsersId; break;
    }
    return key;
}

std::int64_t findChild(MachineSession& s, std::int64_t parent, const std::wstring& name) {
    Statement find(s, "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2");
    find.bind(1, parent).bind(2, fold(name));
    return find.step() ? find.columnInt(0) : 0;
}

// The key's id, or 0 when it (or a parent) is missing.
std::int64_t findKey(MachineSession& s, const KeyPath& path) {
    std::int64_t id = path.rootId;
    for (const auto& part : path.parts) {
        id = findChild(s, id, part);
        if (id == 0) return 0;
    }
    return id;
}

std::int64_t createPath(MachineSession& s, const KeyPath& path) {
    std::int64_t id = path.rootId;
    for (const auto& part : path.parts) {
        std::int64_t child = findChild(s, id, part);
        if (child == 0) {
            Statement insert(s, "INSERT INTO registry_keys(parent, name, folded) VALUES (?1, ?2, ?3)");
            insert.bind(1, id).bind(2, toUtf8(part)).bind(3, fold(part));
            insert.step();
            child = sqlite3_last_insert_rowid(s.db());
        }
        id = child;
    }
    return id;
}

bool dataMatchesType(const Value& value) {
    switch (value.type) {
        case ValueType::String:
        case ValueType::ExpandString:
        case ValueType::Binary:
        case ValueType::QWord:
        case ValueType::MultiString: return true;
        case ValueType::DWord: return value.number <= 0xFFFFFFFFull;
    }
    return false;
}

void bindData(Statement& statement, int index, const Value& value) {
    switch (value.type) {
        case ValueType::String:
        case ValueType::ExpandString: statement.bind(index, toUtf8(value.text)); return;
        case ValueType::DWord:
        case ValueType::QWord: statement.bind(index, static_cast<std::int64_t>(value.number)); return;
        case ValueType::Binary: statement.bindBlob(index, value.bytes.data(), value.bytes.size()); return;
        case ValueType::MultiString: {
            // Each text followed by a NUL byte, as the texts of REG_MULTI_SZ are laid out.
            std::string packed;
            for (const auto& text : value.texts) {
                packed += toUtf8(text);
                packed += '\0';
            }
            statement.bindBlob(index, packed.data(), packed.size());
            return;
        }
    }
}

Value readData(const Statement& row, int typeColumn, int dataColumn) {
    Value value;
    value.type = static_cast<ValueType>(row.columnInt(typeColumn));
    switch (value.type) {
        case ValueType::String:
        case ValueType::ExpandString: value.text = fromUtf8(row.columnText(dataColumn)); break;
        case ValueType::DWord:
        case ValueType::QWord: value.number = static_cast<std::uint64_t>(row.columnInt(dataColumn)); break;
        case ValueType::Binary: {
            const std::string blob = row.columnBlob(dataColumn);
            value.bytes.assign(blob.begin(), blob.end());
            break;
        }
        case ValueType::MultiString: {
            const std::string blob = row.columnBlob(dataColumn);
            std::size_t begin = 0;
            while (begin < blob.size()) {
                const auto end = blob.find('\0', begin);
                value.texts.push_back(fromUtf8(std::string_view(blob).substr(begin, end - begin)));
                begin = end == std::string::npos ? blob.size() : end + 1;
            }
            break;
        }
    }
    return value;
}

bool isKnownType(ValueType type) {
    switch (type) {
        case ValueType::String:
        case ValueType::ExpandString:
        case ValueType::Binary:
        case ValueType::DWord:
        case ValueType::MultiString:
        case ValueType::QWord: return true;
    }
    return false;
}

void writeOne(MachineSession& s, std::int64_t key, std::wstring_view name, const Value& value) {
    Statement upsert(s,
                     "INSERT INTO registry_values(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                     "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.bind(1, key).bind(2, toUtf8(name)).bind(3, fold(name)).bind(4, static_cast<std::int64_t>(value.type));
    bindData(upsert, 5, value);
    upsert.step();
}

// The access mark of a key; a key without a row is Allowed.
// A database made read-only before the marks existed has no table of them, and no marks.
KeyAccess accessOf(MachineSession& s, std::int64_t key) {
    try {
        Statement mark(s, "SELECT access FROM registry_key_access WHERE key = ?1");
        mark.bind(1, key);
        return mark.step() ? static_cast<KeyAccess>(mark.columnInt(0)) : KeyAccess::Allowed;
    } catch (const DatabaseError& e) {
        if (e.code == SQLITE_ERROR) return KeyAccess::Allowed;  // no such table
        throw;
    }
}

// Runs one unit of work in a session and maps failures to Windows error numbers.
template <typename Work>
std::uint32_t run(bool write, Work&& work) {
    try {
        MachineSession session(write);
        const std::uint32_t result = work(session);
        if (result == kErrorSuccess && write) session.commit();
        return result;
    } catch (const PathError& e) {
        return e.code;
    } catch (const DatabaseError& e) {
        // A database this process may only read refuses writes as Windows refuses them to a
        // user without rights; anything else is a failure of the store.
        return e.code == SQLITE_READONLY ? kErrorAccessDenied : kErrorRegistryIoFailed;
    } catch (const std::bad_alloc&) {
        return kErrorRegistryIoFailed;
    }
}

// The names that `sql` lists for the key's id, in its order.
std::uint32_t listNames(Hive hive, std::wstring_view path, View view, std::string_view sql, std::vector<std::wstring>& names) {
    return run(false, [&](MachineSession& s) {
        const std::int64_t key = findKey(s, resolve(hive, path, view));
        if (key == 0) return kErrorFileNotFound;
        Statement list(s, sql);
        list.bind(1, key);
        std::vector<std::wstring> found;
        while (list.step()) found.push_back(fromUtf8(list.columnText(0)));
        names = std::move(found);
        return kErrorSuccess;
    });
}

}  // namespace

std::uint32_t createKey(Hive hive, std::wstring_view path, View view) {
    return run(true, [&](MachineSession& s) {
        createPath(s, resolve(hive, path, view));
        return kErrorSuccess;
    });
}

std::uint32_t openKey(Hive hive, std::wstring_view path, View view) {
    return run(false, [&](MachineSession& s) {
        const std::int64_t key = findKey(s, resolve(hive, path, view));
        if (key == 0) return kErrorFileNotFound;
        return accessOf(s, key) == KeyAccess::Deny ? kErrorAccessDenied : kErrorSuccess;
    });
}

std::uint32_t readValue(Hive hive, std::wstring_view path, std::wstring_view name, Value& value, View view) {
    return run(false, [&](MachineSession& s) {
        const std::int64_t key = findKey(s, resolve(hive, path, view));
        if (key == 0) return kErrorFileNotFound;
        Statement read(s, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
        read.bind(1, key).bind(2, fold(name));
        if (!read.step()) return kErrorFileNotFound;
        value = readData(read, 0, 1);
        return kErrorSuccess;
    });
}

std::uint32_t writeValue(Hive hive, std::wstring_view path, std::wstring_view name, const Value& value, View view) {
    if (!isKnownType(value.type) || !dataMatchesType(value)) return kErrorInvalidParameter;
    return run(true, [&](MachineSession& s) {
        writeOne(s, createPath(s, resolve(hive, path, view)), name, value);
        return kErrorSuccess;
    });
}

std::uint32_t deleteValue(Hive hive, std::wstring_view path, std::wstring_view name, View view) {
    return run(true, [&](MachineSession& s) {
        const std::int64_t key = findKey(s, resolve(hive, path, view));
        if (key == 0) return kErrorFileNotFound;
        Statement remove(s, "DELETE FROM registry_values WHERE key = ?1 AND folded = ?2");
        remove.bind(1, key).bind(2, fold(name));
        remove.step();
        return sqlite3_changes(s.db()) > 0 ? kErrorSuccess : kErrorFileNotFound;
    });
}

std::uint32_t deleteKey(Hive hive, std::wstring_view path, View view) {
    return run(true, [&](MachineSession& s) {
        // A hive root (HKCU's included, though it is a key below HKU) is never deleted.
        if (splitPath(path).empty()) return kErrorAccessDenied;
        const std::int64_t key = findKey(s, resolve(hive, path, view));
        if (key == 0) return kErrorFileNotFound;
        if (accessOf(s, key) != KeyAccess::Allowed) return kErrorAccessDenied;
        Statement children(s, "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1");
        children.bind(1, key);
        if (children.step()) return kErrorAccessDenied;
        Statement values(s, "DELETE FROM registry_values WHERE key = ?1");
        values.bind(1, key);
        values.step();
        Statement remove(s, "DELETE FROM registry_keys WHERE id = ?1");
        remove.bind(1, key);
        remove.step();
        // The key's id may be given to a new key; its mark goes with it.
        Statement unmark(s, "DELETE FROM registry_key_access WHERE key = ?1");
        unmark.bind(1, key);
        unmark.step();
        return kErrorSuccess;
    });
}

std::uint32_t setKeyAccess(Hive hive, std::wstring_view path, KeyAccess access, View view) {
    return run(true, [&](MachineSession& s) {
        const std::int64_t key = findKey(s, resolve(hive, path, view));
        if (key == 0) return kErrorFileNotFound;
        Statement mark(s, "INSERT INTO registry_key_access(key, access) VALUES (?1, ?2) "
                          "ON CONFLICT(key) DO UPDATE SET access = excluded.access");
        mark.bind(1, key).bind(2, static_cast<std::int64_t>(access));
        mark.step();
        return kErrorSuccess;
    });
}

std::uint32_t enumSubKeys(Hive hive, std::wstring_view path, std::vector<std::wstring>& names, View view) {
    return listNames(hive, path, view, "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded", names);
}

std::uint32_t enumValues(Hive hive, std::wstring_view path, std::vector<std::wstring>& names, View view) {
    return listNames(hive, path, view, "SELECT name FROM registry_values WHERE key = ?1 ORDER BY rowid", names);
}

}  // namespace platform::registry

namespace platform::detail {

using registry::Value;

void setUpRegistryTables(MachineSession& session) {
    session.execute(
        "CREATE TABLE IF NOT EXISTS machine_setup(facility TEXT PRIMARY KEY);"
        "CREATE TABLE IF NOT EXISTS registry_keys("
        "  id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
        "  UNIQUE(parent, folded));"
        "CREATE TABLE IF NOT EXISTS registry_values("
        "  key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data,"
        "  UNIQUE(key, folded));"
        "CREATE TABLE IF NOT EXISTS registry_key_access(key INTEGER PRIMARY KEY, access INTEGER NOT NULL);");
    session.execute(
        "INSERT OR IGNORE INTO registry_keys(id, parent, name, folded) VALUES"
        " (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),"
        " (2, 0, 'HKEY_USERS', 'HKEY_USERS'),"
        " (3, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT');");
    // HKCU always exists for the user of this process, as it does on Windows.
    registry::createPath(session, {registry::kUsersId, {registry::currentUserKeyName()}});

    Statement seeded(session, "SELECT 1 FROM machine_setup WHERE facility = ?1");
    seeded.bind(1, std::string_view("registry"));
    if (seeded.step()) return;

    // The program-files folders of a 64-bit Windows, in both views.
    struct Seed {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* value;
    };
    const Seed seeds[] = {
        {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir", L"C:\\Program Files"},
        {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir (x86)", L"C:\\Program Files (x86)"},
        {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramW6432Dir", L"C:\\Program Files"},
        {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"CommonFilesDir", L"C:\\Program Files\\Common Files"},
        {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"CommonFilesDir (x86)",
         L"C:\\Program Files (x86)\\Common Files"},
        {L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir", L"C:\\Program Files (x86)"},
        {L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir (x86)",
         L"C:\\Program Files (x86)"},
        {L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion", L"ProgramW6432Dir", L"C:\\Program Files"},
        {L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion", L"CommonFilesDir",
         L"C:\\Program Files (x86)\\Common Files"},
    };
    for (const auto& seed : seeds) {
        const std::int64_t key = registry::createPath(session, {registry::kLocalMachineId, registry::splitPath(seed.path)});
        registry::writeOne(session, key, seed.name, Value::string(seed.value));
    }
    Statement mark(session, "INSERT INTO machine_setup(facility) VALUES (?1)");
    mark.bind(1, std::string_view("registry"));
    mark.step();
}

}  // namespace platform::detail
