// PatchTest.cpp — patch products over the sample product and the sample patch, and the
// overlay of the patch's newer DU variants onto a real install cache: success, a destination
// another process holds, and a failure in the middle of the overlay.
#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/state/PatchProductCheck.h>
#include <zavrel/core/transaction/PatchUtil.h>

#include <platform/HostPath.h>

#include "LockingChild.h"
#include "LogCapture.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace fs = std::filesystem;

namespace {

// Has no trailing backslash, while the folder constants below end in one so that names can be
// appended directly. The tests pass the root in both forms.
const std::wstring kInstallRoot = L"C:\\Program Files\\Quenex";
const std::wstring kCache = L"C:\\Program Files\\Quenex\\InstallData\\InstallCache\\";
// Built from kCache, so it must stay below it: namespace-scope objects of one source file are
// initialized in the order they are defined.
const std::wstring kServer = kCache + L"reports.server-4.0-core-64\\4.0.1.5\\";
const std::wstring kVunit = L"C:\\patch\\vunit\\";

// Every file below a folder with its content, for before-and-after comparisons.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Keyed by the path relative to the folder, so two snapshots compare equal whatever order the
    // iterator visits files in. Folders are not recorded: an added or lost empty folder goes
    // unnoticed here, which is why several tests also count the entries of the DU folder.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = testsupport::readFile(entry.path());
    return files;
}

// Each test gets its own system root with writable copies of the samples as C:\pkg and C:\patch,
// so tests may rename, overwrite and delete media files without touching the source tree. The
// install cache starts out empty; a test fills it through cacheSampleDU before it asks for DUs to
// inline or overlays one.
class PatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto samples = testsupport::sourceTreeFolder() / "samples";
        fs::copy(samples / "package", host(L"C:\\pkg"), fs::copy_options::recursive);
        fs::copy(samples / "patch", host(L"C:\\patch"), fs::copy_options::recursive);
        models = LoadPackageModels(*manager, L"C:\\pkg\\");
        // Fatal on purpose: the next line indexes the list, and an empty one would make that
        // access undefined.
        ASSERT_EQ(models.products.size(), 1u);
        product = models.products[0].product;
    }
    fs::path host(const std::wstring& windowsPath) const { return platform::toHostPath(windowsPath); }
    // Caches one DU folder of the sample package the way the install cache lays it out.
    void cacheSampleDU(const std::wstring& id, const std::wstring& revision) {
        fs::create_directories(host(kCache + id));
        fs::copy(host(L"C:\\pkg\\dunit\\" + id), host(kCache + id + L"\\" + revision), fs::copy_options::recursive);
    }

    // Must stay the first member: log is initialized from root.path(), and members are constructed
    // in declaration order. Being first, it is also destroyed last, after everything that uses its
    // folder.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    // A shared pointer so that a test can swap in a fresh manager and drop the models already
    // read. The models and product below were loaded through the first one.
    std::shared_ptr<InstallModelManager> manager = std::make_shared<InstallModelManager>();
    PackageModels models;
    std::shared_ptr<InstallModel::IProduct> product;
};

