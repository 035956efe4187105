// RegistryTest.cpp — the registry in a real machine database of a temporary root.
#include <platform/Registry.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace platform::registry;
using platform::kErrorSuccess;

// A fresh root for each test means a fresh machine database, so keys written by one test are not
// seen by the next.
class RegistryTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
};

// Nothing is written before the first read, so the values can come only from the seeding of a new
// database. The same name, ProgramFilesDir, must give a different folder in each view.
TEST_F(RegistryTest, FreshRootIsSeededWithTheProgramFilesFolders) {
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    struct Case {
        View view;
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {View::Registry64, L"ProgramFilesDir", L"C:\\Program Files"},
        {View::Registry64, L"ProgramFilesDir (x86)", L"C:\\Program Files (x86)"},
        {View::Registry32, L"ProgramFilesDir", L"C:\\Program Files (x86)"},
        {View::Registry32, L"programfilesdir (X86)", L"C:\\Program Files (x86)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.view == View::Registry32 ? "32 " : "64 ") << c.name);
        Value value;
        ASSERT_EQ(readValue(Hive::LocalMachine, key, c.name, value, c.view), kErrorSuccess);
        EXPECT_EQ(value.type, ValueType::String);
        EXPECT_EQ(value.text, c.expected);
    }
    // By now the reads above have brought the database file into being in the root.
    EXPECT_TRUE(std::filesystem::exists(root.path() / "machine.sqlite"));
}

TEST_F(RegistryTest, EveryValueTypeRoundTrips) {
    // The values sit at the edges: empty text, bytes and lists, the largest 32-bit and 64-bit
    // numbers, zero bytes at both ends of a binary value, and an empty string inside a list.
    // Storage that stops at a terminator or treats empty as absent would lose some of them.
    const Value values[] = {
        Value::string(L"Größe 日本"),
        Value::string(L"%ProgramFiles%\\App", ValueType::ExpandString),
        Value::string(L""),
        Value::dword(0xFFFFFFFFu),
        Value::qword(0xFFFFFFFFFFFFFFFFull),
        Value::binary({0, 1, 2, 0xFF, 0}),
        Value::binary({}),
        Value::multiString({L"a", L"", L"ü c"}),
        Value::multiString({}),
    };
    int i = 0;
    for (const auto& written : values) {
        // The trace takes the number before it is raised in the next line, so the trace and the
        // value name agree.
        SCOPED_TRACE(i);
        const std::wstring name = L"v" + std::to_wstring(i++);
        ASSERT_EQ(writeValue(Hive::CurrentUser, L"Software\\Test", name, written), kErrorSuccess);
        Value read;
        ASSERT_EQ(readValue(Hive::CurrentUser, L"SOFTWARE\\test", name, read), kErrorSuccess);
        // All fields are compared, also those the type does not use, so leftovers in an unused
        // field count as a failure.
        EXPECT_EQ(read.type, written.type);
        EXPECT_EQ(read.text, written.text);
        EXPECT_EQ(read.texts, written.texts);
        EXPECT_EQ(read.number, written.number);
        EXPECT_EQ(read.bytes, written.bytes);
    }
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\Maker\\Größe", L"Path", Value::string(L"1")), kErrorSuccess);
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"software\\MAKER\\GRÖSSE", L"x", Value::dword(1)), kErrorSuccess);
    // This reaches the key and value of the first write again: the data changes from "1" to "2",
    // while the spellings "Größe" and "Path" stay.
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"software\\maker\\größe", L"PATH", Value::string(L"2")), kErrorSuccess);
    std::vector<std::wstring> names;
    // Keys come back sorted by their upper-cased names. "Größe" becomes "GRÖßE", and 'S' (0x53)
    // comes before 'ß' (0xDF), so "GRÖSSE" is first.
    ASSERT_EQ(enumSubKeys(Hive::LocalMachine, L"Software\\Maker", names), kErrorSuccess);
    // "GRÖSSE" is another key: upper-casing ß gives ß, not SS.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"GRÖSSE", L"Größe"}));
    // Only "Path" may show up here; the value "x" went to the other key.
    ASSERT_EQ(enumValues(Hive::LocalMachine, L"SOFTWARE\\MAKER\\GRÖßE", names), kErrorSuccess);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Path"}));
    Value value;
    ASSERT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE\\Maker\\größe", L"path", value), kErrorSuccess);
    EXPECT_EQ(value.text, L"2");
}

