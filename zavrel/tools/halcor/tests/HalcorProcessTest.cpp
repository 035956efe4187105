// HalcorProcessTest.cpp — the real Halcor program on manifests written through Nembra in a
// temporary system root.
#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <TempSystemRoot.h>
#include <RunProgram.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kUsage[] = "usage: halcor <path_to_InstallData>\n       The path is normally [INSTALLDIR]/InstallData\n";
const wchar_t kManifest[] = L"C:\\App\\InstallData\\Nembra.sqlite";

class HalcorTest : public ::testing::Test {
protected:
    testprograms::ProgramRun halcor(const std::vector<std::string>& arguments) {
        return testprograms::runProgram(testprograms::buildFolder() / "Halcor", arguments,
                                        root.path() / "halcor-output.txt");
    }

    /// A manifest with a product (two links to its product DU, the later one counts, then a link
    /// to another DU of another revision, as an install records the setup core last), its
    /// language pack, a patch whose only link names another DU (its revision stands in), a
    /// disabled product and a product without DU links.
    void writeInstallation() {
        auto m = SqliteManifest::GetSqliteManifest(kManifest, SqliteManifest::ManifestOpenType::OpenOrCreate, L"test");
        ASSERT_TRUE(m);
        m->AddInstallEntry({-1, L"prod", L"Product", L"setup.product-4.0-core-nu", L"", L"The Product"});
        m->AddInstallEntry({-1, L"prodfr", L"Product", L"setup.product-4.0-fr-nu", L"", L"Language pack"});
        m->AddInstallEntry({-1, L"patch", L"Patch", L"setup.patch-4.0.1-core-nu", L"", L"Fix | one"});
        m->AddInstallEntry({-1, L"old", L"Product", L"setup.old-1.0-core-nu", L"", L"Disabled"});
        m->AddInstallEntry({-1, L"bare", L"Product", L"setup.bare-2.0-core-nu", L"", L"Caf\u00e9"});
        m->AddInstallEntryPrime({4, 0});
        m->AddDU({-1, L"setup.product", L"4.0", L"core", L"nu", L"4.0.3", 1});
        m->AddDU({-1, L"setup.product", L"4.0", L"core", L"nu", L"4.0.7", 1});
        m->AddDU({-1, L"setup.fix", L"4.0.1", L"core", L"nu", L"4.0.1.2", 1});
        m->AddDU({-1, L"setup.core.prime", L"4.0", L"core", L"nu", L"9.9.9.9", 1});
        m->AddDUHaveInfo({1, 1});
        m->AddDUHaveInfo({1, 2});
        m->AddDUHaveInfo({1, 4});
        m->AddDUHaveInfo({3, 3});
        m->CloseDB();
    }

    fs::path manifestHost() const { return platform::toHostPath(std::wstring(kManifest)); }

    testsupport::TempSystemRoot root;
};

}  // namespace

TEST_F(HalcorTest, PrintsOneLinePerEnabledCoreProductOrPatchWithItsRevision) {
    writeInstallation();
    const std::string expected =
        "setup.product-4.0-core-nu|The Product|Product|4.0.7\n"
        "setup.patch-4.0.1-core-nu|Fix | one|Patch|4.0.1.2\n"
        "setup.bare-2.0-core-nu|Caf\xc3\xa9|Product|\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"C:\\App\\InstallData"}, {"C:\\App\\InstallData\\"}, {"C:\\App\\InstallData", "a", "b"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const testprograms::ProgramRun run = halcor(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, expected);
    }
}

