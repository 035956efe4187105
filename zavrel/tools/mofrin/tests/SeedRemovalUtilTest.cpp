// SeedRemovalUtilTest.cpp — DU references removed from a product seed, and the three patch
// package edits, on real seed files in a temporary system root.
#include <zavrel/tools/mofrin/SeedRemovalUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <OutputCapture.h>
#include <TempSystemRoot.h>
#include <TextShape.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using testsupport::occurrences;

// Removed references are logged at debug level, hence the level set here. seed() reads the file
// anew on each call, so it shows what the latest edit left on disk.
class SeedRemovalUtilTest : public ::testing::Test {
protected:
    void SetUp() override { setConsoleLogLevel(L"debug"); }
    void TearDown() override { setConsoleLogLevel(L"info"); }
    fs::path productFolder() const { return root_.path() / "drives" / "c" / "out" / "dunit" / "product.oem-4.0-core-nu"; }
    std::string seed() const { return testsupport::readFile(productFolder() / "product.seed.xml"); }

    const ResolvedID product_{L"product.oem-4.0-core-nu"};
    testsupport::TempSystemRoot root_;
};

TEST_F(SeedRemovalUtilTest, RemovesReferencesOfTheDefaultObjectModelWithoutRegardToCase) {
    const std::string seedText = R"(<product id="p" defaultObjectModel="64"><deploymentUnits>
<deploymentUnitRef ref="Reports.Agent-4.0-core"/><deploymentUnitRef ref="reports.agent-4.0-core"/>
<deploymentUnitRef ref="reports.viewer-4.0-core"/><deploymentUnitRef ref="reports.keep-4.0-core"/>
</deploymentUnits></product>)";
    auto delta = std::make_shared<OemParser::OemDelta>(L"oem");
    // The sets name object models. The seed's references have none of their own and take the
    // default 64, so the agent entry matches through "64" and the viewer entry through "all".
    // reports.other-4.0-core does not occur in the seed and stays unmatched.
    delta->addRemoveInstanceDURef(L"reports.agent-4.0-core", {L"64"});
    delta->addRemoveInstanceDURef(L"reports.viewer-4.0-core", {L"all"});
    delta->addRemoveInstanceDURef(L"reports.other-4.0-core", {L"32"});
    const fs::path file = productFolder() / "product.seed.xml";
    testsupport::writeFile(file, seedText);

    testsupport::OutputCapture out(testsupport::OutputCapture::StandardOutput);
    // An entry that matches nothing is reported and does not make the call fail.
    ASSERT_TRUE(removeInstanceDURefsFromProductSeed(L"C:\\out\\dunit\\product.oem-4.0-core-nu\\product.seed.xml", delta));
    const std::string console = out.finish();
    const std::string text = seed();
    // Each reference is a self-closing element, so its name occurs once, and the enclosing
    // deploymentUnits does not contain that text. Four references become one, since both spellings
    // of the agent go.
    EXPECT_EQ(occurrences(text, "deploymentUnitRef"), 1u) << text;
    EXPECT_NE(text.find("reports.keep-4.0-core"), std::string::npos);
    EXPECT_NE(console.find("[Debug] Removing DU Ref Reports.Agent-4.0-core"), std::string::npos);
    EXPECT_EQ(occurrences(console, "was not removed from the product seed"), 1u);
    EXPECT_NE(console.find("removeInstanceDURef id reports.other-4.0-core was not removed"), std::string::npos);

    // Another default object model keeps the "64" reference.
    std::string thirtyTwo = seedText;
    thirtyTwo.replace(thirtyTwo.find("\"64\""), 4, "\"32\"");
    testsupport::writeFile(file, thirtyTwo);
    ASSERT_TRUE(removeInstanceDURefsFromProductSeed(L"C:\\out\\dunit\\product.oem-4.0-core-nu\\product.seed.xml", delta));
    // The search text leaves out the first letter, "A" in one reference and "a" in the other, so
    // both are counted.
    EXPECT_EQ(occurrences(seed(), "gent-4.0-core"), 2u);

    // No default object model: refused, the file as it was.
    const std::string without = R"(<product id="p"><deploymentUnitRef ref="reports.viewer-4.0-core"/></product>)";
    testsupport::writeFile(file, without);
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    EXPECT_FALSE(removeInstanceDURefsFromProductSeed(L"C:\\out\\dunit\\product.oem-4.0-core-nu\\product.seed.xml", delta));
    EXPECT_NE(err.finish().find("defaultObjectModel"), std::string::npos);
    EXPECT_EQ(seed(), without);
}