TEST_F(PatchTest, APatchProductReachesItsDUsThroughAHiddenFeature) {
    const auto dus = std::make_shared<std::vector<RevisionedID>>(std::vector<RevisionedID>{
        RevisionedID(L"reports.common-4.0-core-nu,4.0.1.2"), RevisionedID(L"reports.server-4.0-core-64,4.0.1.5"),
        RevisionedID(L"reports.common-4.0-core-nu,4.0.1.2")});
    const auto patch = PatchUtil::CreatePatchProduct(product, dus);
    EXPECT_EQ(patch->getId().w_str(), product->getId().w_str());
    EXPECT_EQ(patch->getProductType(), product->getProductType());
    EXPECT_EQ(patch->getRootProductSequences(), product->getRootProductSequences());

    const auto baseChildren = product->getRootFeature()->getChildFeatures();
    const auto children = patch->getRootFeature()->getChildFeatures();
    // The base product's own child features stay and one is added at the end, so back() is the DU
    // bag. The count is asserted first because back() on an empty list is undefined.
    ASSERT_EQ(children->size(), baseChildren->size() + 1);
    EXPECT_EQ(patch->getRootFeature()->getId(), L"reports");
    const auto bag = children->back();
    EXPECT_EQ(bag->getId(), L"patch.du.set.fake");
    EXPECT_EQ(bag->getDisplay(), InstallModel::FeatureDisplay::Hidden);
    EXPECT_EQ(bag->getDefaultState(), InstallModel::FeatureDefaultState::NotInstalled);
    EXPECT_TRUE(bag->getChildFeatures()->empty());
    const auto instance = bag->getInstance();
    EXPECT_EQ(instance->getInstallType(), InstanceInstallType::Product);
    ASSERT_EQ(instance->getDeploymentUnitRefs()->size(), 3u);  // a DU listed twice is referenced twice
    // References are looked up by the id without its last part, and that part decides the set of
    // object models: the DU ending in nu yields both 64 and nu, the one ending in 64 yields 64
    // alone. Listing the nu DU twice adds nothing to the set.
    EXPECT_EQ(*instance->getDeploymentUnitRefObjectModel(RefID(L"reports.common-4.0-core")),
              (ObjectModelTextSet{L"64", L"nu"}));
    EXPECT_EQ(*instance->getDeploymentUnitRefObjectModel(RefID(L"reports.server-4.0-core")), (ObjectModelTextSet{L"64"}));
    // A DU that was not listed gives a null pointer, not an empty set, so callers have to test the
    // result before dereferencing it.
    EXPECT_EQ(instance->getDeploymentUnitRefObjectModel(RefID(L"setup.core-4.0-core")), nullptr);
    EXPECT_TRUE(instance->getProductDeploymentUnitRefs()->empty());

    // The DU bag's DUs are required through the feature tree like those of any product.
    auto required = std::make_shared<DUSet>();
    // The references in the bag carry no revision; the index supplies it, which is why the lookup
    // below can ask for the full id with 4.0.1.5.
    InstallModelHelper::CollectRequiredDUsOfFeatureTree(required, bag, models.duIndex);
    EXPECT_EQ(required->count(RevisionedID(L"reports.server-4.0-core-64,4.0.1.5")), 1u);
}

TEST_F(PatchTest, PatchInstancesAndTheCheckOfAComponentizedPatch) {
    const auto patch = manager->GetProductModel(L"C:\\patch\\dunit\\quenex.reports.patch-4.0-core-nu\\");
    ASSERT_NE(patch, nullptr);
    // A product without patch instances gives an empty list rather than null.
    EXPECT_TRUE(PatchUtil::GetPatchInstances(product)->empty());
    ASSERT_EQ(PatchUtil::GetPatchInstances(patch)->size(), 1u);
    EXPECT_EQ(PatchUtil::GetPatchInstances(patch)->at(0)->getId(), L"ReportsServerPatch");

    const auto dus = std::make_shared<std::vector<RevisionedID>>(std::vector<RevisionedID>{
        patch->getId(),                                    // the patch's own DU: passed over
        RevisionedID(L"reports.server-4.0-core-64,4.0.1.5"),  // patched: referenced
        RevisionedID(L"reports.server-4.0-de-64,4.0.1.5"),    // its core form is referenced
        RevisionedID(L"reports.common-4.0-core-nu,4.0.1.2"),  // not referenced
        RevisionedID(L"reports.common-4.0-fr-nu,4.0.1.2"),    // its core form is not referenced
        RevisionedID(L"extra.tool-4.0-de-nu,1.0"),            // no core form in the patch
    });
    // Returns no verdict, so the outcome can only be read from the log.
    PatchUtil::CheckProductDUsAgainstFeatures(patch, dus, models.duIndex);
    // The whole error list is compared, so this also proves that the patch's own DU and both
    // reports.server DUs log nothing. The order differs from the input: the ids have 20, 24 and 26
    // characters, which puts extra.tool first although it was passed last. The explanatory note is
    // logged as an error line too, right after the localized DU it belongs to.
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                // DU id order: shorter ids first
                                "DU in product isn't referenced from the feature tree: extra.tool-4.0-de-nu",
                                "DU in product (or the core form, for this localized DU) isn't referenced from the "
                                "feature tree: reports.common-4.0-fr-nu",
                                "  Note that for componentized patches localized DUs are automatically included when "
                                "the core DU is referenced.",
                                "DU in product isn't referenced from the feature tree: reports.common-4.0-core-nu",
                            }));
    EXPECT_TRUE(log.contains("Done checking DUs in product against DUs referenced from feature tree."));
}

