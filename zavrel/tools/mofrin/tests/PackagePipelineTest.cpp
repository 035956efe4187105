// PackagePipelineTest.cpp — the pieces of the package pipeline on real seeds and packages under a
// temporary system root: the cloned feature view, the DU copy with its progress lines and
// consistency errors, the product DU changes, and the merge of several baseline runs.
#include "MofrinTestPackages.h"

#include <zavrel/tools/mofrin/DUCopyUtil.h>
#include <zavrel/tools/mofrin/HackedOEMFeature.h>
#include <zavrel/tools/mofrin/OemMain.h>
#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/ProductDUChanges.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>

#include <OutputCapture.h>
#include <ScopedEnvironmentVariable.h>
#include <TextShape.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace mofrintest;

namespace {

// Missing setup.ini files cost no waiting time here, because the retry pause is 0 ms for the
// lifetime of the fixture. The console level is error, so a test that reads progress or trace
// lines has to raise it first.
class PackagePipelineTest : public ::testing::Test {
public:
    void SetUp() override { setConsoleLogLevel(L"error"); }
    void TearDown() override { setConsoleLogLevel(L"info"); }
    fs::path host(const std::string& relative) const { return hostOf(root_, relative); }

    testsupport::TempSystemRoot root_;
    testsupport::ScopedEnvironmentVariable shortWaits_{"ZAVREL_SETUP_INI_RETRY_MS", "0"};
};

std::vector<std::wstring> refTexts(const std::shared_ptr<IInstance>& instance) {
    std::vector<std::wstring> texts;
    // Held in a local so that the container outlives the loop; a smart pointer made inside the
    // range expression could be gone before the first step.
    const auto refs = instance->getDeploymentUnitRefs();
    for (const auto& ref : *refs) texts.push_back(ref.w_str());
    return texts;
}

TEST_F(PackagePipelineTest, ClonedFeatureViewLeavesOutRemovedReferences) {
    // The product's default object model is 64. a-4.0-core overrides it with 32 and c-4.0-core
    // with nu, while b-4.0-core has none of its own and takes the 64. The removal cases below rest
    // on this difference.
    testsupport::writeFile(
        host("p/product.seed.xml"),
        "<productSeed><product id=\"p-4.0-core-nu\" type=\"core\" revision=\"1\" defaultObjectModel=\"64\" "
        "schemaVersion=\"4\" productShortName=\"p\" installiverseId=\"p.suite-4.0\" minimumZavrelVersion=\"4.0.0.0\">"
        "<feature id=\"root\"><feature id=\"leaf\"><instance id=\"Leaf\" installType=\"product\">"
        "<deploymentUnitRef ref=\"a-4.0-core\" defaultObjectModel=\"32\"/>"
        "<deploymentUnitRef ref=\"b-4.0-core\"/>"
        "<deploymentUnitRef ref=\"c-4.0-core\" defaultObjectModel=\"nu\"/>"
        "</instance></feature></feature></product>"
        "<productSequence/><productSequence/><productSequence/></productSeed>");
    InstallModelManager manager;
    const auto product = manager.GetProductModel(L"C:\\p\\");
    ASSERT_NE(product, nullptr);
    const auto leaf = product->getRootFeature()->getChildFeatures()->front();
    struct Case {
        const char* name;
        InstallModel::RemovedDURefMap removed;
        std::vector<std::wstring> kept;
    };
    // A reference is dropped when the set for its id holds "all" or the reference's own object
    // model. b-4.0-core counts as 64 through the default, so {32, 64} drops it; a-4.0-core is 32,
    // so {64} leaves it in. The id must match in case, unlike in
    // removeInstanceDURefsFromProductSeed, which ignores case.
    const std::vector<Case> cases{
        {"nothing removed", {}, {L"a-4.0-core", L"b-4.0-core", L"c-4.0-core"}},
        {"all object models", {{L"b-4.0-core", {L"all"}}}, {L"a-4.0-core", L"c-4.0-core"}},
        {"the reference's object model", {{L"b-4.0-core", {L"32", L"64"}}}, {L"a-4.0-core", L"c-4.0-core"}},
        {"another object model", {{L"a-4.0-core", {L"64"}}}, {L"a-4.0-core", L"b-4.0-core", L"c-4.0-core"}},
        {"the id is compared exactly", {{L"B-4.0-CORE", {L"all"}}}, {L"a-4.0-core", L"b-4.0-core", L"c-4.0-core"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallModel::HackedOEMFeature view(leaf, c.removed);
        const auto instance = view.getInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->getId(), L"Leaf");
        EXPECT_EQ(refTexts(instance), c.kept);
        EXPECT_TRUE(instance->getProductDeploymentUnitRefs()->empty());
        const auto objectModels = instance->getDeploymentUnitRefObjectModel(RefID(L"a-4.0-core"));
        if (std::find(c.kept.begin(), c.kept.end(), L"a-4.0-core") != c.kept.end()) {
            ASSERT_NE(objectModels, nullptr);
            EXPECT_EQ(*objectModels, (std::set<std::wstring>{L"32"}));
        }
        // The first instance is still held, so its address cannot be reused and a different
        // pointer proves a new object. Callers must not identify instances by pointer.
        EXPECT_NE(view.getInstance(), instance) << "a new instance on every call";
    }
    // The root's view has no instance and hands out its children unwrapped.
    const InstallModel::HackedOEMFeature rootView(product->getRootFeature(), {{L"a-4.0-core", {L"all"}}});
    EXPECT_EQ(rootView.getInstance(), nullptr);
    // The removal map names a-4.0-core with "all", yet the child still lists three references.
    // Code that walks down the tree has to wrap each child in a view of its own.
    EXPECT_EQ(refTexts(rootView.getChildFeatures()->front()->getInstance()).size(), 3u);
    EXPECT_EQ(rootView.getId(), L"root");
}

// Twenty DUs: the first progress line follows the second copy and the last carries 95; a DU
// the feature tree needs but the target state lacks is a consistency error in the core locale
// and skipped in another.
TEST_F(PackagePipelineTest, CopyReferencedDUsPrintsProgressAndChecksConsistency) {
    writeManyDUPackage(host("pkg"), 20);
    const auto manager = std::make_shared<InstallModelManager>();
    const auto package = GetPackageInstallState(L"C:\\pkg", manager, EmptyInstallState::GetProcessedInstallState());
    ASSERT_NE(package.product, nullptr);
    const auto target = GetProcessedInstallState(package.targetState, manager, false, NoFinalizationCache, L"");
    ASSERT_NE(target, nullptr);
    std::set<ResolvedID> featureDUs;
    for (int i = 0; i < 20; ++i) {
        // The names run from dus.du0000-4.0-core-nu to dus.du0019-4.0-core-nu. At 22 characters
        // and a terminator they fit the buffer of 40.
        wchar_t name[40];
        std::swprintf(name, 40, L"dus.du%04d-4.0-core-nu", i);
        featureDUs.insert(ResolvedID(name));
    }
    const ResolvedID productId(L"quenex.many-4.0-core-nu");

    setConsoleLogLevel(L"trace");
    testsupport::OutputCapture out(testsupport::OutputCapture::StandardOutput);
    // The sixth argument chooses between a validate run, which logs "Pseudo Copying DU" lines and
    // writes nothing, and the real copy further down. Those lines are the reason for raising the
    // level to trace.
    const auto copied = CopyReferencedDUs(target, {productId}, featureDUs, nullptr, {}, false, L"C:\\out", productId);
    const std::string text = out.finish();
    setConsoleLogLevel(L"error");
    EXPECT_EQ(copied->size(), 20u);
    EXPECT_FALSE(fs::exists(host("out"))) << "a validate run only reports";
    const auto firstLine = text.find("[Info] 5% copied");
    ASSERT_NE(firstLine, std::string::npos) << text;
    // With 20 DUs one copy is 5 percent. The 5% line stands behind two copies, and there is no
    // line for 0% or 100%, which leaves 5, 10 and so on up to 95: 19 lines.
    EXPECT_EQ(testsupport::occurrences(text.substr(0, firstLine), "Pseudo Copying DU"), 2u);
    EXPECT_EQ(testsupport::occurrences(text, "% copied"), 19u);
    EXPECT_NE(text.find("[Info] 95% copied\n"), std::string::npos);

    const auto real = CopyReferencedDUs(target, {productId}, featureDUs, nullptr, {}, true, L"C:\\out", productId);
    EXPECT_EQ(real->size(), 20u);
    EXPECT_EQ(testsupport::readFile(host("out/dunit/dus.du0019-4.0-core-nu/payload/data.bin")).size(), 4096u);

    featureDUs.insert(ResolvedID(L"dus.missing-4.0-core-nu"));
    try {
        (void)CopyReferencedDUs(target, {productId}, featureDUs, nullptr, {}, false, L"C:\\out", productId);
        ADD_FAILURE() << "a DU missing from the target state";
    } catch (const DUConsistencyError& e) {
        EXPECT_EQ(e.text(), L"DU referenced from feature tree not found in target state: dus.missing-4.0-core-nu");
    }
    // The feature set still holds the missing DU that has just caused the exception. With a German
    // product id the same set gives an empty list, neither a null pointer nor an error.
    EXPECT_TRUE(CopyReferencedDUs(target, {productId}, featureDUs, nullptr, {}, false, L"C:\\out",
                                  ResolvedID(L"quenex.many-4.0-de-nu"))
                    ->empty())
        << "a language without forms of the DUs copies nothing";
}

// The batch copier keeps copyDU's rules: a DU folder that exists already (in any letter case)
// takes the copy's contents, never a second or nested folder.
TEST_F(PackagePipelineTest, DUFolderCopierMergesIntoExistingFoldersInAnyCase) {
    testsupport::writeFile(host("src/a-4.0-core-nu/seed.xml"), "a");
    testsupport::writeFile(host("src/a-4.0-core-nu/sub/file.bin"), "payload");
    testsupport::writeFile(host("src/b-4.0-core-nu/seed.xml"), "b");
    // This folder differs from the target of the copy in letter case alone. Windows paths treat
    // both as one folder but the host does not, so a copy that ignored this would leave two.
    testsupport::writeFile(host("out/dunit/A-4.0-CORE-NU/old.txt"), "kept");
    DUFolderCopier copier;
    copier.copy(L"C:\\src\\a-4.0-core-nu\\", L"C:\\out\\dunit\\a-4.0-core-nu");
    copier.copy(L"C:\\src\\b-4.0-core-nu", L"C:\\out\\dunit\\b-4.0-core-nu");
    // b is copied a second time onto the folder that the same copier has just made, so a folder it
    // created must be treated like one it found.
    copier.copy(L"C:\\src\\b-4.0-core-nu", L"C:\\out\\dunit\\b-4.0-core-nu");
    copier.copy(L"C:\\src\\missing-4.0-core-nu", L"C:\\out\\dunit\\missing-4.0-core-nu");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(host("out/dunit"))) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"A-4.0-CORE-NU", "b-4.0-core-nu"}));
    EXPECT_EQ(testsupport::readFile(host("out/dunit/A-4.0-CORE-NU/old.txt")), "kept");
    EXPECT_EQ(testsupport::readFile(host("out/dunit/A-4.0-CORE-NU/sub/file.bin")), "payload");
    EXPECT_FALSE(fs::exists(host("out/dunit/b-4.0-core-nu/b-4.0-core-nu")));
    EXPECT_EQ(testsupport::readFile(host("out/dunit/b-4.0-core-nu/seed.xml")), "b");
}