TEST_F(HalcorTest, WithASecondArgumentPrintsTheLatestSetupLanguage) {
    auto m = SqliteManifest::GetSqliteManifest(kManifest, SqliteManifest::ManifestOpenType::OpenOrCreate, L"test");
    ASSERT_TRUE(m);
    m->CloseDB();
    m.reset();
    testprograms::ProgramRun run = halcor({"C:\\App\\InstallData", "x"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");

    m = SqliteManifest::GetSqliteManifest(kManifest, SqliteManifest::ManifestOpenType::OpenExisting, L"");
    ASSERT_TRUE(m);
    m->AddTransaction({-1, 100, L"install", L"prod", L"u", L"de", 1});
    m->AddTransaction({-1, 200, L"modify", L"prod", L"u", L"ja", 1});
    m->AddTransaction({-1, 0, L"modify", L"prod", L"u", L"fr", 0});
    m->CloseDB();
    run = halcor({"C:\\App\\InstallData", "x"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "ja");
}

TEST_F(HalcorTest, ErrorsPrintTheirTextAndTheUsageAndEndWithMinusOne) {
    testprograms::ProgramRun run = halcor({});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, std::string("Error: Not enough parameters\n") + kUsage);

    run = halcor({"C:\\App\\InstallData"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output,
              std::string("Error: Install manifest not found at location: C:\\App\\InstallData\\Nembra.sqlite\n") + kUsage);

    // Faults the manifest library raises end the same way, with its text, never as a crash.
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"no database", std::string(4096, 'x')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(manifestHost(), c.bytes);
        run = halcor({"C:\\App\\InstallData"});
        EXPECT_EQ(run.exitCode, 255) << run.output;
        EXPECT_EQ(run.output.rfind("Error: unable to read install manifest at: C:\\App\\InstallData\\Nembra.sqlite: ", 0), 0u)
            << run.output;
        EXPECT_TRUE(testsupport::readFile(manifestHost()) == c.bytes) << "the manifest file changed";
    }

    // A file of no bytes is a manifest whose first open was cut short: there is none to read.
    testsupport::writeFile(manifestHost(), "");
    run = halcor({"C:\\App\\InstallData"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, std::string("Error: unable to read install manifest at: C:\\App\\InstallData\\Nembra.sqlite\n") + kUsage);
    EXPECT_EQ(testsupport::readFile(manifestHost()), "");
}

// A table the manifest can do without is made again in the tool's copy, never in the file.
TEST_F(HalcorTest, AMissingTableIsMadeInTheCopyOnly) {
    writeInstallation();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(manifestHost().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE CachedDUProperty", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = testsupport::readFile(manifestHost());
    const auto modified = fs::last_write_time(manifestHost());
    const testprograms::ProgramRun run = halcor({"C:\\App\\InstallData"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.substr(0, 26), "setup.product-4.0-core-nu|");
    EXPECT_TRUE(testsupport::readFile(manifestHost()) == before) << "the manifest file changed";
    EXPECT_EQ(fs::last_write_time(manifestHost()), modified);
}

// A damaged manifest is an error to the tool as it is to the engine: each case ends with
// exit code -1 and the reason, and the installation's file is never changed by reading it.
TEST_F(HalcorTest, ADamagedManifestEndsWithAnErrorAndReadingNeverChangesTheFile) {
    struct Case {
        const char* name;
        const char* statements;
        std::string reason;
    };
    const Case cases[] = {
        // Opening the copy makes the table again, empty: the links of the entries lead nowhere,
        // and the product DU's own link cannot be told, so the entry's last link is named.
        {"no DU table", "DROP TABLE DU",
         "the manifest is damaged: the install entry setup.product-4.0-core-nu is linked to the DU 4, which the "
         "manifest does not hold"},
        {"a link to a DU the manifest does not hold", "DELETE FROM DU WHERE pk = 2",
         "the manifest is damaged: the install entry setup.product-4.0-core-nu is linked to the DU 2, which the "
         "manifest does not hold"},
        {"an install entry type the manifest never writes", "UPDATE InstallEntry SET type = 'Bogus' WHERE id = 'bare'",
         "the manifest is damaged"},
        {"a name of megabytes", "UPDATE InstallEntry SET name = hex(zeroblob(600000)) WHERE id = 'prod'",
         "the manifest is damaged: A value of table InstallEntry holds 1200000 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(manifestHost());
        writeInstallation();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(manifestHost().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.statements, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const std::string damaged = testsupport::readFile(manifestHost());
        const auto modified = fs::last_write_time(manifestHost());
        const testprograms::ProgramRun run = halcor({"C:\\App\\InstallData"});
        EXPECT_EQ(run.exitCode, 255);
        // One line: no product line was printed before the damage was found.
        EXPECT_EQ(run.output.rfind("Error: unable to read install manifest at: C:\\App\\InstallData\\Nembra.sqlite: " +
                                       c.reason, 0),
                  0u)
            << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_TRUE(testsupport::readFile(manifestHost()) == damaged) << "the manifest file changed";
        EXPECT_EQ(fs::last_write_time(manifestHost()), modified);
    }
    // Nothing of the private copies stays behind.
    for (const auto& entry : fs::directory_iterator(platform::toHostPath(platform::tempFolder())))
        ADD_FAILURE() << "left behind: " << entry.path();
}
