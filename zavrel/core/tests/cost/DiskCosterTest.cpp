// DiskCosterTest.cpp — disk costs of selections of the sample package over an empty machine,
// per root folder key, the selection cache and its key, and the cache-size helper on real
// DU seeds.
#include <zavrel/core/cost/DiskCoster.h>

#include "state/EnableAllFeatureInfoProvider.h"
#include "state/FeatureInfo.h"

#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/properties/SelectedLangPacks.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <limits>

#include <map>

namespace fs = std::filesystem;

namespace {

const std::wstring kCore = L"setup.core.prime-4.0-core$installdir";

class DiskCosterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(testsupport::sourceTreeFolder() / "samples" / "package", platform::toHostPath(L"C:\\pkg"),
                 fs::copy_options::recursive);
        product = manager->GetProductModel(L"C:\\pkg\\dunit\\quenex.reports-4.0-core-nu\\");
        ASSERT_NE(product, nullptr);
        coster = std::make_unique<DiskCoster::DiskCoster>(EmptyInstallState::GetProcessedInstallState(), product, manager,
                                                          L"C:\\pkg\\dunit\\", installData);
    }
    std::shared_ptr<IFeatureInfo> tree(std::vector<std::pair<std::wstring, InstallingState>> settings) {
        const auto root = FeatureInfo::CreateFeatureInfoTree(product->getRootFeature(),
                                                             std::make_shared<const std::set<std::wstring>>(),
                                                             std::make_shared<EnableAllFeatureInfoProvider>(), false, false);
        for (const auto& [id, state] : settings) FeatureUtil::FindFeature(root, id)->SetInstallingState(state);
        return root;
    }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    std::shared_ptr<InstallModelManager> manager = std::make_shared<InstallModelManager>();
    std::shared_ptr<InstallData> installData = std::make_shared<InstallData>(L"C:\\engine\\", L"C:\\pkg\\", nullptr);
    std::shared_ptr<InstallModel::IProduct> product;
    std::unique_ptr<DiskCoster::DiskCoster> coster;
};

// A processed state over DU models read from real seeds, with their folders.
class IndexState final : public IProcessedInstallState {
public:
    void add(const std::shared_ptr<InstallModel::IDeploymentUnit>& du, const std::wstring& folder) {
        index_->addDU(du);
        index_->setDURootFolder(du->getId(), folder);
        folders_[du->getId().w_str()] = folder;
    }
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override { return std::make_shared<InstallEntryList>(); }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override { return std::make_shared<InstallEntryList>(); }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring&) const override {
        return std::make_shared<std::vector<std::wstring>>();
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID&) const override {
        return std::make_shared<const DUHaveInfoList>();
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring&) const override {
        return std::make_shared<std::vector<RevisionedID>>();
    }
    std::wstring GetDUFolder(const RevisionedID& du) const override {
        const auto found = folders_.find(du.w_str());
        return found == folders_.end() ? L"" : found->second;
    }
    std::vector<std::wstring> GetInstalledProducts() const override { return {}; }
    std::shared_ptr<std::set<RevisionedID>> GetRevisionedDUIds() const override { return std::make_shared<std::set<RevisionedID>>(); }
    std::shared_ptr<InstallModel::IDUIndex> GetDUIndex() const override { return index_; }

private:
    std::shared_ptr<InstallModel::DUMapIndex> index_ = std::make_shared<InstallModel::DUMapIndex>();
    std::map<std::wstring, std::wstring> folders_;
};

// Writes a DU folder whose seed declares the cache size and extra disk costs, and whose
// assembly list puts one file of `installDirBytes` into [InstallDir].
std::wstring writeDU(const std::wstring& id, long long sizeInCache, const std::string& diskCosts, long long installDirBytes) {
    const std::wstring folder = L"C:\\costs\\" + id + L"\\";
    const auto host = platform::toHostPath(folder);
    testsupport::writeFile(host / "seed.xml", "<duseed><deploymentUnit id=\"" + std::string(id.begin(), id.end()) +
                                                  "\" revision=\"1.0\" schemaVersion=\"4\" sizeInCache=\"" +
                                                  std::to_string(sizeInCache) + "\"/>" + diskCosts +
                                                  "<install/><uninstall/></duseed>");
    testsupport::writeFile(host / "assemblylist.xml", "<assembly><sourcedir><file name=\"f.bin\" installdir=\"[InstallDir]\" size=\"" +
                                                          std::to_string(installDirBytes) + "\"/></sourcedir></assembly>");
    return folder;
}

