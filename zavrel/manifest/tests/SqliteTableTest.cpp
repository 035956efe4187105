// SqliteTableTest.cpp — the table layer on a real SQLite file: statements as built and logged,
// filters, key handling, refusals, quoting, savepoint names.
#include "ManifestSchema.h"
#include "SqliteTable.h"

#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/shared/StringConversion.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// A raw connection to a file in a temporary root with the manifest's table objects on it.
class SqliteTableTest : public ::testing::Test {
protected:
    // Creates the tables in CreationOrder, so a table's index in the vector is its place in that
    // list. Each SqliteTable keeps a pointer to its schema; std::map leaves its elements where
    // they are when more are added, so the earlier pointers stay good. EXPECT is used because
    // gtest's fatal assertions cannot be used in a constructor.
    SqliteTableTest() {
        EXPECT_EQ(sqlite3_open((root.path() / "tables.sqlite").c_str(), &db), SQLITE_OK);
        for (const char* name : ManifestSchema::CreationOrder) {
            auto& schema = schemas[name];
            ManifestSchema::DefineTable(schema, name);
            tables.push_back(std::make_unique<SqliteTable>(db, &schema));
            EXPECT_TRUE(tables.back()->CreateTable());
        }
    }
    // The table objects work on this connection, so they are destroyed before it is closed.
    ~SqliteTableTest() override {
        tables.clear();
        sqlite3_close(db);
    }

    // The name must be one of the created tables, because the lookup yields a null pointer for
    // others and the result is dereferenced unchecked.
    SqliteTable& table(const char* name) { return *FindTableByName(tables, name); }
    // The row points at the fixture's own schema object, the same one the table holds. The number
    // of values is not checked, which lets tests build rows that are too short or too long.
    SqliteRow row(const char* name, Values values) { return SqliteRow{&schemas[name], std::move(values)}; }
    std::vector<Values> all(const char* name) {
        std::vector<SqliteRow> rows;
        EXPECT_TRUE(table(name).SelectAll(rows));
        std::vector<Values> values;
        for (auto& r : rows) values.push_back(r.fieldValues);
        return values;
    }

    testsupport::TempSystemRoot root;
    // Initialised from root, so it has to be declared after it.
    testsupport::LogCapture log{root.path()};
    sqlite3* db = nullptr;
    std::map<std::string, SqliteTableSchema> schemas;
    std::vector<std::unique_ptr<SqliteTable>> tables;
};

