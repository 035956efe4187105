// ManifestRecordsTest.cpp — every record kind written and read back through a manifest, the
// conversions of the data binding, and rows of a file whose tables hold something else.
#include "ManifestTestSupport.h"
#include "SqliteManifest_DataBinding.h"

#include <zavrel/manifest/ManifestAccessException.h>

#include <functional>

namespace {

using manifesttest::ManifestTest;
using Values = std::vector<std::string>;

// Turns a record into its list of texts, so that records of different types can be compared and
// printed by one kind of expectation. The list starts empty because ToValueList asserts that it
// is; a list reused from an earlier call would end the process.
template <class Record>
Values valuesOf(const Record& record) {
    Values values;
    ToValueList(record, values);
    return values;
}

// Texts that must survive the trip: quotes, German and Japanese letters, a long text.
const std::wstring kQuoted = L"it's \"x\"";
const std::wstring kGerman = L"Größenänderung";
const std::wstring kJapanese = L"製品名テスト";

using ManifestRecordsTest = ManifestTest;

// The cases share one manifest and run in array order, but each writes to a table of its own, so
// row 0 is the row just written. The tables declare no foreign keys; the number 1 in the prime and
// reference records is simply the key the first entry, DU and instance receive.
TEST_F(ManifestRecordsTest, EveryRecordKindComesBackAsItWasWritten) {
    auto manifest = create();
    ASSERT_TRUE(manifest);
    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<Values()> read;
        Values expected;
    };
    // A key of -1 marks a record not stored yet; the database gives the real one.
    const ManifestInstallEntry entry{-1, kQuoted, L"Product", kGerman, L"oem", kJapanese};
    const ManifestDU du{-1, kGerman, L"1.0", L"ja", L"64", L"1.0.2", 1};
    const ManifestInstance instance{-1, kJapanese, kQuoted};
    // 4102444800 is above 2147483647, so a timestamp squeezed into 32 bits anywhere on the way
    // would come back changed.
    const ManifestDUTransaction transaction{-1, 4102444800LL, L"Install", kJapanese, kQuoted, L"de", 0};
    const ManifestHistoryDU history{-1, kGerman, L"1.0", L"de", L"32", L"7", L"C:\\Programme\\" + kGerman + L"\\"};
    const ManifestInstallEntryPrime prime{1, 0};
    const ManifestInstallEntryDUHaveInfo duRef{1, 1};
    const ManifestInstanceRef instanceRef{1, 1};
    const ManifestDUAction action{1, 1, L"Install"};
    const ManifestTransactionProperty property{kQuoted, kJapanese, L"1-2-3", 1};
    const ManifestTransactionElement element{L"1-2-3", 1, 0, 0, 1};
    const ManifestCachedDUProperty cached{kGerman, kQuoted, kJapanese};
    // Replaces the leading -1 with the key the first row of an autoincrement table gets. For
    // example, the instance goes in with -1 as its first value and is expected back with 1, the
    // other values unchanged. Records without a key of their own are compared as they are.
    const auto withKey = [](Values values) {
        values[0] = "1";
        return values;
    };
    // The lambdas hold references to the manifest and the records above and run later in the loop,
    // while the expected values are worked out here, before anything is written.
    const Case cases[] = {
        {"install entry", [&] { manifest->AddInstallEntry(entry); },
         [&] { return valuesOf(manifest->GetAllInstallEntries()->at(0)); }, withKey(valuesOf(entry))},
        {"install entry prime", [&] { manifest->AddInstallEntryPrime(prime); },
         [&] { return valuesOf(manifest->GetAllInstallEntryPrimes()->at(0)); }, valuesOf(prime)},
        {"DU", [&] { manifest->AddDU(du); }, [&] { return valuesOf(manifest->GetDUs()->at(0)); }, withKey(valuesOf(du))},
        {"DU reference", [&] { manifest->AddDUHaveInfo(duRef); },
         [&] { return valuesOf(manifest->GetInstallEntryDUHaveInfos()->at(0)); }, valuesOf(duRef)},
        {"instance", [&] { manifest->AddInstance(instance); },
         [&] { return valuesOf(manifest->GetInstances()->at(0)); }, withKey(valuesOf(instance))},
        {"instance reference", [&] { manifest->AddInstanceRef(instanceRef); },
         [&] { return valuesOf(manifest->GetInstanceRefs()->at(0)); }, valuesOf(instanceRef)},
        {"transaction, timestamp past 2038", [&] { manifest->AddTransaction(transaction); },
         [&] { return valuesOf(manifest->GetTransactions()->at(0)); }, withKey(valuesOf(transaction))},
        {"history DU", [&] { manifest->AddHistoryDU(history); },
         [&] { return valuesOf(manifest->GetHistoryDUs()->at(0)); }, withKey(valuesOf(history))},
        {"DU action", [&] { manifest->AddDUAction(action); },
         [&] { return valuesOf(manifest->GetDUActions()->at(0)); }, valuesOf(action)},
        {"transaction property", [&] { manifest->AddTransactionProperty(property); },
         [&] { return valuesOf(manifest->GetProperties()->at(0)); }, valuesOf(property)},
        {"transaction element", [&] { manifest->AddTransactionElement(element); },
         [&] { return valuesOf(manifest->GetTransactionElements()->at(0)); }, valuesOf(element)},
        {"cached DU property", [&] { manifest->AddCachedDUProperty(cached); },
         [&] { return valuesOf(manifest->GetCachedDUProperties()->at(0)); }, valuesOf(cached)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        EXPECT_EQ(c.read(), c.expected);
    }
    // The file holds UTF-8 that the plain sqlite3 tool shows as it is.
    EXPECT_EQ(sqlite3("select name, duid from InstallEntry;\n"), "製品名テスト|Größenänderung\n");
    // typeof tells how SQLite stored the cell: the timestamp must be an integer in the file, not a
    // text with the same digits.
    EXPECT_EQ(sqlite3("select timestamp, typeof(timestamp) from DUTransaction;\n"), "4102444800|integer\n");
}

// An empty text stands for NULL in a text field and -1 in a number field, so a reader of the
// record cannot tell a NULL text from one stored empty.
TEST_F(ManifestRecordsTest, NullCellsReadAsEmptyTextAndUnknownNumbers) {
    auto manifest = create();
    manifest->AddDU({-1, L"du", L"1.0", L"core", L"nu", L"1", 1});
    manifest->AddTransaction({-1, 5, L"Install", L"p", L"u", L"en", 1});
    // The tool's error output is merged into its result, so an empty answer proves that both
    // updates ran. They come from a second process while the manifest is still open; a lock held
    // by it would show up here as an error text.
    ASSERT_EQ(sqlite3("update DU set locale = NULL, installed = NULL;\n"
                      "update DUTransaction set timestamp = NULL, type = NULL;\n"),
              "");
    const ManifestDU du = manifest->GetDUs()->at(0);
    EXPECT_EQ(du.locale, L"");
    EXPECT_EQ(du.installed, -1);
    const ManifestDUTransaction transaction = manifest->GetTransactions()->at(0);
    EXPECT_EQ(transaction.timestamp, -1);
    EXPECT_EQ(transaction.type, L"");
    // The cell that was not set to NULL keeps its value, so NULLs earlier in the row do not shift
    // the later ones.
    EXPECT_EQ(transaction.commit, 1);
}

TEST(ManifestDataBinding, NumbersAreDecimalTextsAndUnreadableOnesAreUnknown) {
    EXPECT_EQ(valuesOf(ManifestDU{-1, L"id", L"1.0", L"core", L"nu", L"2", 1}),
              (Values{"-1", "id", "1.0", "core", "nu", "2", "1"}));
    // Both values lie outside the 32-bit range, one on either side. The timestamp is the second
    // value of the list, after the key.
    for (const std::int64_t timestamp : {-4102444800LL, 4102444800LL}) {
        SCOPED_TRACE(timestamp);
        const Values values = valuesOf(ManifestDUTransaction{3, timestamp, L"", L"", L"", L"", 0});
        EXPECT_EQ(values[1], std::to_string(timestamp));
        ManifestDUTransaction back;
        FromValueList(values, back);
        EXPECT_EQ(back.timestamp, timestamp);
    }
    // Leading blanks are skipped and reading stops at the first character that is no digit, so
    // "12abc" gives 12. Without any digits the result is -1, and 99999999999, too large for an
    // int, also gives -1 instead of a clamped or wrapped number.
    struct Case {
        const char* text;
        int expected;
    } const cases[] = {{"12", 12}, {" 12", 12}, {"12abc", 12}, {"-7", -7}, {"abc", -1}, {"", -1}, {"99999999999", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at 5 shows that an unreadable text overwrites the field with -1 and does not
        // leave the old value standing.
        ManifestInstanceRef record{5, 5};
        FromValueList(Values{c.text, "0"}, record);
        EXPECT_EQ(record.iepk, c.expected);
        EXPECT_EQ(record.instpk, 0);
    }
}

// The row has three values (pk, revisionedDuId, duFolderLastSeen) where a history record takes
// seven. Reading by position would put revisionedDuId into coreDuId and the folder into version,
// so the count is checked first.
TEST_F(ManifestRecordsTest, RowsOfATableWithAnotherLayoutAreRefusedNotMisread) {
    // A history table of an older layout: three columns.
    ASSERT_EQ(sqlite3("create table MetaInfo (key varchar(64),value varchar(64), unique(key,value));\n"
                      "insert into MetaInfo values ('version','0'),('installiverse_id','old');\n"
                      "create table HistoryDU (pk integer primary key autoincrement,revisionedDuId varchar(256),"
                      "duFolderLastSeen varchar(1024), unique(revisionedDuId));\n"
                      "insert into HistoryDU(revisionedDuId,duFolderLastSeen) values ('a-1.0-core-nu,1','C:\\a');\n"),
              "");
    // Opening does not compare table layouts: the file is accepted, and the mismatch surfaces when
    // the table is read.
    auto manifest = openExisting();
    ASSERT_TRUE(manifest);
    // MetaInfo has no real_version row here, so the version reported is the one under the key
    // version.
    EXPECT_EQ(std::static_pointer_cast<SqliteManifest>(manifest)->GetSchemaVersion(), L"0");
    // A try block instead of EXPECT_THROW, because the message is checked too: it has to name the
    // table and both counts.
    try {
        manifest->GetHistoryDUs();
        FAIL() << "a three-value row was read as a history record";
    } catch (const ManifestAccessException& e) {
        EXPECT_EQ(e.getErrorMessage(), L"a row of table HistoryDU has 3 values where 7 are expected");
    }
}

// A wrong count in a row from a file raises an exception, but the same mistake by a direct caller
// of the binding functions is a programming error and stops at an assertion. EXPECT_DEATH runs the
// statement in a child process and matches the pattern against its error output, hence the escaped
// parentheses.
TEST(ManifestDataBindingDeathTest, ValueListsOfTheWrongLengthEndTheProcess) {
    ManifestInstance instance;
    EXPECT_DEATH(FromValueList(Values{"1", "a", "b", "c"}, instance), "valueList.size\\(\\) == 3");
    // ToValueList fills an empty list and does not append to one in use; a leftover value would
    // shift the positions of those after it.
    Values filled{"x"};
    EXPECT_DEATH(ToValueList(instance, filled), "valueList.empty\\(\\)");
}

}  // namespace