TEST_F(PackagePipelineTest, IdAndFolderFunctions) {
    const ResolvedID id(L"quenex.reports-4.0-core-nu");
    // Changing the language keeps the other parts of the id: the object model and, for a
    // revisioned id, the text after the comma.
    EXPECT_EQ(getLocalizedDUId(id, L"de").w_str(), L"quenex.reports-4.0-de-nu");
    EXPECT_EQ(getCoreLocaleDUId(ResolvedID(L"quenex.reports-4.0-de-nu")).w_str(), L"quenex.reports-4.0-core-nu");
    EXPECT_EQ(getLocalizedRevisionedDUId(RevisionedID(L"a-4.0-core-64,4.0.1.2"), L"fr").w_str(), L"a-4.0-fr-64,4.0.1.2");
    EXPECT_EQ(getDUFolder(L"C:\\out", ResolvedID(L"a-4.0-de-nu"), true), L"C:\\out\\langs\\de\\dunit\\a-4.0-de-nu");
    EXPECT_EQ(getTempFolder(L"C:\\out"), L"C:\\out\\temp\\");
    EXPECT_EQ(getBaselineTempFolder(L"C:\\out\\", 3), L"C:\\out\\temp\\3\\");
}

// A product DU whose seed cannot be changed is left unrenamed and the change fails; once the
// seed is back, the DU takes its clone id.
TEST_F(PackagePipelineTest, ProductDUChangesFailWhereTheyLeaveABrokenDU) {
    writeFullPackage(host("out"));
    auto delta = std::make_shared<OemParser::OemDelta>(L"Acme");
    delta->setSourceProductId(ResolvedID(L"quenex.reports-4.0-core-nu"));
    delta->setTargetProductId(ResolvedID(L"product.acme-4.0-core-nu"));
    InstallModelManager manager;
    const fs::path seed = host("out/dunit/quenex.reports-4.0-core-nu/product.seed.xml");
    const std::string text = testsupport::readFile(seed);
    // The seed now stops inside a tag and no longer parses. Its intact text was read beforehand
    // for the second attempt.
    testsupport::writeFile(seed, "<productSeed><product");
    EXPECT_FALSE(ApplyProductDUChanges(delta->getSourceProductId(), L"C:\\out", delta->getTargetProductId(), delta,
                                       manager, false));
    // A folder under the target id would pass for a finished product DU, so the rename must not
    // happen once the seed change has failed.
    EXPECT_FALSE(fs::exists(host("out/dunit/product.acme-4.0-core-nu")));

    testsupport::writeFile(seed, text);
    // Both attempts share one model manager, so the failed one must leave nothing in it that
    // blocks the second.
    EXPECT_TRUE(ApplyProductDUChanges(delta->getSourceProductId(), L"C:\\out", delta->getTargetProductId(), delta,
                                      manager, false));
    EXPECT_NE(testsupport::readFile(host("out/dunit/product.acme-4.0-core-nu/product.seed.xml"))
                  .find("id=\"product.acme-4.0-core-nu\""),
              std::string::npos);
}

