// ZavrelValidationTest.cpp — install-type options, product models, and the 32-bit/64-bit
// variants of DUs read from generated seeds and from a processed target state.
#include "LogCapture.h"
#include "ProcessedStateTestSupport.h"

#include <zavrel/core/state/ZavrelValidation.h>

using namespace processedtest;

namespace {

// Checks the installer's validation rules against parsed options, product models and pairs of
// 32-bit and 64-bit DUs. The option tests need no seed files, while the variant tests write small
// seeds to a temporary system, read them back through the manager and pass the models to
// ZavrelValidation. Failures surface in two ways: the assertion-style checks throw
// InstallValidationException, whereas the variant comparisons return false. Both kinds log their
// reason, so most tests pair the outcome with a log line captured around the call under test.
TEST(CommandLineParserTest, FindOptionTellsGivenFromAbsent) {
    CommandLineParser commandLine;
    EXPECT_EQ(commandLine.FindOption(DO_INSTALL), nullptr);
    commandLine.AddOption(DO_INSTALL, {L"p-4.0-core-nu"});
    commandLine.AddOption(SILENT, {});
    ASSERT_NE(commandLine.FindOption(DO_INSTALL), nullptr);
    EXPECT_EQ(*commandLine.FindOption(DO_INSTALL), (std::vector<std::wstring>{L"p-4.0-core-nu"}));
    ASSERT_NE(commandLine.FindOption(SILENT), nullptr) << "an option without argument is given, not absent";
    EXPECT_TRUE(commandLine.FindOption(SILENT)->empty());
}

// None or one of the install-type options is accepted, and two together are refused whichever pair
// it is here: install with uninstall, or repair with resume. SILENT does not count as an install
// type, so the first row holds an option and still passes.
TEST(ZavrelValidationTest, AtMostOneInstallTypeOption) {
    struct Case {
        const char* name;
        std::vector<OptionIds> options;
        bool valid;
    };
    const Case cases[] = {
        {"none", {SILENT}, true},
        {"repair alone", {DO_REPAIR}, true},
        {"i and u", {DO_INSTALL, DO_UNINSTALL}, false},
        {"repair and resume", {DO_REPAIR, DO_RESUME}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLineParser commandLine;
        // Every option gets the same argument, even SILENT, so the rows differ only in which ids
        // are present.
        for (const auto id : c.options) commandLine.AddOption(id, {L"p-4.0-core-nu"});
        testsupport::TempSystemRoot root;
        // A new capture for each row keeps the assertion text of one refused row from satisfying
        // the check of the next.
        testsupport::LogCapture log(root.path());
        if (c.valid) {
            EXPECT_NO_THROW(ZavrelValidation::ValidateInstallTypeArgs(commandLine));
        } else {
            EXPECT_THROW(ZavrelValidation::ValidateInstallTypeArgs(commandLine), InstallValidationException);
            // The expected text contains the failed condition, the file name and a line number, so
            // a change to any of them in the logged message fails the refused rows.
            EXPECT_TRUE(log.contains("Assert(NoInstallTypeArg || OnlyOneInstallTypeArg) failed in file "
                                     "ZavrelValidation line 47"));
        }
    }
}

// Builds DU seeds that differ only where a test wants them to. The base fixture supplies the
// manager, the folder layout and the target-state processing.
class VariantTest : public ProcessedStateTest {
protected:
    /// A DU seed of v at revision 1 in the object model, with the given parts.
    std::shared_ptr<InstallModel::IDeploymentUnit> Variant(const std::string& objectModel, const std::string& required,
                                                           const std::string& properties, const std::string& actions,
                                                           const std::string& install) {
        // The id is widened character by character, which is enough for plain ASCII such as "32".
        // That gives "v-4.0-core-32,1", whose ",1" agrees with revision="1" in the seed below.
        const std::wstring id = L"v-4.0-core-" + std::wstring(objectModel.begin(), objectModel.end()) + L",1";
        // The parts go to different levels: required DUs inside deploymentUnit, properties and
        // install steps inside their own wrappers, and actions directly under duseed. An empty
        // actions argument therefore leaves no element, while empty properties still leave an
        // empty one.
        const std::string seed = "<?xml version=\"1.0\"?>\n<duseed><deploymentUnit id=\"v-4.0-core-" + objectModel +
                                 "\" revision=\"1\" schemaVersion=\"4\" sizeInCache=\"1\">" + required +
                                 "</deploymentUnit><properties>" + properties + "</properties>" + actions +
                                 "<install>" + install + "</install><uninstall/></duseed>\n";
        testsupport::writeFile(platform::toHostPath(FolderOf(id)) / "seed.xml", seed);
        // The rows of a table reuse the same two folders, so the manager has to drop what it knows
        // of the folder before reading. Otherwise a row could be compared with the model of the
        // row before it.
        manager->ForgetFolder(FolderOf(id));
        return manager->GetDUModel(FolderOf(id), true);
    }
};

TEST_F(VariantTest, VariantsCompareDeclarationsAndSequenceStructure) {
    // These four parts are the common base. A row replaces at most one of them, on one side only,
    // so a changed result can be traced to that part.
    const std::string req = "<requiredDeploymentUnit ref=\"w-4.0-core\"/>";
    const std::string prop = "<propertyDeclaration id=\"P\" defaultValue=\"1\"/>";
    const std::string act = "<actionDeclaration id=\"A\"><source name=\"x.so\" type=\"sharedlib\"/></actionDeclaration>";
    const std::string seq = "<actionSequenceDeclaration id=\"S\" after=\"T\"><action id=\"A\"/></actionSequenceDeclaration>";
    struct Side {
        std::string required, properties, actions, install;
    };
    struct Case {
        const char* name;
        Side v32, v64;
        bool match;
        const char* logged;  ///< a line the comparison logs, or ""
    };
    // Together the rows fix how strict each comparison is. Required DU ids ignore case and even a
    // real difference only produces a note, but action ids are case-sensitive. Property attributes
    // must agree, with empty counted as missing. Sequences are compared by their id and after
    // reference, not by the actions listed inside them.
    const Case cases[] = {
        {"identical", {req, prop, act, seq}, {req, prop, act, seq}, true, ""},
        {"hidden given on one side only",
         {req, "<propertyDeclaration id=\"P\" hidden=\"yes\" defaultValue=\"1\"/>", act, seq}, {req, prop, act, seq},
         false, "Property declaration attribute mismatch between 32-bit and 64-bit variants.  DU: v-4.0-core.  "
                "Property id: P"},
        {"an empty attribute equals a missing one",
         {req, "<propertyDeclaration id=\"P\" hidden=\"\" defaultValue=\"1\"/>", act, seq}, {req, prop, act, seq},
         true, ""},
        {"required DUs differing in case only", {req, prop, act, seq},
         {"<requiredDeploymentUnit ref=\"W-4.0-CORE\"/>", prop, act, seq}, true, ""},
        {"other required DUs: a note, still a match", {req, prop, act, seq},
         {"<requiredDeploymentUnit ref=\"z-4.0-core\"/>", prop, act, seq}, true,
         "Note - DU refs don't match between 32-bit and 64-bit variants: v-4.0-core"},
        {"action ids differing in case", {req, prop, act, seq},
         {req, prop, "<actionDeclaration id=\"a\"><source name=\"x.so\" type=\"sharedlib\"/></actionDeclaration>", seq},
         false, "Action declarations don't match between 32-bit and 64-bit variants: v-4.0-core"},
        {"only the actions inside a sequence differ", {req, prop, act, seq},
         {req, prop, act, "<actionSequenceDeclaration id=\"S\" after=\"T\"><action id=\"B\"/></actionSequenceDeclaration>"},
         true, ""},
        {"another sequence id", {req, prop, act, seq},
         {req, prop, act, "<actionSequenceDeclaration id=\"R\" after=\"T\"/>"}, false,
         "CheckSequenceDeclarationsMatchHelper: SequenceDeclaration id mismatch."},
        {"another after reference", {req, prop, act, seq},
         {req, prop, act, "<actionSequenceDeclaration id=\"S\" after=\"U\"/>"}, false,
         "Install sequences don't match between 32-bit and 64-bit variants: v-4.0-core"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto du32 = Variant("32", c.v32.required, c.v32.properties, c.v32.actions, c.v32.install);
        const auto du64 = Variant("64", c.v64.required, c.v64.properties, c.v64.actions, c.v64.install);
        ASSERT_NE(du32, nullptr);
        ASSERT_NE(du64, nullptr);
        // The capture starts once both seeds have been read, so an expected line has to come from
        // the comparison itself.
        testsupport::LogCapture log(root.path());
        EXPECT_EQ(ZavrelValidation::CheckVariantsMatch(du32, du64), c.match);
        // An empty string means the row makes no claim about the log, not that nothing was logged.
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

// Runs the comparison over a whole processed target instead of two models handed in directly. The
// product refers to v-4.0-core once as "32" and once as "64", and only the 32-bit seed declares
// property P, so the pair is found and then reported as a mismatch.
TEST_F(VariantTest, TargetStateVariantsAreFoundAndChecked) {
    WriteProduct(L"p-4.0-core-nu,1", {{"i32", {{"v-4.0-core", "32"}}}, {"i64", {{"v-4.0-core", "64"}}}});
    ASSERT_NE(Variant("32", "", "<propertyDeclaration id=\"P\"/>", "", ""), nullptr);
    ASSERT_NE(Variant("64", "", "", "", ""), nullptr);
    // The entry repeats the ids and revisions of the seeds written above and names both i32 and
    // i64, so that both variants belong to the target.
    AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu", {L"p-4.0-core-nu,1", L"v-4.0-core-32,1", L"v-4.0-core-64,1"},
                 {L"i32", L"i64"}}});
    const auto target = Process();
    ASSERT_NE(target, nullptr);
    testsupport::LogCapture log(root.path());
    EXPECT_FALSE(ZavrelValidation::CheckTargetStateVariants(target));
    EXPECT_TRUE(log.contains("DUs where both a 32-bit and 64-bit variant exist in the target install state:"));
    // The pair is listed under its common name, without "-32" or "-64". The two leading blanks tie
    // this check to the list entry, because the mismatch line below has only one blank before the
    // name.
    EXPECT_TRUE(log.contains("  v-4.0-core"));
    EXPECT_TRUE(log.contains("Property declarations don't match between 32-bit and 64-bit variants: v-4.0-core"));
}

// A model read from a real seed passes, while a null model raises the exception and logs the
// assertion with its explanation.
TEST_F(VariantTest, ProductModelIsRequired) {
    WriteProduct(L"p-4.0-core-nu,1", {{"i", {}}});
    const auto product = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,1"));
    ASSERT_NE(product, nullptr);
    EXPECT_NO_THROW(ZavrelValidation::ValidateProductModel(product)) << "three sequences";
    testsupport::LogCapture log(root.path());
    EXPECT_THROW(ZavrelValidation::ValidateProductModel(nullptr), InstallValidationException);
    EXPECT_TRUE(log.contains("Assert(product) failed in file ZavrelValidation line 27: Failed to get valid product model..."));

    // A fourth root product sequence never gets this far: the product seed reader refuses it.
}

}  // namespace
