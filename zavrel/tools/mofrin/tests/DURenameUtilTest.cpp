// DURenameUtilTest.cpp — DU renames with the MSI re-GUID on packages built by wixl and msibuild
// and read back by msiinfo: new product code and component GUIDs that the seed then names, the
// rows that keep their GUIDs, and every failure leaving "content.msi" byte for byte as it was.
#include <zavrel/tools/mofrin/DURenameUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/RenameDeploymentUnitTransform.h>

#include "GuidSource.h"

#include <MsiTestFiles.h>
#include <OutputCapture.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>

namespace fs = std::filesystem;

namespace {

// Exercises the re-GUID of a DU on real MSI databases, by itself and as part of a rename. The
// fixture writes a seed into a temporary DU folder, and tests add a content.msi whose Component
// rows they choose. After a call they read back the tables and the seed, or compare bytes to show
// that a failure changed nothing. Failures are provoked by damaged tables, a GUID source that
// fails, or a fetch set to fail after a number of rows. The console level and the GUID source
// outlive a test, so TearDown resets them.
constexpr char kOldProductCode[] = "{AAAAAAAA-0000-4000-8000-000000000001}";

// A DU seed with the three actions the re-GUID writes, and one it leaves alone.
constexpr char kSeed[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<deploymentUnit id="reports.server-4.0-core-nu">
  <requiredDeploymentUnit ref="reports.common-4.0-core"/>
  <actions>
    <action id="UninstallDUBundle"><args><arg name="guid" value="AAAAAAAA-0000-4000-8000-000000000001"/></args></action>
    <action id="AddARPEntry"><args><arg name="PRODUCT_CODE" value="OLD-ARP"/></args></action>
    <action id="RemoveARPEntry"><args><arg name="PRODUCT_CODE" value="OLD-ARP"/></args></action>
    <action id="addarpentry"><args><arg name="PRODUCT_CODE" value="OLD-ARP"/></args></action>
  </actions>
</deploymentUnit>
)";

// The header of a table import: column names, then column types, then the table name with its key
// column. In the types a capital letter allows null, and the number gives the width, so "s72" is a
// required string of up to 72 characters and "i2" a two-byte integer.
const std::string kComponentHeader =
    "Component\tComponentId\tDirectory_\tAttributes\tCondition\tKeyPath\r\n"
    "s72\tS38\ts72\ti2\tS255\tS72\r\n"
    "Component\tComponent\r\n";

bool failingGuidSource(platform::Guid&) { return false; }

// The members are public because prepare steps reach them through a DURenameUtilTest reference,
// which a derived test class may not do with protected members.
class DURenameUtilTest : public ::testing::Test {
public:
    void SetUp() override {
        // Keeps info and warning lines quiet; a test that needs a warning has to raise the level
        // itself.
        setConsoleLogLevel(L"error");
        testsupport::writeFile(duFolder() / "seed.xml", kSeed);
    }
    void TearDown() override {
        setConsoleLogLevel(L"info");
        setGuidSource(nullptr);
    }

    fs::path duFolder() const { return root_.path() / "drives" / "c" / "out" / "dunit" / "reports.server-4.0-core-nu"; }
    fs::path msi() const { return duFolder() / "content.msi"; }
    std::wstring seedPath() const { return L"C:\\out\\dunit\\reports.server-4.0-core-nu\\seed.xml"; }

    // The wixl package with a Component table of the given (id, Attributes) rows.
    void buildPackage(const std::vector<std::pair<std::string, std::string>>& rows) {
        testsupport::buildMsi(msi(), kOldProductCode, {{"base", "{11111111-0000-4000-8000-000000000000}", false}});
        std::string idt = kComponentHeader;
        // The counter supplies the last digit of each GUID, so rows get distinct GUIDs. It has
        // room for one digit, which limits a package to nine rows.
        int n = 0;
        for (const auto& [id, attributes] : rows)
            idt += id + "\t{11111111-0000-4000-8000-00000000000" + std::to_string(++n) + "}\tINSTALLDIR\t" + attributes + "\t\t\r\n";
        // Replaces the Component table that the build made, since the Attributes values must be
        // free to choose.
        testsupport::importTable(msi(), "Component", idt);
    }
    // Maps each Component key to its ComponentId, the first two columns of the exported rows.
    std::map<std::string, std::string> componentGuids() const {
        std::map<std::string, std::string> guids;
        for (const auto& row : testsupport::exportRows(msi(), "Component")) guids[row.at(0)] = row.at(1);
        return guids;
    }
    // Returns an empty text when the Property table has no ProductCode row.
    std::string productCode() const {
        for (const auto& row : testsupport::exportRows(msi(), "Property"))
            if (row.at(0) == "ProductCode") return row.at(1);
        return "";
    }
    std::string seed() const { return testsupport::readFile(duFolder() / "seed.xml"); }