class MergeTest : public PackagePipelineTest {
public:
    // Runs 0 and 1 share DU a with different text, which shows whose copy wins. DU b exists in run
    // 1 alone, and stray.txt is a plain file among the DU folders.
    void writeBaselineRuns() {
        testsupport::writeFile(host("out/temp/0/setup.ini"), "PRODUCT=first\n");
        testsupport::writeFile(host("out/temp/0/dunit/a-4.0-core-nu/seed.xml"), "first");
        testsupport::writeFile(host("out/temp/1/setup.ini"), "PRODUCT=second\n");
        testsupport::writeFile(host("out/temp/1/dunit/a-4.0-core-nu/seed.xml"), "second");
        testsupport::writeFile(host("out/temp/1/dunit/b-4.0-core-nu/seed.xml"), "second");
        testsupport::writeFile(host("out/temp/1/dunit/stray.txt"), "a file");
    }
};

TEST_F(MergeTest, TheFirstBaselineWinsAndLaterOnesAddDUFolders) {
    writeBaselineRuns();
    // The count 2 stands for the folders temp\0 and temp\1, and the last argument switches debug
    // mode. A return of 0 means success.
    EXPECT_EQ(mergeBaselineResults(L"C:\\out", 2, false), 0);
    EXPECT_EQ(testsupport::readFile(host("out/setup.ini")), "PRODUCT=first\n");
    EXPECT_EQ(testsupport::readFile(host("out/dunit/a-4.0-core-nu/seed.xml")), "first");
    EXPECT_EQ(testsupport::readFile(host("out/dunit/b-4.0-core-nu/seed.xml")), "second");
    EXPECT_FALSE(fs::exists(host("out/dunit/stray.txt")));
    EXPECT_FALSE(fs::exists(host("out/temp")));
}