TEST_F(SeedRemovalUtilTest, PatchEditsRemovePagesAndFeaturesAndWrapConditions) {
    testsupport::writeFile(productFolder() / "productsequences.xml",
                           R"(<sequences><dialogRef2 id="Welcome.dialog"/><dialogRef2 id="SelectPatchComponents.dialog"/>
<page><dialogRef2 id="SelectPatchComponents.dialog"/></page></sequences>)");
    // patchOnly holds patch items alone and goes. inner goes for the same reason, while outer
    // stays because of its full item. keep stays because installType is compared with case:
    // "Patch" is not "patch".
    testsupport::writeFile(productFolder() / "product.seed.xml", R"(<product id="p" defaultObjectModel="32">
<feature id="patchOnly"><item installType="patch"/><item installType="patch"/></feature>
<feature id="outer"><feature id="inner"><item installType="patch"/></feature><item installType="full"/></feature>
<feature id="keep"><item installType="Patch"/></feature>
<prerequisite id="getBaseProductInstalled"><check><condition property="a" value="1"/></check><check><condition property="b" value="2"/></check><empty/></prerequisite>
<prerequisite id="other"><check><condition property="c" value="3"/></check></prerequisite>
</product>)");

    ASSERT_TRUE(removeSelectPatchComponentsDialog(L"C:\\out", product_));
    const std::string sequences = testsupport::readFile(productFolder() / "productsequences.xml");
    EXPECT_EQ(sequences.find("SelectPatchComponents"), std::string::npos);
    EXPECT_NE(sequences.find("Welcome.dialog"), std::string::npos);

    ASSERT_TRUE(removePatchInstallTypeFeatures(L"C:\\out", product_));
    // This call and the one before it rewrite the same product.seed.xml, so this one works on the
    // result of the other.
    ASSERT_TRUE(addBaseProductInstalledCondition(L"C:\\out\\", ResolvedID(L"reports.server-4.0-core-nu"), product_));
    const std::string text = seed();
    EXPECT_EQ(text.find("patchOnly"), std::string::npos);
    EXPECT_EQ(text.find("\"inner\""), std::string::npos);
    EXPECT_NE(text.find("\"outer\""), std::string::npos);
    EXPECT_NE(text.find("\"keep\""), std::string::npos);
    // getBaseProductInstalled has two checks, and each gets its own "and" element. The empty
    // element adds none, and the prerequisite "other" is left alone.
    EXPECT_EQ(occurrences(text, "<and>"), 2u) << text;
    EXPECT_EQ(occurrences(text, "property=\"$product$reports.server-4.0-core-nu$installedVersion\" value=\"\""), 2u);
    const auto wrapped = text.find("<and>");
    EXPECT_LT(text.find("<not>", wrapped), text.find("property=\"a\"", wrapped));
    // The expected text includes the line break and six spaces that the XML writer puts in, so a
    // change of its indentation fails here even if the condition is untouched.
    EXPECT_NE(text.find("<check>\n      <condition property=\"c\""), std::string::npos) << text;

    // No page to remove: reported, and the file is still written; a missing file is reported.
    testsupport::writeFile(productFolder() / "productsequences.xml", "<sequences/>");
    testsupport::OutputCapture out(testsupport::OutputCapture::StandardOutput);
    // Finding nothing to remove still counts as success, while a missing file does not. Both
    // messages are read from standard output, not from the error stream.
    EXPECT_TRUE(removeSelectPatchComponentsDialog(L"C:\\out", product_));
    EXPECT_FALSE(removeSelectPatchComponentsDialog(L"C:\\elsewhere", product_));
    const std::string console = out.finish();
    EXPECT_NE(console.find("SelectPatchComponents.dialog was not removed from the product sequences file"), std::string::npos);
    EXPECT_NE(console.find("Product sequences file could not be found in output."), std::string::npos);
    // The content differs although nothing was removed, because the document is written out anew;
    // that difference shows that the write took place.
    EXPECT_NE(testsupport::readFile(productFolder() / "productsequences.xml"), "<sequences/>");
}

}  // namespace