TEST_F(DiskCosterTest, CacheSizeOfADUFolderInKilobytes) {
    const std::pair<long long, std::int32_t> cases[] = {{1023, 0}, {1024, 1}, {2047, 1}, {1048576, 1024}};
    for (const auto& [bytes, kb] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(coster->GetDUSizeKB(writeDU(L"s" + std::to_wstring(bytes) + L"-4.0-core-nu", bytes, "", 0)), kb);
    }
    EXPECT_EQ(coster->GetDUSizeKB(L"C:\\costs\\none\\"), 0);
}

TEST_F(DiskCosterTest, SumsPerRootFolderWithTheOverhead) {
    auto state = std::make_shared<IndexState>();
    const auto load = [&](const std::wstring& folder) {
        const auto du = manager->GetDUModel(folder, false);
        EXPECT_NE(du, nullptr);
        state->add(du, folder);
        return du->getId();
    };
    const RevisionedID big = load(writeDU(L"big-4.0-core-nu", 1048576, "", 1048576));
    const RevisionedID tiny = load(writeDU(L"tiny-4.0-core-nu", 1023, "", 0));
    const RevisionedID extras = load(writeDU(L"extras-4.0-core-nu", 0,
                                             "<diskCostInfo rootFolder=\"[DataDir]\" extraCost=\"1000\"/>"
                                             "<diskCostInfo rootFolder=\"[DataDir]\" extraCost=\"999\"/>"
                                             "<diskCostInfo rootFolder=\"[LogDir]\" extraCost=\"869\"/>",
                                             0));
    const RevisionedID unknown(L"unknown-4.0-core-nu,1.0");
    const auto resolver = std::make_shared<PropertyResolver>(state->GetDUIndex(), product);
    const auto costs = coster->GetDUsDiskCostByRootDir({big, extras, unknown}, {big, tiny, unknown}, state, resolver);
    // The cache side: 1024 KB give 1177 on the core folder; 1023 bytes are 0 KB and add nothing.
    EXPECT_EQ(costs.at(kCore), 1177);
    EXPECT_TRUE(log.contains("ProductContext::GetDUsDiskCostByRootDir: du directory: C:\\costs\\tiny-4.0-core-nu\\ is empty. Skip to next du!"));
    // Extra costs are divided by 1000 after the overhead: 1000 and 999 give 1 each, 869 gives 0.
    EXPECT_EQ(costs.at(L"datadir"), 2);
    EXPECT_EQ(costs.at(L"logdir"), 0);
    // The product's InstallDir is not the core one: each DU's InstallDir files go under its
    // own key, with the overhead on each DU's kilobytes.
    std::int64_t expected = 0;
    for (const auto& id : {big, extras}) {
        const auto kb = state->GetDUIndex()->getDeploymentUnit(id)->getAssemblySizes()->at(L"InstallDir");
        expected += static_cast<std::int64_t>(static_cast<long double>(kb) * static_cast<long double>(1.15f));
    }
    EXPECT_EQ(costs.at(L"installdir"), expected);
    EXPECT_GE(expected, 1177);
    EXPECT_EQ(costs.size(), 4u);
    EXPECT_TRUE(log.contains("Error: ProductContext::GetDUsDiskCostByRootDir: fail to retrieve du :  unknown-4.0-core-nu,1.0 thus no extra cost is read!"));
    // Nothing to cost: the core key alone, at 0.
    EXPECT_EQ(coster->GetDUsDiskCostByRootDir({}, {}, state, resolver), (DiskCoster::CostMap{{kCore, 0}}));

    // With the package's DUs known, the product's InstallDir is the core DU's: every DU's own
    // InstallDir files go under the core key.
    for (const auto& id : {L"setup.core.prime-4.0-core-nu", L"setup.core-4.0-core-nu", L"reports.common-4.0-core-nu",
                           L"reports.server-4.0-core-64", L"reports.server-4.0-core-32"}) {
        const std::wstring folder = L"C:\\pkg\\dunit\\" + std::wstring(id) + L"\\";
        state->add(manager->GetDUModel(folder, true), folder);
    }
    const auto sharedRoot = std::make_shared<PropertyResolver>(state->GetDUIndex(), product);
    ASSERT_EQ(sharedRoot->GetQualifiedId(L"InstallDir", L"$$product"), L"setup.core.prime-4.0-core$InstallDir");
    const auto shared = coster->GetDUsDiskCostByRootDir({big, extras}, {big}, state, sharedRoot);
    EXPECT_EQ(shared.count(L"installdir"), 0u);
    EXPECT_EQ(shared.at(kCore), 1177 + expected);
}