TEST_F(PatchTest, OnlyCachedDUsOfAHigherVariantAreInlined) {
    cacheSampleDU(L"reports.server-4.0-core-64", L"4.0.1.5");
    // Cached as well, yet it must not show up in the pairs: being in the cache is not enough, the
    // media also has to bring a higher variant.
    cacheSampleDU(L"reports.common-4.0-core-nu", L"4.0.1.2");
    std::vector<PatchUtil::DUToInline> pairs;
    // The install root is given with its trailing backslash here and without it further down. The
    // expected destination has single separators, so the join must cope with both.
    ASSERT_TRUE(PatchUtil::GetDUsToInline(kVunit, kInstallRoot + L"\\", pairs, manager));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, kVunit + L"reports.server-4.0-core-64\\");
    EXPECT_EQ(pairs[0].second, kServer);
    EXPECT_TRUE(log.contains("Found 1 dus to inline."));

    // Nothing cached: nothing to inline (a new run, whose model manager has read nothing yet).
    // An empty vunit folder: a count of 0 and true.
    fs::remove_all(host(kCache));
    // The vector is an output parameter; left filled, it would hide whether the next call added
    // anything.
    pairs.clear();
    manager = std::make_shared<InstallModelManager>();
    ASSERT_TRUE(PatchUtil::GetDUsToInline(kVunit, kInstallRoot, pairs, manager));
    EXPECT_TRUE(pairs.empty());
    fs::create_directories(host(L"C:\\empty\\vunit"));
    EXPECT_TRUE(PatchUtil::GetDUsToInline(L"C:\\empty\\vunit\\", kInstallRoot, pairs, manager));
    EXPECT_TRUE(log.contains("Found 0 dus to inline."));
    // A missing folder is an error and returns false, unlike the existing but empty one above,
    // which counts 0 and returns true.
    EXPECT_FALSE(PatchUtil::GetDUsToInline(L"C:\\missing\\vunit\\", kInstallRoot, pairs, manager));
    EXPECT_TRUE(log.contains("Error: Found variant folder in patch product but could not get DU folders."));
}

TEST_F(PatchTest, AVunitNameThatReadsAsAPathIsNotInlined) {
    cacheSampleDU(L"reports.server-4.0-core-64", L"4.0.1.5");
    // The newer variant lies outside the media's vunit folder; a host folder name holding
    // backslashes in vunit leads there when joined into a Windows path.
    fs::create_directories(host(L"C:\\elsewhere"));
    // Moves the newer variant away, so a pair could only come from following the odd name created
    // next.
    fs::rename(host(kVunit + L"reports.server-4.0-core-64"), host(L"C:\\elsewhere\\srv"));
    fs::create_directories(host(kVunit) / "..\\..\\elsewhere\\srv");
    std::vector<PatchUtil::DUToInline> pairs;
    // The rejected name is logged and passed over; it does not make the call fail, so other DUs on
    // the same media can still be inlined.
    ASSERT_TRUE(PatchUtil::GetDUsToInline(kVunit, kInstallRoot, pairs, manager));
    EXPECT_TRUE(pairs.empty());
    EXPECT_TRUE(log.contains("Error: Name in the variant folder is no single folder name; skipped: "));
}