TEST_F(SqliteTableTest, FiltersNameTheirRowsByKeyAloneOrByEverySetValue) {
    // Empty text leaves a column out of the clause, and so does -1 in an integer column, while 0
    // is compared. A set key drops all other conditions. InstallEntryPrime has a first column
    // named pk that SQLite does not generate, so there it is joined with the other values like any
    // column.
    struct Case {
        const char* name;
        const char* table;
        Values values;
        std::string clause;
    } const cases[] = {
        {"key alone", ManifestSchema::InstallEntry, {"5", "", "", "", "", ""}, "pk='5'"},
        {"no key", ManifestSchema::InstallEntry, {"-1", "a", "", "", "", ""}, "id='a'"},
        {"key wins over other values", ManifestSchema::InstallEntry, {"5", "a", "Product", "", "", ""}, "pk='5'"},
        {"integer wildcards left out", ManifestSchema::TransactionElement, {"1-2", "1", "-1", "0", "-1"},
         "coordinate='1-2' AND isInstall='1' AND done='0'"},
        {"quote doubled", ManifestSchema::InstallEntry, {"-1", "it's", "", "", "", ""}, "id='it''s'"},
        {"first column of a table without key", ManifestSchema::InstallEntryPrime, {"5", "1"}, "pk='5' AND isEnabled='1'"},
        {"nothing set", ManifestSchema::DU, {"-1", "", "", "", "", "", "-1"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table(c.table).BuildWhereClause(row(c.table, c.values)).display(), c.clause);
    }
}

TEST_F(SqliteTableTest, InsertLeavesTheKeyToSQLiteAndWritesEveryOtherColumn) {
    // The 17 is dropped and SQLite assigns 1. In the next line the 17 is stored, because the pk of
    // InstallEntryPrime is plain data.
    EXPECT_TRUE(table("DU").Insert(row("DU", {"17", "du", "1.0", "core", "nu", "1", "1"})));
    EXPECT_TRUE(table("InstallEntryPrime").Insert(row("InstallEntryPrime", {"17", "0"})));
    EXPECT_EQ(all("DU"), (std::vector<Values>{{"1", "du", "1.0", "core", "nu", "1", "1"}}));
    EXPECT_EQ(all("InstallEntryPrime"), (std::vector<Values>{{"17", "0"}}));

    // A row without values is turned down with false, whereas one value too many throws
    // out_of_range; neither leaves a row behind.
    EXPECT_FALSE(table("DU").Insert(row("DU", {})));
    EXPECT_THROW(table("DURef").Insert(row("DURef", {"1", "2", "3"})), std::out_of_range);
    EXPECT_EQ(all("DURef").size(), 0u);
}

TEST_F(SqliteTableTest, FailingWriteIsLoggedWithItsStatementAndThrowsBoth) {
    ASSERT_TRUE(table("DU").Insert(row("DU", {"-1", "d'x", "1", "core", "nu", "1", "1"})));
    try {
        // Repeats the five values of the unique group and differs in the installed flag alone,
        // which is not part of the group, so SQLite refuses it.
        table("DU").Insert(row("DU", {"-1", "d'x", "1", "core", "nu", "1", "0"}));
        FAIL() << "a second row for the unique group was taken";
    } catch (const ManifestAccessException& e) {
        // The statement is reported as it ran, without the key column and with the quote in d'x
        // doubled. The log and the exception must carry the same text.
        const std::string statement =
            "insert into DU(id,version,locale,objmodel,revision,installed) values ('d''x','1','core','nu','1','0')";
        EXPECT_EQ(PocoWrapper::toNarrow(e.getStatement()), statement);
        EXPECT_EQ(PocoWrapper::toNarrow(e.getErrorMessage()),
                  "UNIQUE constraint failed: DU.id, DU.version, DU.locale, DU.objmodel, DU.revision");
        EXPECT_STREQ(e.what(), "InstallException thrown");
        EXPECT_EQ(e.code(), ManifestAccessException::Code);
        EXPECT_TRUE(log.contains("Error in SqliteTable::ExecQuery(): "));
        EXPECT_TRUE(log.contains("  Statement: " + statement));
        EXPECT_TRUE(log.contains("  Error:     UNIQUE constraint failed"));
        // Exceptions may be copied while they are passed on, so both texts have to survive a copy.
        const ManifestAccessException copy = e;
        EXPECT_EQ(copy.getStatement(), e.getStatement());
        EXPECT_EQ(copy.getErrorMessage(), e.getErrorMessage());
    }
    EXPECT_EQ(all("DU").size(), 1u);
}

TEST_F(SqliteTableTest, UpdateChangesEveryColumnButTheKeyOfTheRowsTheOldRowNames) {
    auto& du = table("DU");
    ASSERT_TRUE(du.Insert(row("DU", {"-1", "a", "1", "core", "nu", "1", "0"})));
    ASSERT_TRUE(du.Insert(row("DU", {"-1", "b", "1", "core", "nu", "1", "0"})));
    // The old row sets just the key, which picks row 2. The 9 in the new row is ignored, so the
    // row keeps its key while its other columns change.
    EXPECT_TRUE(du.Update(row("DU", {"2", "", "", "", "", "", "-1"}), row("DU", {"9", "c", "2", "en", "64", "3", "1"})));
    EXPECT_EQ(all("DU"), (std::vector<Values>{{"1", "a", "1", "core", "nu", "1", "0"}, {"2", "c", "2", "en", "64", "3", "1"}}));

    // An old row that sets nothing names every row.
    auto& properties = table("CachedDUProperty");
    ASSERT_TRUE(properties.Insert(row("CachedDUProperty", {"d1", "p", "1"})));
    ASSERT_TRUE(properties.Insert(row("CachedDUProperty", {"d2", "p", "2"})));
    EXPECT_THROW(properties.Update(row("CachedDUProperty", {"", "", ""}), row("CachedDUProperty", {"d", "p", "v"})),
                 ManifestAccessException);  // both rows would become equal: the unique group refuses
    auto& instances = table("Instance");
    ASSERT_TRUE(instances.Insert(row("Instance", {"-1", "a", "e"})));
    ASSERT_TRUE(instances.Insert(row("Instance", {"-1", "b", "e"})));
    // Instance accepts equal rows, so the same kind of update that failed above succeeds here.
    // Both rows end up as x and y and keep keys 1 and 2.
    EXPECT_TRUE(instances.Update(row("Instance", {"-1", "", ""}), row("Instance", {"-1", "x", "y"})));
    EXPECT_EQ(all("Instance"), (std::vector<Values>{{"1", "x", "y"}, {"2", "x", "y"}}));
}

TEST_F(SqliteTableTest, EqualRowsRunNoStatement) {
    auto& instances = table("Instance");
    ASSERT_TRUE(instances.DropTable());  // any statement on it would now fail
    // With the table dropped, success is possible just because the equal rows are noticed before a
    // statement is run. The next call differs in one value and throws, which proves the trap
    // works.
    EXPECT_TRUE(instances.Update(row("Instance", {"1", "a", "b"}), row("Instance", {"1", "a", "b"})));
    EXPECT_THROW(instances.Update(row("Instance", {"1", "a", "b"}), row("Instance", {"1", "a", "c"})),
                 ManifestAccessException);
}

TEST_F(SqliteTableTest, DeleteAndSelectRefuseRowsOfAnotherTableAndTakeEmptyFiltersAsAll) {
    auto& instances = table("Instance");
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(instances.Insert(row("Instance", {"-1", id, "e"})));
    // A row already in the vector shows two things: a refused select leaves the caller's rows
    // alone, and a successful one appends to them.
    std::vector<SqliteRow> rows{row("Instance", {"kept"})};
    // A row whose schema belongs to another table is refused with false rather than an exception.
    EXPECT_FALSE(instances.SelectWhere(rows, row("DU", {"-1", "", "", "", "", "", "-1"})));
    EXPECT_FALSE(instances.Delete(row("InstanceRef", {"-1", "-1"})));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fieldValues, Values{"kept"});

    EXPECT_TRUE(instances.SelectWhere(rows, row("Instance", {"-1", "b", ""})));
    ASSERT_EQ(rows.size(), 2u);  // appended after the caller's row
    EXPECT_EQ(rows[1].fieldValues, (Values{"2", "b", "e"}));
    EXPECT_EQ(rows[1].schema, instances.GetSchema());

    EXPECT_TRUE(instances.Delete(row("Instance", {"-1", "", ""})));
    EXPECT_TRUE(all("Instance").empty());
}

