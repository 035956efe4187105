// TransformDriverTest.cpp — the product seed transforms built in their order, both ways of
// running transforms on a file (saved only on change; always saved; read-only kept), a missing
// input reported to the caller, and the GUID renewal transform.
#include <zavrel/tools/oemparser/ReguidTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateARPTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateShortcutTransform.h>
#include <zavrel/tools/oemparser/TransformDriver.h>

#include "XmlTestSupport.h"
#include "TextShape.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace OemParser;

using testsupport::occurrences;

class TransformDriverTest : public XmlFilesTest {};

TEST_F(TransformDriverTest, ProductSeedListHoldsItsTransformsInTheirOrder) {
    auto delta = std::make_shared<OemDelta>(L"oem");
    auto list = makeProductSeedTransforms(delta);
    // A delta with nothing set still yields these five, at fixed positions. The assertion also
    // guards the indexing below.
    ASSERT_EQ(list->size(), 5u);
    // dynamic_cast on a pointer gives null for another type, so each line checks the kind of
    // transform at that position.
    EXPECT_NE(dynamic_cast<CloneProductTransform*>((*list)[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<RemoveDialogRefTransform*>((*list)[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<RemovePrerequisiteTransform*>((*list)[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<ReplacePropertyDefaultTransform*>((*list)[3].get()), nullptr);
    EXPECT_NE(dynamic_cast<RenameDeploymentUnitTransform*>((*list)[4].get()), nullptr);

    auto arp = std::make_shared<RenameDUAndUpdateARPTransform>();
    auto shortcut = std::make_shared<RenameDUAndUpdateShortcutTransform>();
    delta->setArpTransforms(std::make_shared<std::vector<std::shared_ptr<RenameDUAndUpdateARPTransform>>>(1, arp));
    delta->setShortcutTransforms(
        std::make_shared<std::vector<std::shared_ptr<RenameDUAndUpdateShortcutTransform>>>(1, shortcut));
    delta->setInstallDirDefault(L"OEM Reports");
    // The optional transforms follow the fixed five: one ARP transform at 5, the install folder at
    // 6 and one shortcut transform at 7, which makes eight.
    list = makeProductSeedTransforms(delta);
    ASSERT_EQ(list->size(), 8u);
    EXPECT_EQ(dynamic_cast<RenameDUAndUpdateARPTransform*>((*list)[5].get()), arp.get());  // the delta's own
    EXPECT_NE(dynamic_cast<ReplaceInstallDirPropTransform*>((*list)[6].get()), nullptr);
    EXPECT_EQ(dynamic_cast<RenameDUAndUpdateShortcutTransform*>((*list)[7].get()), shortcut.get());
    // Comparing shared pointers checks for the same vector object, not for equal contents.
    EXPECT_EQ(getArpTransformsOf(delta), delta->getArpTransforms());
    EXPECT_EQ(getShortcutTransformsOf(delta), delta->getShortcutTransforms());
}

TEST_F(TransformDriverTest, ListsAreAlwaysSavedAndReadOnlyInputsStayReadOnly) {
    auto delta = std::make_shared<OemDelta>(L"oem");
    auto removals = std::make_shared<std::vector<std::shared_ptr<RemoveDialogRef>>>();
    removals->push_back(std::make_shared<RemoveDialogRef>(L"EULA.dialog"));
    delta->setRemoveDialogRefs(removals);
    const std::wstring path = plant("seq.xml", "<sequences><dialogRef id=\"EULA.dialog\"/><dialogRef id=\"End.dialog\"/></sequences>");
    ::chmod(host("seq.xml").c_str(), 0444);
    // Input and output are the same path, so the save has to replace a file that was made
    // read-only just before.
    ASSERT_TRUE(applyTransforms(makeProductSeedTransforms(delta), path, path));
    EXPECT_EQ(read("seq.xml").find("EULA"), std::string::npos);
    EXPECT_NE(read("seq.xml").find("End.dialog"), std::string::npos);
    // The permission is read after the save: the new content is in place, yet the owner still has
    // no write permission.
    EXPECT_EQ(fs::status(host("seq.xml")).permissions() & fs::perms::owner_write, fs::perms::none);

    // Nothing to change: the output is written all the same, in the library's form.
    const std::wstring compact = plant("compact.xml", "<a><b/></a>");
    // The empty list changes nothing, and the output is a different path, so the file found there
    // can only come from the unconditional save.
    ASSERT_TRUE(applyTransforms(std::make_shared<std::vector<std::shared_ptr<ITransform>>>(), compact, L"C:\\copy.xml"));
    EXPECT_TRUE(fs::exists(host("copy.xml")));
}

TEST_F(TransformDriverTest, AMissingOrBrokenInputIsReportedToTheCaller) {
    const auto list = std::make_shared<std::vector<std::shared_ptr<ITransform>>>();
    // A single seed transform selects the other form of applyTransforms, so both forms are tried
    // with a missing input.
    const auto seedTransform = std::make_shared<ReguidTransform>(L"{A}", L"{B}");
    const std::wstring broken = plant("broken.xml", "<a>");
    const auto [out, err] = captureConsole([&] {
        EXPECT_FALSE(applyTransforms(list, L"C:\\missing.xml", L"C:\\missing.xml"));
        EXPECT_FALSE(applyTransforms(seedTransform, L"C:\\missing.xml", L"C:\\missing.xml"));
        EXPECT_FALSE(applyTransforms(list, broken, broken));
    });
    // Two matches, one from each form. The broken file exists, so it does not add a third.
    EXPECT_EQ(occurrences(err, "applyTransforms: Input file doesn't exist : C:\\missing.xml"), 2u);
    EXPECT_FALSE(fs::exists(host("missing.xml")));
    // The unclosed element makes loading fail. Output and input are the same path here, so the
    // unchanged text shows that a failed run writes nothing.
    EXPECT_EQ(read("broken.xml"), "<a>");
}

TEST_F(TransformDriverTest, ReguidWritesBothGuidsWithoutBracesAndSavesOnlyOnChange) {
    // The first GUID belongs in the guid args and the second in PRODUCT_CODE. The last action
    // differs from AddARPEntry only in its small first letter and must keep its value, so ids are
    // matched by case.
    const std::wstring seed = plant("seed.xml", R"(<deploymentUnit><actions>
<action id="UninstallDUBundle"><args><arg name="guid" value="old"/><arg name="guid" value="old2"/></args></action>
<action id="AddARPEntry"><args><arg name="PRODUCT_CODE" value="oldarp"/><arg name="PUBLISHER" value="p"/></args></action>
<action id="RemoveARPEntry"><args><arg name="PRODUCT_CODE" value="oldarp"/></args></action>
<action id="addARPEntry"><args><arg name="PRODUCT_CODE" value="untouched"/></args></action>
</actions></deploymentUnit>)");
    const auto transform = std::make_shared<ReguidTransform>(L"{11111111-2222-4333-8444-555555555555}", L"{ARP}");
    EXPECT_EQ(transform->arpGuid(), L"ARP");
    // A lone brace is not a pair around a GUID, so it is kept as it is.
    EXPECT_EQ(ReguidTransform(L"{", L"}").msiGuid(), L"{");
    const auto [out, err] = captureConsole([&] { EXPECT_TRUE(applyTransforms(transform, seed, seed)); });
    const std::string text = read("seed.xml");
    // Two guid args in one action, so every matching arg is rewritten and not just the first.
    EXPECT_EQ(occurrences(text, "value=\"11111111-2222-4333-8444-555555555555\""), 2u);
    // One PRODUCT_CODE in AddARPEntry and one in RemoveARPEntry.
    EXPECT_EQ(occurrences(text, "value=\"ARP\""), 2u);
    EXPECT_NE(text.find("untouched"), std::string::npos);
    // The searched text ends in "old", which also begins "old2", so both guid args count. The
    // PRODUCT_CODE lines do not, as the text names guid.
    EXPECT_EQ(occurrences(out, "[Trace] Updated <arg> name guid. Old  value : old"), 2u);

    // No action to change: not written (another output is not even created).
    const std::wstring plain = plant("plain.xml", "<deploymentUnit><actions><action id=\"Other\"/></actions></deploymentUnit>");
    // No change still counts as success: the call returns true although no output appears, whereas
    // a list of transforms would have written the file.
    const auto [out2, err2] = captureConsole([&] { EXPECT_TRUE(applyTransforms(transform, plain, L"C:\\other.xml")); });
    EXPECT_FALSE(fs::exists(host("other.xml")));
    EXPECT_NE(out2.find("No changes need to be saved to : C:\\other.xml"), std::string::npos);
}

}  // namespace