    const std::wstring root_w = L"C:\\out";
    const ResolvedID du_{L"reports.server-4.0-core-nu"};
    testsupport::TempSystemRoot root_;
};

// Accepts 38 characters: two braces, 32 digits and 4 hyphens. Letters must be upper case, so a
// GUID in lower case is refused.
bool looksLikeGuidText(const std::string& text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        // With the opening brace at 0, groups of 8, 4, 4 and 4 digits put the hyphens at 9, 14, 19
        // and 24.
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? text[i] != '-' : !(std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] >= 'A' && text[i] <= 'F')))
            return false;
    }
    return true;
}

TEST(NewGuidStringTest, MakesThirtyEightUpperCaseCharactersAndDiffersEachTime) {
    const std::wstring first = newGuidString();
    const std::wstring second = newGuidString();
    EXPECT_TRUE(looksLikeGuidText(std::string(first.begin(), first.end()))) << std::string(first.begin(), first.end());
    // Index 15 is the first digit of the third group, just after the hyphen at 14.
    EXPECT_EQ(first[15], L'4');  // version 4
    EXPECT_NE(first, second);
}

// Attributes is a set of bits: 4 marks a registry key path and 32 an ODBC data source, and a
// component with either keeps its GUID. So 4, 32 and 36 (32 + 4) are kept, while 0 and 256 have
// neither bit and are renewed.
TEST_F(DURenameUtilTest, ReguidGivesTheMsiANewProductCodeAndGuidsThatTheSeedNames) {
    buildPackage({{"plain", "0"}, {"registry", "4"}, {"registryOdbc", "36"}, {"odbc", "32"}, {"shared", "256"}});
    const auto before = componentGuids();

    ASSERT_TRUE(reguidDU(root_w, du_, seedPath(), false));

    const std::string code = productCode();
    EXPECT_TRUE(looksLikeGuidText(code)) << code;
    EXPECT_NE(code, kOldProductCode);
    const auto after = componentGuids();
    for (const char* kept : {"registry", "registryOdbc", "odbc"}) EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
    for (const char* renewed : {"plain", "shared"}) {
        EXPECT_NE(after.at(renewed), before.at(renewed)) << renewed;
        EXPECT_TRUE(looksLikeGuidText(after.at(renewed))) << renewed;
    }
    // The seed names the committed product code, without braces, and one new ARP GUID twice.
    const std::string text = seed();
    // substr(1, 36) takes off the braces, as the seed holds the code without them.
    EXPECT_NE(text.find("name=\"guid\" value=\"" + code.substr(1, 36) + "\""), std::string::npos) << text;
    // Equal first and last positions mean that the text occurs no more than once.
    EXPECT_EQ(text.find("OLD-ARP"), text.rfind("OLD-ARP"));  // only the lower-case action keeps it
}