TEST_F(SqliteTableTest, NullCellsReadAsEmptyText) {
    // Written directly through SQLite, because the values of a SqliteRow are strings and cannot
    // express NULL. Once read, NULL and empty text can no longer be told apart.
    ASSERT_EQ(sqlite3_exec(db, "insert into Instance(id,ieid) values (NULL,'e')", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(all("Instance"), (std::vector<Values>{{"1", "", "e"}}));
}

TEST_F(SqliteTableTest, FixedQueriesTakeQuotedAndBoundValuesAsData) {
    auto& du = table("DU");
    ASSERT_TRUE(du.Insert(row("DU", {"-1", "o'brien", "1.0", "en", "64", "1", "1"})));
    ASSERT_TRUE(du.Insert(row("DU", {"-1", "o'brien", "2.0", "en", "64", "1", "1"})));
    ASSERT_TRUE(du.Insert(row("DU", {"-1", "o'brien", "2.0", "de", "64", "1", "1"})));
    ASSERT_TRUE(table("DURef").Insert(row("DURef", {"7", "3"})));
    std::vector<SqliteRow> rows;
    // The arguments are id, object model and locale. The version is not part of the query, so keys
    // 1 and 2 both match, while row 3 differs in its locale.
    EXPECT_TRUE(du.SelectPksOfDU(rows, L"o'brien", L"64", L"en"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fieldValues, Values{"1"});
    EXPECT_EQ(rows[1].fieldValues, Values{"2"});

    rows.clear();
    EXPECT_TRUE(du.SelectDUsOfInstallEntry(rows, "7"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fieldValues, (Values{"3", "o'brien", "2.0", "de", "64", "1", "1"}));
    rows.clear();
    // The whole text is bound as one value and equals no entry key. Were it pasted into the
    // statement, the condition would hold for every row.
    EXPECT_TRUE(du.SelectDUsOfInstallEntry(rows, "7 or 1=1"));
    EXPECT_TRUE(rows.empty());
}

TEST_F(SqliteTableTest, CreatingAnExistingTableKeepsItsRows) {
    ASSERT_TRUE(table("Instance").Insert(row("Instance", {"-1", "a", "e"})));
    // The constructor has already created this table, so this is a second creation: it must
    // succeed without replacing the table.
    EXPECT_TRUE(table("Instance").CreateTable());
    EXPECT_EQ(all("Instance").size(), 1u);
}

TEST_F(SqliteTableTest, TablesAreFoundByTheirExactName) {
    // Index 9 is the place of DUAction in CreationOrder, so a change to that list before this
    // entry changes the index.
    EXPECT_EQ(FindTableByName(tables, "DUAction"), tables[9].get());
    EXPECT_EQ(FindTableByName(tables, "duaction"), nullptr);
    EXPECT_EQ(FindTableByName(tables, "Unknown"), nullptr);
}

TEST_F(SqliteTableTest, SavepointNamesNeverEndTheStatement) {
    EXPECT_EQ(SavepointStatement(L"syncManifestMetaInfo"), "SAVEPOINT syncManifestMetaInfo");
    EXPECT_EQ(ReleaseStatement(L"Point_2"), "RELEASE Point_2");
    EXPECT_EQ(RollbackToStatement(L"A"), "ROLLBACK TO A");
    const std::wstring hostile = L"x\"; DROP TABLE DU; --";
    // Plain names of letters, digits and underscores go in bare. Others are put in double quotes
    // with inner quotes doubled, so the semicolons stay part of the name.
    EXPECT_EQ(SavepointStatement(hostile), "SAVEPOINT \"x\"\"; DROP TABLE DU; --\"");
    // Running the pair shows that both statements spell the name alike; otherwise SQLite would
    // find no savepoint to release. DU must still exist afterwards.
    EXPECT_TRUE(SqliteTable::ExecQuery(db, SavepointStatement(hostile).c_str()));
    EXPECT_TRUE(SqliteTable::ExecQuery(db, ReleaseStatement(hostile).c_str()));
    EXPECT_TRUE(table("DU").ExistsInFile());
}

using SqliteTableDeathTest = SqliteTableTest;

TEST_F(SqliteTableDeathTest, UpdateOfRowsOfDifferentLengthsEndsTheProcess) {
    // gtest runs the statement in a child process, so this one survives. The pattern is a regular
    // expression matched against the child's error output and contains the asserted condition
    // itself, so rewording that condition means changing it here too.
    EXPECT_DEATH(table("DURef").Update(row("DURef", {"1", "2"}), row("DURef", {"1"})),
                 "oldRow.fieldValues.size\\(\\) == newRow.fieldValues.size\\(\\)");
}

TEST_F(SqliteTableDeathTest, ATableNeedsAConnectionAndADefinition) {
    // The other argument is valid in both calls, so each message can come from the one null
    // pointer alone.
    EXPECT_DEATH(SqliteTable(nullptr, &schemas["DU"]), "Assert\\(dbh\\)");
    EXPECT_DEATH(SqliteTable(db, nullptr), "Assert\\(schema\\)");
}

}  // namespace