TEST_F(RegistryTest, EnumerationOrder) {
    for (const wchar_t* key : {L"b", L"A_B", L"AB", L"a"})
        ASSERT_EQ(createKey(Hive::ClassesRoot, std::wstring(L"Order\\") + key), kErrorSuccess);
    for (const wchar_t* value : {L"zeta", L"Alpha", L"mid"})
        ASSERT_EQ(writeValue(Hive::ClassesRoot, L"Order", value, Value::dword(1)), kErrorSuccess);
    // Writing "ZETA" updates the existing "zeta". It must neither move to the end of the list nor
    // take the new spelling.
    ASSERT_EQ(writeValue(Hive::ClassesRoot, L"Order", L"ZETA", Value::dword(2)), kErrorSuccess);
    std::vector<std::wstring> names;
    // The keys were created out of order, so the result shows real sorting. Lower-casing would put
    // A_B before AB, because '_' (0x5F) lies between 'B' (0x42) and 'b' (0x62).
    ASSERT_EQ(enumSubKeys(Hive::ClassesRoot, L"Order", names), kErrorSuccess);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"AB", L"A_B", L"b"}));  // by upper-cased name: 'B' < '_'
    ASSERT_EQ(enumValues(Hive::ClassesRoot, L"Order", names), kErrorSuccess);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"zeta", L"Alpha", L"mid"}));  // first-written order
}

TEST_F(RegistryTest, ViewsRedirectOnlyMachineSoftware) {
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\App", L"v", Value::string(L"32"), View::Registry32), kErrorSuccess);
    Value value;
    // Without a view the path means the 64-bit key, which was never written.
    EXPECT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE\\App", L"v", value), platform::kErrorFileNotFound);
    ASSERT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE\\WOW6432Node\\App", L"v", value), kErrorSuccess);
    EXPECT_EQ(value.text, L"32");
    // SYSTEM lies outside the redirected part, so a 32-bit write is found by a read without a
    // view. The same holds for the current user's Software key below.
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"SYSTEM\\Setup", L"v", Value::dword(7), View::Registry32), kErrorSuccess);
    ASSERT_EQ(readValue(Hive::LocalMachine, L"SYSTEM\\Setup", L"v", value), kErrorSuccess);
    EXPECT_EQ(value.number, 7u);
    ASSERT_EQ(writeValue(Hive::CurrentUser, L"Software\\App", L"v", Value::dword(8), View::Registry32), kErrorSuccess);
    ASSERT_EQ(readValue(Hive::CurrentUser, L"Software\\App", L"v", value), kErrorSuccess);
    EXPECT_EQ(value.number, 8u);
}

TEST_F(RegistryTest, CurrentUserIsAKeyBelowUsers) {
    // The old entry shows that enumeration replaces what the vector held and does not append to
    // it.
    std::vector<std::wstring> names{L"stale"};
    ASSERT_EQ(enumSubKeys(Hive::CurrentUser, L"", names), kErrorSuccess);  // exists on a fresh machine
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(writeValue(Hive::CurrentUser, L"Software\\App", L"v", Value::dword(3)), kErrorSuccess);
    std::vector<std::wstring> users;
    ASSERT_EQ(enumSubKeys(Hive::Users, L"", users), kErrorSuccess);
    // The current user's key is the single one below Users. Its name is taken from the list and
    // not written into the test, so the test runs under any account.
    ASSERT_EQ(users.size(), 1u);
    Value value;
    ASSERT_EQ(readValue(Hive::Users, users[0] + L"\\Software\\App", L"v", value), kErrorSuccess);
    EXPECT_EQ(value.number, 3u);
}