TEST_F(DURenameUtilTest, EveryFailureLeavesTheDatabaseAndTheSeedAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(DURenameUtilTest&)> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"Attributes that are no number stop the walk before later rows",
         [](DURenameUtilTest& t) {
             testsupport::buildMsi(t.msi(), kOldProductCode, {{"x", "{11111111-0000-4000-8000-000000000009}", false}});
             // The table is dropped so that it can come back with Attributes as a string column
             // (S20); an integer column could not hold "many".
             testsupport::runMsiQuery(t.msi(), "DROP TABLE `Component`");
             testsupport::importTable(t.msi(), "Component",
                                      "Component\tComponentId\tDirectory_\tAttributes\tCondition\tKeyPath\r\n"
                                      "s72\tS38\ts72\tS20\tS255\tS72\r\n"
                                      "Component\tComponent\r\n"
                                      "a\t{11111111-0000-4000-8000-000000000001}\tINSTALLDIR\t0\t\t\r\n"
                                      "b\t{11111111-0000-4000-8000-000000000002}\tINSTALLDIR\tmany\t\t\r\n"
                                      "c\t{11111111-0000-4000-8000-000000000003}\tINSTALLDIR\t0\t\t\r\n");
         },
         "Can't parser Attributes value as a valid integer."},
        {"no ProductCode row",
         [](DURenameUtilTest& t) {
             t.buildPackage({{"plain", "0"}});
             // Removes the row the new product code would replace, so the query for it finds
             // nothing to fetch.
             testsupport::runMsiQuery(t.msi(), "DELETE FROM `Property` WHERE `Property` = 'ProductCode'");
         },
         "Failed to fetch view for query"},
        {"no GUID can be made",
         [](DURenameUtilTest& t) {
             t.buildPackage({{"plain", "0"}});
             setGuidSource(failingGuidSource);
         },
         "Failed to generate new guid."},
        {"a file that is no database",
         [](DURenameUtilTest& t) { testsupport::writeFile(t.msi(), "not a database"); },
         "Failed to open msi : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with a fresh seed and no database, so one case cannot affect the next.
        fs::remove(msi());
        testsupport::writeFile(duFolder() / "seed.xml", kSeed);
        c.prepare(*this);
        // Read after the prepare step, so the comparison below covers only what the re-GUID did.
        const std::string database = testsupport::readFile(msi());
        testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
        EXPECT_FALSE(reguidDU(root_w, du_, seedPath(), false));
        EXPECT_NE(err.finish().find(c.message), std::string::npos);
        // Puts the normal source back at once, as later rounds must be able to make GUIDs again.
        setGuidSource(nullptr);
        EXPECT_EQ(testsupport::readFile(msi()), database);
        EXPECT_EQ(seed(), kSeed);
        // The folder must hold just the seed and content.msi, so a leftover working file would
        // fail the case.
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(duFolder()), {})), 2u);
    }
}

// Calls the component walk directly on a database opened in transact mode, where changes reach the
// file only through a commit.
TEST_F(DURenameUtilTest, AGuidThatCannotBeMadeForAComponentCommitsNothing) {
    buildPackage({{"plain", "0"}, {"other", "0"}});
    const std::string database = testsupport::readFile(msi());
    platform::MsiHandleHolder db;
    ASSERT_EQ(platform::msiOpenDatabase(L"C:\\out\\dunit\\reports.server-4.0-core-nu\\content.msi",
                                        platform::kMsiDbOpenTransact, db.receive()),
              platform::kMsiErrorSuccess);
    setGuidSource(failingGuidSource);
    EXPECT_NE(updateComponentGuids(db.get()), platform::kMsiErrorSuccess);
    // Closing the handle without a commit drops pending changes, and it has to happen before the
    // file is read back.
    db.reset();
    EXPECT_EQ(testsupport::readFile(msi()), database);
}

