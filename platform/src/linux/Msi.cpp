// Msi.cpp — Windows Installer database handles over libmsi.
//
// One process-wide table maps handle numbers to objects; one lock serialises every call, as
// libmsi keeps no locks of its own. A transacted database is opened with a private output file
// beside it (libmsi's "persist" path); a commit lets libmsi write that file whole and then
// renames it over the database, and a close without commit deletes it, so the database file
// itself is only ever replaced whole.
#include <platform/Msi.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include "MsiLibrary.h"

#include <libmsi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Frees the GError a failed libmsi call leaves behind, on whichever path the function returns. One
// holder may serve several calls in a row as long as the function returns at the first failure, as
// buildPlan does.
struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error != nullptr) g_error_free(error);
    }
};

// Owned jointly by its handle and by the views opened on it, so closing the database handle while
// a view is open leaves the database usable through that view. The destructor runs when the last
// owner goes.
struct Database {
    LibmsiDatabase* db = nullptr;
    fs::path hostPath;
    fs::path outputPath;  // empty when read-only
    ~Database() {
        if (db != nullptr) g_object_unref(db);
        // Reached after libmsi has let go of the database. Following a successful commit the
        // output was renamed away, so the removal finds nothing and its error is ignored.
        if (!outputPath.empty()) {
            std::error_code ignored;
            fs::remove(outputPath, ignored);
        }
    }
};

// What replace needs of a view on one table, learnt on its first replace. The UPDATE writes
// only the columns the record changed since it was fetched; one prepared query per set of
// changed columns is kept for the view's life.
struct ReplacePlan {
    // Kept in key order because updateQuery writes the WHERE clause from this list and
    // msiViewModify fills the parameters from it; the two must agree.
    std::vector<unsigned> keyFields;  // record fields of the primary key, in key order
    std::vector<bool> isKey;          // by record field (index 0 unused)
    std::vector<bool> integerField;
    std::vector<bool> streamField;
    std::vector<std::string> columnNames;
    // Keyed by the changed fields in ascending order, so the same set of columns finds the same
    // query. The map owns one reference to each query, which the destructor drops.
    std::map<std::vector<unsigned>, LibmsiQuery*> updates;
    ~ReplacePlan() {
        for (auto& entry : updates) g_object_unref(entry.second);
    }
};

struct View {
    // Keeps the database open for as long as the view lives. Members are destroyed after the
    // destructor's body, so the queries are released before this reference is.
    std::shared_ptr<Database> database;
    LibmsiQuery* query = nullptr;
    std::string table;  // empty unless a SELECT from exactly one table
    bool executed = false;
    std::unique_ptr<ReplacePlan> plan;
    ~View() {
        plan.reset();
        if (query != nullptr) {
            if (executed) libmsi_query_close(query, nullptr);
            g_object_unref(query);
        }
    }
};

struct Record {
    LibmsiRecord* record = nullptr;
    // Compared, never dereferenced: the record does not keep its view alive, so this pointer may
    // dangle. viewAlive tells whether the view it names still exists.
    const View* view = nullptr;  // the view it was fetched from
    std::weak_ptr<View> viewAlive;
    std::map<unsigned, std::string> originals;  // texts as fetched of the fields set since
    ~Record() {
        if (record != nullptr) g_object_unref(record);
    }
};

using Object = std::variant<std::shared_ptr<Database>, std::shared_ptr<View>, std::shared_ptr<Record>>;

// Not recursive: a function that holds this lock must not call another that takes it. The helpers
// that touch the handle table expect the caller to hold it already.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}
std::map<MsiHandle, Object>& handles() {
    static std::map<MsiHandle, Object> table;
    return table;
}
// The last number given out, guarded by the table lock; the first handle is therefore 1.
MsiHandle nextHandle = 0;

// The test control of msiFailFetch (under the table lock): a code of 0 is no control.
struct FetchFailure {
    unsigned fetchesFirst = 0;
    std::uint32_t code = 0;
};
FetchFailure fetchFailure;

// Takes over the object and returns its new handle; the caller holds the table lock. The loop
// passes over 0, which callers use for "no handle", and any number still in the table.
MsiHandle store(Object object) {
    do {
        ++nextHandle;
    } while (nextHandle == 0 || handles().count(nextHandle) != 0);
    handles().emplace(nextHandle, std::move(object));
    return nextHandle;
}

// Null both for an unknown handle and for a handle of another type, so a view's handle passed as a
// database is reported as invalid. The returned pointer shares ownership with the table.
template <typename T>
std::shared_ptr<T> find(MsiHandle handle) {
    const auto it = handles().find(handle);
    if (it == handles().end()) return nullptr;
    if (const auto* object = std::get_if<std::shared_ptr<T>>(&it->second)) return *object;
    return nullptr;
}

// A null field and an empty text both come back as "", so a caller that must tell them apart asks
// libmsi_record_is_null itself, as copyParameter does. The string libmsi returns belongs to the
// caller, hence the g_free.
std::string fieldText(LibmsiRecord* record, unsigned field) {
    if (libmsi_record_is_null(record, field)) return {};
    gchar* text = libmsi_record_get_string(record, field);
    if (text == nullptr) return {};
    std::string value(text);
    g_free(text);
    return value;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The table of "SELECT ... FROM <table>" when the query names exactly one table; else "".
std::string singleTableOf(const std::string& query) {
    // Lowering changes no lengths, so a position found in this copy is valid in the query too.
    // Keywords are matched here, while the name is cut from the query to keep its case.
    std::string lower = query;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = 0;
    while (at < lower.size() && isBlank(lower[at])) ++at;
    if (lower.compare(at, 6, "select") != 0) return {};
    std::size_t from = std::string::npos;
    for (std::size_t i = at; i + 4 <= lower.size(); ++i) {
        // FROM counts only as a whole word, with a blank or backtick before it and a blank, a
        // backtick or the end after it. In "SELECT `Value` FROM `Property`" it starts at 15, so
        // from becomes 19.
        if (lower.compare(i, 4, "from") == 0 && i > 0 && (isBlank(lower[i - 1]) || lower[i - 1] == '`') &&
            (i + 4 == lower.size() || isBlank(lower[i + 4]) || lower[i + 4] == '`')) {
            from = i + 4;
            break;
        }
    }
    if (from == std::string::npos) return {};
    std::size_t i = from;
    while (i < query.size() && isBlank(query[i])) ++i;
    std::string name;
    if (i < query.size() && query[i] == '`') {
        const std::size_t end = query.find('`', i + 1);
        if (end == std::string::npos) return {};
        // Continuing that example, the backticks stand at 20 and 29, so 8 characters are taken
        // from 21: "Property".
        name = query.substr(i + 1, end - i - 1);
        i = end + 1;
    } else {
        while (i < query.size() && (std::isalnum(static_cast<unsigned char>(query[i])) || query[i] == '_' ||
                                    query[i] == '.'))
            name.push_back(query[i++]);
    }
    while (i < query.size() && isBlank(query[i])) ++i;
    // A comma after the first name means more than one table. The empty result makes msiViewModify
    // refuse the view, though it can still be executed and fetched.
    if (i < query.size() && query[i] == ',') return {};  // a join
    return name;
}

// Asks libmsi for the view's column names and types and the table's primary key, then matches the
// key columns to view fields by name. The plan is attached to the view only when complete, so
// after a failure the next replace builds it anew.
std::uint32_t buildPlan(View& view) {
    auto plan = std::make_unique<ReplacePlan>();
    GErrorHolder error;
    LibmsiRecord* names = libmsi_query_get_column_info(view.query, LIBMSI_COL_INFO_NAMES, &error.error);
    if (names == nullptr) return kMsiErrorFunctionFailed;
    LibmsiRecord* types = libmsi_query_get_column_info(view.query, LIBMSI_COL_INFO_TYPES, &error.error);
    if (types == nullptr) {
        g_object_unref(names);
        return kMsiErrorFunctionFailed;
    }
    LibmsiRecord* keys = libmsi_database_get_primary_keys(view.database->db, view.table.c_str(), &error.error);
    if (keys == nullptr) {
        g_object_unref(names);
        g_object_unref(types);
        return kMsiErrorFunctionFailed;
    }
    const unsigned columns = libmsi_record_get_field_count(names);
    // One more than the column count, because record fields are numbered from 1 and these lists
    // are indexed by field.
    plan->columnNames.assign(columns + 1, std::string());
    plan->integerField.assign(columns + 1, false);
    plan->streamField.assign(columns + 1, false);
    plan->isKey.assign(columns + 1, false);
    for (unsigned f = 1; f <= columns; ++f) {
        plan->columnNames[f] = fieldText(names, f);
        const std::string type = fieldText(types, f);
        // Only the first letter of the type decides, in either case: "i2" and "I2" both mark an
        // integer column. A missing type is treated as text.
        const char kind = type.empty() ? 's' : static_cast<char>(std::tolower(static_cast<unsigned char>(type[0])));
        plan->integerField[f] = kind == 'i';
        plan->streamField[f] = kind == 'v';
    }
    bool keysFound = true;
    for (unsigned k = 1; k <= libmsi_record_get_field_count(keys); ++k) {
        const std::string keyName = fieldText(keys, k);
        unsigned found = 0;
        // The search runs to the end, so if a column was selected twice the last one is taken as
        // the key field.
        for (unsigned f = 1; f <= columns; ++f)
            if (plan->columnNames[f] == keyName) found = f;
        if (found == 0) keysFound = false;
        else {
            plan->isKey[found] = true;
            plan->keyFields.push_back(found);
        }
    }
    g_object_unref(names);
    g_object_unref(types);
    g_object_unref(keys);
    // Replace needs every key column in the view to find the row.
    if (!keysFound || plan->keyFields.empty()) return kMsiErrorFunctionFailed;
    view.plan = std::move(plan);
    return kMsiErrorSuccess;
}

// The prepared UPDATE of these columns, by the primary key; null when it does not prepare.
LibmsiQuery* updateQuery(View& view, const std::vector<unsigned>& setFields) {
    ReplacePlan& plan = *view.plan;
    const auto found = plan.updates.find(setFields);
    if (found != plan.updates.end()) return found->second;
    // With columns Property and Value, key field 1 and changed field 2, this gives UPDATE
    // `Property` SET `Value` = ? WHERE `Property` = ?. The markers for new values come first and
    // those for the key after, the order in which msiViewModify fills the parameters.
    std::string sql = "UPDATE `" + view.table + "` SET ";
    for (std::size_t i = 0; i < setFields.size(); ++i) {
        if (i != 0) sql += ", ";
        sql += "`" + plan.columnNames[setFields[i]] + "` = ?";
    }
    sql += " WHERE ";
    for (std::size_t k = 0; k < plan.keyFields.size(); ++k) {
        if (k != 0) sql += " AND ";
        sql += "`" + plan.columnNames[plan.keyFields[k]] + "` = ?";
    }
    GErrorHolder error;
    LibmsiQuery* query = libmsi_query_new(view.database->db, sql.c_str(), &error.error);
    // The plan now owns the query and the caller only borrows it. A query that failed to prepare
    // is not kept, so it is tried again next time.
    if (query != nullptr) plan.updates.emplace(setFields, query);
    return query;
}

// Copies one field of the record into the parameter record; false for text in an integer field.
bool copyParameter(LibmsiRecord* from, unsigned field, bool integer, LibmsiRecord* to, unsigned index) {
    if (libmsi_record_is_null(from, field)) return true;  // stays null
    const std::string value = fieldText(from, field);
    if (!integer) {
        libmsi_record_set_string(to, index, value.c_str());
        return true;
    }
    // Empty text in an integer field leaves the parameter null rather than making it 0.
    if (value.empty()) return true;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long number = std::strtol(value.c_str(), &end, 10);
    // The whole text must be a number that fits 32 bits: "12a" stops at the "a" and is refused,
    // and "2147483648" is one too large. A long is wider than that on 64-bit Linux, so strtol
    // alone would let it through.
    if (errno != 0 || end == value.c_str() || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return false;
    libmsi_record_set_int(to, index, static_cast<gint>(number));
    return true;
}

// Writes the file's bytes to disk and renames the output over the database.
bool replaceDatabaseFile(const Database& database) {
    std::error_code status;
    const auto targetStatus = fs::status(database.hostPath, status);
    // The rename puts a new file under the database's name, which would otherwise bring its own
    // permissions with it. Failing to copy them does not stop the commit.
    if (!status && fs::exists(targetStatus)) {
        std::error_code ignored;
        fs::permissions(database.outputPath, targetStatus.permissions(), ignored);
    }
    const int fd = ::open(database.outputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The bytes must reach the disk before the rename; otherwise a crash could leave the
    // database's name on a file whose contents were never written.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) return false;
    // The output lies in the same folder as the database, so this stays a rename within one file
    // system and replaces the old file in a single step.
    return std::rename(database.outputPath.c_str(), database.hostPath.c_str()) == 0;
}

}  // namespace

namespace {
// Atomic because msiPackageOpens reads it without the table lock. Relaxed order is enough, as no
// other data depends on the count.
std::atomic<std::uint64_t> packageOpens{0};
}  // namespace

// Counts before opening, so failed attempts are included. The caller owns the database returned,
// and a null persist path goes with the read-only open.
LibmsiDatabase* detail::openLibmsiDatabase(const fs::path& host, guint flags, const char* persist, GError** error) {
    packageOpens.fetch_add(1, std::memory_order_relaxed);
    return libmsi_database_new(host.c_str(), flags, persist, error);
}

std::uint64_t msiPackageOpens() { return packageOpens.load(std::memory_order_relaxed); }

std::uint32_t msiOpenDatabase(std::wstring_view path, int openMode, MsiHandle* database) {
    if (database == nullptr || (openMode != kMsiDbOpenReadOnly && openMode != kMsiDbOpenTransact))
        return kMsiErrorInvalidParameter;
    *database = 0;
    // The path is resolved before the lock is taken, so file system lookups do not hold up other
    // calls.
    std::filesystem::file_status found;
    const fs::path host = toHostPath(path, found);
    if (host.empty() || !fs::is_regular_file(found)) return kMsiErrorOpenFailed;
    std::lock_guard<std::mutex> guard(tableLock());
    auto object = std::make_shared<Database>();
    object->hostPath = host;
    GErrorHolder error;
    if (openMode == kMsiDbOpenReadOnly) {
        object->db = detail::openLibmsiDatabase(host, LIBMSI_DB_FLAGS_READONLY, nullptr, &error.error);
    } else {
        static std::atomic<unsigned> counter{0};
        fs::path output = host;
        // The process id and a per-process counter keep simultaneous opens apart: the third
        // transacted open of a.msi in process 120 writes to a.msi.commit-120-3.
        output += ".commit-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        std::error_code ignored;
        // Process ids are reused, so a file of this name may remain from an earlier process that
        // ended without cleaning up.
        fs::remove(output, ignored);
        // Set before the open, so that if the open fails, the object's destructor also deletes
        // whatever was written there.
        object->outputPath = output;
        object->db = detail::openLibmsiDatabase(host, LIBMSI_DB_FLAGS_TRANSACT, output.c_str(), &error.error);
    }
    if (object->db == nullptr) return kMsiErrorOpenFailed;
    *database = store(object);
    return kMsiErrorSuccess;
}

std::uint32_t msiDatabaseOpenView(MsiHandle database, std::wstring_view query, MsiHandle* view) {
    if (view == nullptr) return kMsiErrorInvalidParameter;
    *view = 0;
    std::lock_guard<std::mutex> guard(tableLock());
    const auto db = find<Database>(database);
    if (!db) return kMsiErrorInvalidHandle;
    const std::string sql = toUtf8(query);
    GErrorHolder error;
    LibmsiQuery* made = libmsi_query_new(db->db, sql.c_str(), &error.error);
    if (made == nullptr) return kMsiErrorBadQuerySyntax;
    auto object = std::make_shared<View>();
    object->database = db;
    object->query = made;
    // Worked out once here, from the UTF-8 text. An empty name does not fail the open; it only
    // rules out a later replace.
    object->table = singleTableOf(sql);
    *view = store(object);
    return kMsiErrorSuccess;
}

std::uint32_t msiViewExecute(MsiHandle view, MsiHandle parameters) {
    std::lock_guard<std::mutex> guard(tableLock());
    const auto object = find<View>(view);
    if (!object) return kMsiErrorInvalidHandle;
    LibmsiRecord* params = nullptr;
    if (parameters != 0) {
        const auto record = find<Record>(parameters);
        if (!record) return kMsiErrorInvalidHandle;
        // A borrowed pointer. It stays valid after the local shared pointer goes, because the
        // table still holds the record and the lock keeps it there.
        params = record->record;
    }
    // A view may be executed again: the earlier run is closed first. The flag is cleared before
    // the new attempt, so after a failed execute the view refuses fetches and is not closed a
    // second time.
    if (object->executed) libmsi_query_close(object->query, nullptr);
    object->executed = false;
    GErrorHolder error;
    if (!libmsi_query_execute(object->query, params, &error.error)) return kMsiErrorFunctionFailed;
    object->executed = true;
    return kMsiErrorSuccess;
}

std::uint32_t msiViewFetch(MsiHandle view, MsiHandle* record) {
    if (record == nullptr) return kMsiErrorInvalidParameter;
    *record = 0;
    std::lock_guard<std::mutex> guard(tableLock());
    const auto object = find<View>(view);
    if (!object) return kMsiErrorInvalidHandle;
    if (!object->executed) return kMsiErrorFunctionFailed;
    // With fetchesFirst at 2, two fetches go through and the third returns the code. The exchange
    // resets the code to 0, so the failure happens once. The count is shared by all views, and a
    // fetch refused earlier for a bad handle or an unexecuted view does not use it up.
    if (fetchFailure.code != 0) {
        if (fetchFailure.fetchesFirst == 0) return std::exchange(fetchFailure.code, 0);
        --fetchFailure.fetchesFirst;
    }
    GErrorHolder error;
    LibmsiRecord* fetched = libmsi_query_fetch(object->query, &error.error);
    // libmsi returns null both at the end of the rows and on failure; only the error tells them
    // apart.
    if (fetched == nullptr) return error.error == nullptr ? kMsiErrorNoMoreItems : kMsiErrorFunctionFailed;
    auto made = std::make_shared<Record>();
    made->record = fetched;
    made->view = object.get();
    // Together with the raw pointer this ties the record to its view without keeping the view
    // open.
    made->viewAlive = object;
    *record = store(made);
    return kMsiErrorSuccess;
}

void msiFailFetch(unsigned fetchesFirst, std::uint32_t code) {
    std::lock_guard<std::mutex> guard(tableLock());
    // Replaces any earlier setting, including one partly counted down; a code of 0 switches the
    // control off.
    fetchFailure = FetchFailure{fetchesFirst, code};
}

std::uint32_t msiRecordGetString(MsiHandle record, unsigned field, std::wstring& value) {
    std::lock_guard<std::mutex> guard(tableLock());
    const auto object = find<Record>(record);
    if (!object) return kMsiErrorInvalidHandle;
    // Field 0 is accepted for reading, unlike in msiRecordSetString. A null field reads as empty
    // text.
    if (field > libmsi_record_get_field_count(object->record)) return kMsiErrorInvalidParameter;
    value = fromUtf8(fieldText(object->record, field));
    return kMsiErrorSuccess;
}

std::uint32_t msiRecordGetString(MsiHandle record, unsigned field, wchar_t* buffer, std::uint32_t* size) {
    if (size == nullptr) return kMsiErrorInvalidParameter;
    std::wstring value;
    // The overload takes the table lock itself, so it must not be held here.
    const std::uint32_t result = msiRecordGetString(record, field, value);
    if (result != kMsiErrorSuccess) return result;
    // Read before it is overwritten: on entry the size is the buffer's room including the
    // terminator, on return the full length of the text without it.
    const std::uint32_t capacity = *size;
    *size = static_cast<std::uint32_t>(value.size());
    if (buffer == nullptr) return kMsiErrorSuccess;
    // There is no room even for the terminator, and capacity - 1 below would wrap around to a huge
    // count.
    if (capacity == 0) return kMsiErrorMoreData;
    const std::size_t copied = std::min<std::size_t>(value.size(), capacity - 1);
    value.copy(buffer, copied);
    buffer[copied] = L'\0';
    // For "abc", a capacity of 4 holds the text and its terminator. A capacity of 3 yields "ab", a
    // size of 3 and kMsiErrorMoreData, from which the caller can retry with size + 1.
    return value.size() < capacity ? kMsiErrorSuccess : kMsiErrorMoreData;
}

std::uint32_t msiRecordSetString(MsiHandle record, unsigned field, std::wstring_view value) {
    std::lock_guard<std::mutex> guard(tableLock());
    const auto object = find<Record>(record);
    if (!object) return kMsiErrorInvalidHandle;
    if (field == 0 || field > libmsi_record_get_field_count(object->record)) return kMsiErrorInvalidParameter;
    // Only the first change of a field saves its text, so after several changes the comparison in
    // msiViewModify is still with the value fetched.
    if (object->view != nullptr && object->originals.count(field) == 0)
        object->originals.emplace(field, fieldText(object->record, field));
    const std::string text = toUtf8(value);
    if (!libmsi_record_set_string(object->record, field, text.c_str())) return kMsiErrorFunctionFailed;
    return kMsiErrorSuccess;
}

std::uint32_t msiViewModify(MsiHandle view, int mode, MsiHandle record) {
    std::lock_guard<std::mutex> guard(tableLock());
    const auto object = find<View>(view);
    const auto row = find<Record>(record);
    if (!object || !row) return kMsiErrorInvalidHandle;
    if (mode != kMsiModifyReplace) return kMsiErrorCallNotImplemented;
    // Both tests are needed: once the record's view is destroyed, a new view may be allocated at
    // the same address, and the pointers would then match by accident.
    if (row->view != object.get() || row->viewAlive.expired()) return kMsiErrorInvalidParameter;
    if (object->table.empty()) return kMsiErrorFunctionFailed;
    // Views that are only read never pay for the plan; later replaces on this view reuse it.
    if (!object->plan) {
        const std::uint32_t planned = buildPlan(*object);
        if (planned != kMsiErrorSuccess) return planned;
    }
    const ReplacePlan& plan = *object->plan;
    std::vector<unsigned> setFields;
    for (const auto& [field, original] : row->originals) {
        if (field >= plan.isKey.size() || plan.streamField[field]) continue;
        // A field set to another text and back again is no change and stays out of the UPDATE.
        if (fieldText(row->record, field) == original) continue;
        // The row is found by the key it was fetched with; a changed key names another row.
        if (plan.isKey[field]) return kMsiErrorFunctionFailed;
        // The originals are a sorted map, so the fields arrive in ascending order, which makes the
        // list a stable key for the plan's prepared queries.
        setFields.push_back(field);
    }
    if (setFields.empty()) return kMsiErrorSuccess;  // the row holds these values already
    LibmsiQuery* update = updateQuery(*object, setFields);
    if (update == nullptr) return kMsiErrorFunctionFailed;

    // New values first, then the key, matching the markers in the UPDATE. With fields 2 and 3
    // changed and key field 1, parameters 1, 2 and 3 hold fields 2, 3 and 1.
    LibmsiRecord* params = libmsi_record_new(static_cast<guint>(setFields.size() + plan.keyFields.size()));
    unsigned index = 1;
    bool valid = true;
    // The copy stands left of "&& valid" so that it runs, and index advances, even after an
    // earlier field was refused.
    for (const unsigned f : setFields) valid = copyParameter(row->record, f, plan.integerField[f], params, index++) && valid;
    for (const unsigned f : plan.keyFields) valid = copyParameter(row->record, f, plan.integerField[f], params, index++) && valid;
    if (!valid) {
        g_object_unref(params);
        return kMsiErrorInvalidData;
    }
    GErrorHolder error;
    const bool done = libmsi_query_execute(update, params, &error.error);
    // Closed after failure as well as success, because the plan keeps this query for the next
    // replace of the same columns.
    libmsi_query_close(update, nullptr);
    g_object_unref(params);
    if (!done) return kMsiErrorFunctionFailed;
    // Later changes are then compared with what was just written. On the failure paths the
    // originals stay, so a repeated call still sees the same changes.
    row->originals.clear();  // the row now holds the record's values
    return kMsiErrorSuccess;
}

std::uint32_t msiDatabaseCommit(MsiHandle database) {
    std::lock_guard<std::mutex> guard(tableLock());
    const auto object = find<Database>(database);
    if (!object) return kMsiErrorInvalidHandle;
    // A read-only database has no output file, so there is nothing to commit and the call
    // succeeds.
    if (object->outputPath.empty()) return kMsiErrorSuccess;
    GErrorHolder error;
    std::error_code ignored;
    // The order matters: the output is complete only once libmsi's commit has succeeded, and only
    // then may it replace the database. If either step fails, the output is deleted and the
    // database file keeps its old contents.
    if (!libmsi_database_commit(object->db, &error.error) || !replaceDatabaseFile(*object)) {
        fs::remove(object->outputPath, ignored);
        return kMsiErrorFunctionFailed;
    }
    return kMsiErrorSuccess;
}

std::uint32_t msiCloseHandle(MsiHandle handle) {
    if (handle == 0) return kMsiErrorSuccess;
    // The object goes under the lock: its release calls into libmsi.
    std::lock_guard<std::mutex> guard(tableLock());
    const auto it = handles().find(handle);
    if (it == handles().end()) return kMsiErrorInvalidHandle;
    // Drops the table's reference only. A database with open views lives on, and its output file
    // is deleted when the last of them goes, so handles may be closed in any order.
    handles().erase(it);
    return kMsiErrorSuccess;
}

}  // namespace platform