TEST_F(RegistryTest, MissingKeysValuesAndBadInput) {
    Value value;
    std::vector<std::wstring> names;
    // A missing key and a missing value give the same code, so a caller cannot tell them apart by
    // it.
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\Nothing"), platform::kErrorFileNotFound);
    EXPECT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE\\Nothing", L"v", value), platform::kErrorFileNotFound);
    EXPECT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE", L"nothing", value), platform::kErrorFileNotFound);
    EXPECT_EQ(enumValues(Hive::LocalMachine, L"SOFTWARE\\Nothing", names), platform::kErrorFileNotFound);
    EXPECT_EQ(deleteValue(Hive::LocalMachine, L"SOFTWARE", L"nothing"), platform::kErrorFileNotFound);
    // An empty name within a path or at its start is invalid, but one backslash at the end is
    // accepted, as the check of "SOFTWARE\" shows.
    EXPECT_EQ(createKey(Hive::LocalMachine, L"SOFTWARE\\\\Double"), platform::kErrorInvalidParameter);
    EXPECT_EQ(openKey(Hive::LocalMachine, L"\\SOFTWARE"), platform::kErrorInvalidParameter);
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\"), kErrorSuccess);
    Value tooWide = Value::dword(0);
    // This is 2^32, one more than a dword can hold. It has to be refused, not cut down to 0.
    tooWide.number = 0x100000000ull;
    EXPECT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\X", L"v", tooWide), platform::kErrorInvalidParameter);
    Value unknownType;
    unknownType.type = static_cast<ValueType>(99);
    EXPECT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\X", L"v", unknownType), platform::kErrorInvalidParameter);
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\X"), platform::kErrorFileNotFound);  // nothing half-written
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\Del\\Child", L"v", Value::dword(1)), kErrorSuccess);
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\Del", L"w", Value::dword(1)), kErrorSuccess);
    // The key is refused because it still has a subkey. Its value "w" is no obstacle: the same
    // delete succeeds further down with "w" still there.
    EXPECT_EQ(deleteKey(Hive::LocalMachine, L"SOFTWARE\\Del"), platform::kErrorAccessDenied);
    // An empty path means the hive itself, which cannot be deleted. The current user's hive must
    // still open afterwards.
    EXPECT_EQ(deleteKey(Hive::LocalMachine, L""), platform::kErrorAccessDenied);
    EXPECT_EQ(deleteKey(Hive::CurrentUser, L""), platform::kErrorAccessDenied);
    EXPECT_EQ(openKey(Hive::CurrentUser, L""), kErrorSuccess);
    EXPECT_EQ(deleteValue(Hive::LocalMachine, L"SOFTWARE\\DEL\\child", L"V"), kErrorSuccess);
    EXPECT_EQ(deleteKey(Hive::LocalMachine, L"SOFTWARE\\Del\\Child"), kErrorSuccess);
    EXPECT_EQ(deleteKey(Hive::LocalMachine, L"SOFTWARE\\Del"), kErrorSuccess);
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\Del"), platform::kErrorFileNotFound);
    // A key made again under the same name starts empty.
    ASSERT_EQ(createKey(Hive::LocalMachine, L"SOFTWARE\\Del"), kErrorSuccess);
    // "w" was never deleted by itself, so an empty list shows that it went with the old key, and
    // that enumeration cleared the stale entry.
    std::vector<std::wstring> names{L"stale"};
    ASSERT_EQ(enumValues(Hive::LocalMachine, L"SOFTWARE\\Del", names), kErrorSuccess);
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryTest, NamesWithQuotesAndSqlTextAreJustNames) {
    // Pasted into an SQL statement, this text would close the string and drop a table. It is used
    // as key name, value name and data, so all three have to be passed as bound or escaped text.
    const std::wstring name = L"x'); DROP TABLE registry_values; --";
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\" + name, name, Value::string(name)), kErrorSuccess);
    Value value;
    ASSERT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE\\" + name, name, value), kErrorSuccess);
    EXPECT_EQ(value.text, name);
    // A seeded value that can still be read shows that the table survived.
    ASSERT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir", value),
              kErrorSuccess);
}

TEST_F(RegistryTest, NamesWithoutAUtf8FormAreRefusedRatherThanMerged) {
    // Stored as UTF-8, L"a\xD800" and L"a\xDC00" would both become "a\uFFFD": one value.
    const std::wstring loneHigh{L'a', static_cast<wchar_t>(0xD800)};
    const std::wstring loneLow{L'a', static_cast<wchar_t>(0xDC00)};
    // 0x110000 is one past the last Unicode code point, 0x10FFFF. It fits because wchar_t has 32
    // bits on Linux.
    const std::wstring beyond{L'a', static_cast<wchar_t>(0x110000)};
    ASSERT_EQ(createKey(Hive::LocalMachine, L"SOFTWARE\\Names"), kErrorSuccess);
    for (const auto& name : {loneHigh, loneLow, beyond}) {
        SCOPED_TRACE(static_cast<std::uint32_t>(name[1]));
        EXPECT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\Names", name, Value::dword(1)), platform::kErrorInvalidParameter);
        EXPECT_EQ(createKey(Hive::LocalMachine, L"SOFTWARE\\" + name), platform::kErrorInvalidParameter);
        Value value;
        // Reading refuses such a name too. An answer of "not found" would hide that the name can
        // never exist.
        EXPECT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE\\Names", name, value), platform::kErrorInvalidParameter);
    }
    // A real U+FFFD is a valid character and may be stored. The list below then holds just this
    // one name, so the refused writes left nothing behind.
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\Names", L"a\uFFFD", Value::dword(2)), kErrorSuccess);
    std::vector<std::wstring> names;
    ASSERT_EQ(enumValues(Hive::LocalMachine, L"SOFTWARE\\Names", names), kErrorSuccess);
    EXPECT_EQ(names, std::vector<std::wstring>{L"a\uFFFD"});
}