TEST_F(MergeTest, DebugModeKeepsTheBaselineRuns) {
    writeBaselineRuns();
    EXPECT_EQ(mergeBaselineResults(L"C:\\out", 2, true), 0);
    EXPECT_EQ(testsupport::readFile(host("out/dunit/b-4.0-core-nu/seed.xml")), "second");
    EXPECT_TRUE(fs::exists(host("out/temp/0/setup.ini")));
    EXPECT_TRUE(fs::exists(host("out/temp/1/dunit/b-4.0-core-nu")));
    // The merged result is put together in temp\output and then moved into the output folder, so
    // this folder goes even when the runs are kept.
    EXPECT_FALSE(fs::exists(host("out/temp/output")));
}

TEST_F(MergeTest, FailuresEndWithTheirCodes) {
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    fs::create_directories(host("out"));
    // The output folder exists but temp\0 does not, which gives code 9. writeBaselineRuns fills
    // temp afterwards, so the next call gets as far as the move and ends with code 10.
    EXPECT_EQ(mergeBaselineResults(L"C:\\out", 2, false), 9);
    writeBaselineRuns();
    // A result that cannot move into the output folder (a folder of that name is in the way)
    // is reported and fails the run.
    testsupport::writeFile(host("out/dunit/in-the-way/file"), "x");
    EXPECT_EQ(mergeBaselineResults(L"C:\\out", 2, false), 10);
    const std::string text = err.finish();
    EXPECT_NE(text.find("[Error] Couldn't find output path : C:\\out\\temp\\0\\"), std::string::npos) << text;
    EXPECT_NE(text.find("[Error] Couldn't move folder: C:\\out\\temp\\output\\dunit to: C:\\out\\dunit"),
              std::string::npos)
        << text;
}

}  // namespace