// Only "no more items" ends the Component walk well: any other fetch result, on the first row or
// after rows already given new GUIDs, is the walk's result, and the re-GUID commits nothing.
TEST_F(DURenameUtilTest, AFetchFailingInTheComponentWalkIsReturnedAndNothingIsCommitted) {
    struct Case {
        const char* name;
        // The number of fetches that succeed before the failing one.
        unsigned fetchesFirst;  // of the Component walk
        std::uint32_t code;
    } cases[] = {
        {"first row, database layer failure", 0, platform::kMsiErrorFunctionFailed},
        {"after two rows were changed, bad data", 2, platform::kMsiErrorInvalidData},
        {"after the last row, unknown handle", 3, platform::kMsiErrorInvalidHandle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(msi());
        testsupport::writeFile(duFolder() / "seed.xml", kSeed);
        buildPackage({{"one", "0"}, {"two", "0"}, {"three", "0"}});
        const std::string database = testsupport::readFile(msi());
        {
            // Lives in its own block so that the database is closed before its bytes are compared.
            platform::MsiHandleHolder db;
            ASSERT_EQ(platform::msiOpenDatabase(L"C:\\out\\dunit\\reports.server-4.0-core-nu\\content.msi",
                                                platform::kMsiDbOpenTransact, db.receive()),
                      platform::kMsiErrorSuccess);
            platform::msiFailFetch(c.fetchesFirst, c.code);
            testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
            // The walk must return the very code of the failed fetch, not a general failure.
            EXPECT_EQ(updateComponentGuids(db.get()), c.code);
            EXPECT_NE(err.finish().find("Failed to fetch view for query"), std::string::npos);
        }
        EXPECT_EQ(testsupport::readFile(msi()), database);

        // The whole re-GUID: the ProductCode row is fetched first, then the walk fails.
        platform::msiFailFetch(1 + c.fetchesFirst, c.code);
        testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
        EXPECT_FALSE(reguidDU(root_w, du_, seedPath(), false));
        EXPECT_NE(err.finish().find("Failed to update guids for Component table : "), std::string::npos);
        // Clears the arranged failure so that it cannot reach the next round or a later test.
        platform::msiFailFetch(0, 0);
        EXPECT_EQ(testsupport::readFile(msi()), database);
        EXPECT_EQ(seed(), kSeed);
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(duFolder()), {})), 2u);
    }
}

// No package is built, so the DU has only its seed. The missing database must give a warning and
// not a failure, and the seed must still get its new GUIDs.
TEST_F(DURenameUtilTest, ADuWithoutItsOwnMsiStillGetsNewGuidsInItsSeed) {
    testsupport::OutputCapture out(testsupport::OutputCapture::StandardOutput);
    // SetUp chose the error level, which would hide the warning this test looks for.
    setConsoleLogLevel(L"warn");
    ASSERT_TRUE(reguidDU(root_w, du_, seedPath(), false));
    EXPECT_NE(out.finish().find("please ignore this if it is for OEM patch."), std::string::npos);
    EXPECT_EQ(seed().find("AAAAAAAA-0000-4000-8000-000000000001"), std::string::npos);
    EXPECT_EQ(seed().find("OLD-ARP"), seed().rfind("OLD-ARP"));
}

// Follows a rename from end to end: the reference inside the seed is renamed, the folder moves,
// and the seed in its new place names the product code of the database beside it.
TEST_F(DURenameUtilTest, RenameMovesTheFolderWithItsRewrittenSeedAndRenewedMsi) {
    buildPackage({{"plain", "0"}});
    auto transform = std::make_shared<OemParser::RenameDeploymentUnitTransform>();
    transform->addRename(RefID(L"reports.common-4.0-core"), RefID(L"product.oem.common-4.0-core"));
    const ResolvedID newId(L"product.oem.server-4.0-core-nu");
    ASSERT_TRUE(renameDUAndUpdateSeed(std::static_pointer_cast<OemParser::Transformer>(transform), root_w, du_,
                                      newId, true, false));
    const fs::path moved = root_.path() / "drives" / "c" / "out" / "dunit" / "product.oem.server-4.0-core-nu";
    // The old folder must be gone, so the DU is moved and not copied.
    ASSERT_FALSE(fs::exists(duFolder()));
    const std::string text = testsupport::readFile(moved / "seed.xml");
    EXPECT_NE(text.find("product.oem.common-4.0-core"), std::string::npos);
    std::string code;
    for (const auto& row : testsupport::exportRows(moved / "content.msi", "Property"))
        if (row.at(0) == "ProductCode") code = row.at(1);
    // A missing ProductCode row leaves the text empty, and substr(1, 36) would then throw; the
    // fatal check stops the test first.
    ASSERT_EQ(code.size(), 38u);
    EXPECT_NE(text.find(code.substr(1, 36)), std::string::npos);

    // A DU without a seed is reported and neither changed nor moved.
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    // The same call again: the old folder has moved away, so no seed is found under the old id.
    EXPECT_FALSE(renameDUAndUpdateSeed(std::static_pointer_cast<OemParser::Transformer>(transform), root_w, du_,
                                       newId, true, false));
    EXPECT_NE(err.finish().find("seed.xml not found. Skipping rename..."), std::string::npos);
}

}  // namespace