TEST_F(DiskCosterTest, SizesBeyondTheLargestCostStayAtItAndNeverTurnNegative) {
    // Seeds that declare absurd sizes: an assembly list whose total is kept at the largest
    // 64-bit number, extra costs at that number, a cache size beyond 32 bits of kilobytes. A
    // cost that wrapped around would turn negative and pass any free-space check.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    auto state = std::make_shared<IndexState>();
    std::vector<RevisionedID> ids;
    for (const wchar_t* id : {L"huge1-4.0-core-nu", L"huge2-4.0-core-nu"}) {
        const std::wstring folder = writeDU(id, 1LL << 45,
                                            "<diskCostInfo rootFolder=\"[DataDir]\" extraCost=\"9223372036854775807\"/>", 0);
        std::string files;
        for (int i = 0; i < 1100; ++i)
            files += "<file name=\"f" + std::to_string(i) + "\" installdir=\"[InstallDir]\" size=\"9000000000000000000\"/>";
        testsupport::writeFile(platform::toHostPath(folder) / "assemblylist.xml", "<assembly><sourcedir>" + files + "</sourcedir></assembly>");
        const auto du = manager->GetDUModel(folder, false);
        ASSERT_NE(du, nullptr);
        state->add(du, folder);
        ids.push_back(du->getId());
    }
    EXPECT_EQ(coster->GetDUSizeKB(state->GetDUFolder(ids[0])), std::numeric_limits<std::int32_t>::max());
    const auto resolver = std::make_shared<PropertyResolver>(state->GetDUIndex(), product);
    const auto costs = coster->GetDUsDiskCostByRootDir(ids, ids, state, resolver);
    EXPECT_EQ(costs.at(L"installdir"), kLargest);
    EXPECT_GT(costs.at(L"datadir"), 0);
    EXPECT_GT(costs.at(kCore), 0);
}

TEST_F(DiskCosterTest, ASelectionThatInstallsNoFilesReservesTheCoreFolder) {
    coster->CalculateCost(tree({{L"reports", InstallingState::Uninstall}}), false);
    // Only the core key: the DU folders the target still caches plus the 20000 KB reserve.
    ASSERT_EQ(coster->GetInstallCost().size(), 1u);
    EXPECT_GE(coster->GetInstallCost().at(kCore), 20000);
    EXPECT_EQ(coster->GetUninstallCost(), (DiskCoster::CostMap{{kCore, 0}}));
}

TEST_F(DiskCosterTest, ACostedSelectionComesFromTheCacheUnlessTheLanguagePacksChanged) {
    const auto selection = tree({{L"reports", InstallingState::Install}, {L"reports.server", InstallingState::Install}});
    coster->CalculateCost(selection, false);
    const auto first = coster->GetInstallCost();
    // The server's 3 GiB extra cost on InstallDir, which the product shares with the core DU.
    EXPECT_GE(first.at(kCore), 20000 + 3704409);
    coster->CalculateCost(tree({{L"reports", InstallingState::Uninstall}}), false);
    EXPECT_NE(coster->GetInstallCost(), first);
    coster->CalculateCost(selection, false);
    EXPECT_EQ(coster->GetInstallCost(), first);
    EXPECT_EQ(log.count("DiskCoster::CalculateCost() : Using cached value."), 1);
    EXPECT_EQ(log.count("DiskCoster::CalculateCost() : GetProcessedInstallState (Target state)"), 2);
    // The same features with a language pack selected make another target state: costed anew.
    installData->GetBasePropBank()->setValue(LangPackUtil::SelectedLangPacksPropertyId, L"de");
    coster->CalculateCost(selection, false);
    EXPECT_EQ(log.count("DiskCoster::CalculateCost() : Using cached value."), 1);
    EXPECT_EQ(log.count("DiskCoster::CalculateCost() : GetProcessedInstallState (Target state)"), 3);
}

}  // namespace