TEST_F(PatchTest, AProductFolderOfAHigherVariantIsInlinedToo) {
    cacheSampleDU(L"quenex.reports-4.0-core-nu", L"4.0.1.0");
    const std::string seed = testsupport::readFile(host(L"C:\\pkg\\dunit\\quenex.reports-4.0-core-nu\\product.seed.xml"));
    std::string newer = seed;
    // The 11 is the length of variant="0" with its quotes. Should the sample seed stop containing
    // that text, find returns npos and replace throws, so the test fails instead of running on an
    // unchanged seed.
    newer.replace(newer.find("variant=\"0\""), 11, "variant=\"2\"");
    testsupport::writeFile(host(kVunit + L"quenex.reports-4.0-core-nu\\product.seed.xml"), newer);
    std::vector<PatchUtil::DUToInline> pairs;
    ASSERT_TRUE(PatchUtil::GetDUsToInline(kVunit, kInstallRoot, pairs, manager));
    // The server DU in the vunit folder adds no pair because this test does not cache it.
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].second, kCache + L"quenex.reports-4.0-core-nu\\4.0.1.0\\");
}

TEST_F(PatchTest, ASecondOverlayInTheSameSecondFindsTheBackupAndStops) {
    cacheSampleDU(L"reports.server-4.0-core-64", L"4.0.1.5");
    const auto before = snapshot(host(kServer));
    // Backups of this second and the next: whichever second the overlay runs in, it finds one.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Backup folders are named after the seconds since the epoch and sit beside the revision
    // folder. With a clock at 1700000000 this creates the names ending in 0, 1 and 2, leaving room
    // for the clock to tick before the overlay picks its name.
    for (int ahead = 0; ahead < 3; ++ahead)
        fs::create_directories(host(kCache + L"reports.server-4.0-core-64\\" + std::to_wstring(now.count() + ahead)));
    EXPECT_FALSE(PatchUtil::OverlayDU(kVunit + L"reports.server-4.0-core-64\\", kServer, kInstallRoot, manager));
    EXPECT_TRUE(log.contains("Error: Backup folder for du to inline already exists"));
    EXPECT_EQ(snapshot(host(kServer)), before);
}

TEST_F(PatchTest, OverlayReplacesAndAddsFilesAndTheModelIsReadAgain) {
    cacheSampleDU(L"reports.server-4.0-core-64", L"4.0.1.5");
    // Present only in the cached DU, so its survival shows that the overlay merges into the
    // destination instead of replacing the folder.
    testsupport::writeFile(host(kServer + L"actions\\kept.txt"), "kept");
    // Reading the model first matters: the manager now knows variant 0, and the same call after
    // the overlay returns 1 only if that earlier result is no longer used.
    ASSERT_EQ(manager->GetDUModel(kServer, false)->getVariant(), L"0");
    ASSERT_TRUE(PatchUtil::OverlayDU(kVunit + L"reports.server-4.0-core-64\\", kServer, kInstallRoot, manager));
    EXPECT_EQ(manager->GetDUModel(kServer, false)->getVariant(), L"1");
    EXPECT_EQ(testsupport::readFile(host(kServer + L"actions\\kept.txt")), "kept");
    EXPECT_TRUE(fs::exists(host(kServer + L"actions\\hotfix.txt")));
    // Only the revision folder is left in the DU folder: the backup is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(host(kCache + L"reports.server-4.0-core-64")), fs::directory_iterator()), 1);
}

TEST_F(PatchTest, OnlyRevisionFoldersOfTheCacheAreOverlaid) {
    cacheSampleDU(L"reports.server-4.0-core-64", L"4.0.1.5");
    const std::wstring source = kVunit + L"reports.server-4.0-core-64\\";
    // One destination outside the cache, one that stops at the DU folder without a revision, and
    // one that starts with a real revision folder but resolves to InstallCache\x\1. The last shows
    // that a matching beginning of the path does not suffice.
    for (const std::wstring& destination : {std::wstring(L"C:\\pkg\\dunit\\reports.server-4.0-core-64\\"),
                                           kCache + L"reports.server-4.0-core-64\\",
                                           kCache + L"reports.server-4.0-core-64\\4.0.1.5\\..\\..\\x\\1\\"}) {
        SCOPED_TRACE(std::string(destination.begin(), destination.end()));
        EXPECT_FALSE(PatchUtil::OverlayDU(source, destination, kInstallRoot, manager));
        EXPECT_TRUE(log.contains("Error: Destination du to overlay is no revision folder of the install cache: " +
                                 std::string(destination.begin(), destination.end())));
    }
    // The first destination is a real DU folder that could have been written to, so the untouched
    // media copy shows the refusal came before any file was copied.
    EXPECT_TRUE(fs::exists(host(L"C:\\pkg\\dunit\\reports.server-4.0-core-64\\seed.xml")));
    EXPECT_FALSE(fs::exists(host(L"C:\\pkg\\dunit\\reports.server-4.0-core-64\\actions\\hotfix.txt")));
}

TEST_F(PatchTest, ADestinationInUseIsLeftAsItWas) {
    cacheSampleDU(L"reports.server-4.0-core-64", L"4.0.1.5");
    const auto before = snapshot(host(kServer));
    testprograms::LockingChild child({host(kServer + L"seed.xml")}, root.path() / "signals");
    // The overlay may start only once the other process really holds the file; otherwise it could
    // succeed and the test would depend on timing.
    ASSERT_TRUE(child.holding());
    EXPECT_FALSE(PatchUtil::OverlayDU(kVunit + L"reports.server-4.0-core-64\\", kServer, kInstallRoot, manager));
    EXPECT_TRUE(log.contains("Error: Destination du to overlay is currently locked."));
    EXPECT_EQ(snapshot(host(kServer)), before);
    // The refusal leaves no backup folder behind either, which the file snapshot of the revision
    // folder could not reveal.
    EXPECT_EQ(std::distance(fs::directory_iterator(host(kCache + L"reports.server-4.0-core-64")), fs::directory_iterator()), 1);
}

TEST_F(PatchTest, AFailedOverlayRestoresTheDestinationFromItsBackup) {
    cacheSampleDU(L"reports.server-4.0-core-64", L"4.0.1.5");
    // The patch brings a folder where the cached DU holds a file of that name: the overlay
    // fails with part of the patch copied in.
    fs::remove_all(host(kServer + L"actions"));
    testsupport::writeFile(host(kServer + L"actions"), "a file where the patch has a folder");
    const auto before = snapshot(host(kServer));
    // The result stays false even though the restore succeeds: it reports on the overlay, not on
    // the state of the destination.
    EXPECT_FALSE(PatchUtil::OverlayDU(kVunit + L"reports.server-4.0-core-64\\", kServer, kInstallRoot, manager));
    EXPECT_TRUE(log.contains("Error: Failed to overlay du from " + std::string("C:\\patch\\vunit\\reports.server-4.0-core-64\\")));
    EXPECT_EQ(snapshot(host(kServer)), before);
    EXPECT_EQ(manager->GetDUModel(kServer, false)->getVariant(), L"0");
    // After the restore the backup is gone and the revision folder is back under its own name, so
    // one entry remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(host(kCache + L"reports.server-4.0-core-64")), fs::directory_iterator()), 1);
}

TEST_F(PatchTest, AMediaNameThatLeavesItsFolderFailsTheOverlayAndWritesNothingOutside) {
    cacheSampleDU(L"reports.server-4.0-core-64", L"4.0.1.5");
    const auto before = snapshot(host(kServer));
    // A host file name holding backslashes reads as a path on the media: "..\\escaped.txt"
    // below the patch DU would land in the DU folder above the revision folder.
    const fs::path patchDU = host(kVunit + L"reports.server-4.0-core-64");
    testsupport::writeFile(patchDU / "..\\escaped.txt", "hostile");
    // Read as a Windows path, the name above leads from the patch DU to this very file. With it in
    // place, a copy that followed the path would find a source, so the failure cannot be put down
    // to a missing file.
    testsupport::writeFile(host(kVunit + L"escaped.txt"), "hostile");
    EXPECT_FALSE(PatchUtil::OverlayDU(kVunit + L"reports.server-4.0-core-64\\", kServer, kInstallRoot, manager));
    EXPECT_TRUE(log.contains("Error: Failed to overlay du from "));
    EXPECT_FALSE(fs::exists(host(kCache + L"reports.server-4.0-core-64\\escaped.txt")));
    EXPECT_EQ(snapshot(host(kServer)), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(host(kCache + L"reports.server-4.0-core-64")), fs::directory_iterator()), 1);
}

}  // namespace