TEST_F(RegistryTest, ADatabaseTheProcessMayNotWriteIsStillRead) {
    // Changing to another user needs root rights, so the test is skipped for other accounts.
    if (geteuid() != 0) GTEST_SKIP() << "needs to take another user's identity";
    // The value has to be written before the identity changes, as the child may only read.
    ASSERT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\Shared", L"kept", Value::dword(7)), kErrorSuccess);
    // Another user may enter the root and read its files, but create nothing in it.
    for (fs::path folder = root.path(); folder != folder.parent_path(); folder = folder.parent_path()) {
        std::error_code ec;
        // Each folder on the way up needs the right to be entered, or the child could not reach
        // the database. The loop ends at "/", which is its own parent. Errors are dropped here; if
        // a needed right is missing, the child's read fails with 11.
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add, ec);
    }
    // Reading without writing matters for the folder too: in WAL mode SQLite keeps side files next
    // to the database, and this user cannot create them.
    fs::permissions(root.path(), fs::perms::others_read, fs::perm_options::add);
    fs::permissions(root.path() / "machine.sqlite", fs::perms::others_read, fs::perm_options::add);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on every path, so it neither runs the fixture's destructor
    // nor goes on with the parent's tests. Its checks reach the parent as exit codes, since a
    // failed expectation in the child would be lost.
    if (pid == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        Value value;
        if (readValue(Hive::LocalMachine, L"SOFTWARE\\Shared", L"kept", value) != kErrorSuccess) _exit(11);
        if (value.number != 7) _exit(12);
        if (writeValue(Hive::LocalMachine, L"SOFTWARE\\Shared", L"new", Value::dword(1)) != platform::kErrorAccessDenied)
            _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 identity, 11 read failed, 12 wrong value, 13 write not refused";
}

TEST_F(RegistryTest, UnwritableDatabaseIsAnIoFailure) {
    // A folder in the database's place cannot be opened as a database.
    std::filesystem::create_directories(root.path() / "machine.sqlite");
    // The folder has to be in place before this first registry call, which would otherwise create
    // the database file there.
    Value value;
    EXPECT_EQ(readValue(Hive::LocalMachine, L"SOFTWARE", L"v", value), kErrorRegistryIoFailed);
    EXPECT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE", L"v", Value::dword(1)), kErrorRegistryIoFailed);
}

TEST_F(RegistryTest, SeveralProcessesWriteAtOnce) {
    constexpr int kProcesses = 3;
    constexpr int kValues = 40;
    ASSERT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE"), kErrorSuccess);  // the parent holds a connection too
    std::vector<pid_t> children;
    // All children are forked before the first wait, so their writes overlap. They also compete to
    // create the key SOFTWARE\Shared, which does not exist yet.
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                // Names run from p0v0 to p2v39, so no two processes write the same value and every
                // write must leave its own entry.
                const std::wstring name = L"p" + std::to_wstring(p) + L"v" + std::to_wstring(i);
                // The comparison adds 1 for each failed write. The exit code only tells whether
                // there were any.
                failures += writeValue(Hive::LocalMachine, L"SOFTWARE\\Shared", name, Value::dword(i)) != kErrorSuccess;
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::wstring> names;
    ASSERT_EQ(enumValues(Hive::LocalMachine, L"SOFTWARE\\Shared", names), kErrorSuccess);
    // 3 processes with 40 values make 120 names; a lost write would show as a smaller count.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses * kValues));

    // The file is opened directly through SQLite. WAL mode is stored in the database itself, so a
    // new connection sees the mode the registry has set.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root.path() / "machine.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text belongs to the statement, so it is compared before the statement is finalized.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    // The statement goes before the connection, because sqlite3_close refuses to close while one
    // is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace
