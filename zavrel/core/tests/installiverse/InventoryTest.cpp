// InventoryTest.cpp — "inventory.txt" after the registration and commit of an install, after an
// upgrade and after an uninstall, with real product seeds in the install cache.
#include <zavrel/core/installiverse/InstallDeltaWriter.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/uitext/StringResolver.h>

#include "../state/ProcessedStateTestSupport.h"
#include "LogCapture.h"

#include <algorithm>

namespace {

using namespace processedtest;

class NameResolver : public IStringResolver {
public:
    explicit NameResolver(std::wstring n) : name(std::move(n)) {}
    std::wstring Translate(const std::wstring& text) override {
        return text == L"#product.fullproductname#" ? name : text;
    }
    bool HasString(const std::wstring& id) override { return !name.empty() && id == L"product.fullproductname"; }
    std::wstring name;
};

template <class T>
std::shared_ptr<const std::vector<T>> list(std::initializer_list<T> items = {}) {
    return std::make_shared<const std::vector<T>>(items);
}

const ResolvedID kProduct(L"p-1.0-core-nu");
const InstallEntry kEntry{kProduct.w_str(), L"Reports", L"", kProduct, InstallEntryType::Product};
const ResolvedID kGerman(L"p-1.0-de-nu");
const InstallEntry kGermanEntry{kGerman.w_str(), L"Reports de", L"", kGerman, InstallEntryType::Product};

class InventoryTest : public ProcessedStateTest {
protected:
    void SetUp() override {
        WriteProduct(L"p-1.0-core-nu,1", {{"i.patch", {{"a-1.0-core"}}, true}, {"i.main", {{"a-1.0-core"}}, false}});
        WriteProduct(L"p-1.0-core-nu,2", {{"i.patch", {{"a-1.0-core"}}, true}, {"i.main", {{"a-1.0-core"}}, false}});
        WriteProduct(L"p-1.0-de-nu,1", {{"i.de", {{"a-1.0-core"}}, false}});
        WriteDU(L"a-1.0-core-64,1");
        bool existed = false;
        handle = InstalliverseHelper::OpenManifest(kRoot, nullptr, manager, L"", existed, false);
        ASSERT_NE(handle, nullptr);
        empty = EmptyInstallState::GetProcessedInstallState();
    }
    void TearDown() override {
        handle.reset();
        InstalliverseHelper::CloseManifestDBs(kRoot);
    }
    // Writes an install of the product (and its German pack) at a revision into a manifest.
    void install(const std::shared_ptr<IManifestDB>& manifest, const std::wstring& revision) {
        const RevisionedID du(kProduct, revision), german(kGerman, L"1"), lib(L"a-1.0-core-64,1");
        InstallDelta::Fields f{list({du, german, lib}),
                               list<RevisionedID>(),
                               list<InstanceEntryPair>({{L"i.patch", kEntry.id}, {L"i.main", kEntry.id}}),
                               list<InstanceEntryPair>(),
                               list({kEntry, kGermanEntry}),
                               list<InstallEntry>(),
                               list<InstallEntry>(),
                               list<InstallEntry>(),
                               list<InstallEntryDUPair>({{kEntry, du}, {kEntry, lib}, {kGermanEntry, german}}),
                               list<InstallEntryDUPair>(),
                               list({du, german, lib}),
                               list<RevisionedID>()};
        InstalliverseHelper::UpdateManifest(std::make_shared<InstallDelta>(f), manifest, empty, empty);
    }
    void transaction(const std::wstring& type, const std::wstring& revision, int committed) {
        handle->GetCurrentManifest()->AddTransaction(
            {-1, 1700000000, type, RevisionedID(kProduct, revision).w_str(), L"user", L"en", committed});
    }
    std::string inventory() const {
        return testsupport::readFile(platform::toHostPath(L"C:\\root\\InstallData\\inventory.txt"));
    }
    std::shared_ptr<Nembra> handle;
    std::shared_ptr<IProcessedInstallState> empty;
};

TEST_F(InventoryTest, RegistrationCommitUpgradeAndUninstall) {
    // Registration: the working manifest holds the target, the main manifest nothing yet.
    install(handle->GetWorkingManifest(), L"1");
    transaction(L"Install", L"1", 0);
    handle->WriteInventory(std::make_shared<NameResolver>(L"Quenex Reports"), manager);
    EXPECT_EQ(inventory(), "Quenex Reports  (1) - deInstall In progress...\r\n");

    // Commit: the entry's line with its revision, language and patch instance; no progress line.
    install(handle->GetCurrentManifest(), L"1");
    {
        auto rows = handle->GetCurrentManifest()->GetTransactions();
        auto done = rows->back();
        done.commit = 1;
        handle->GetCurrentManifest()->ModifyTransaction(rows->back(), done);
    }
    handle->WriteInventory(std::make_shared<NameResolver>(L"Quenex Reports"), manager);
    EXPECT_EQ(inventory(), "Reports (1) - de\r\n\ti.patch\r\n");

    // Upgrade: revision 2 installed, revision 1 no longer.
    auto main = handle->GetCurrentManifest();
    const auto duRows = main->GetDUs();
    for (const auto& row : *duRows) {
        if (row.id != L"p" || row.locale != L"core") continue;
        auto off = row;
        off.installed = 0;
        main->ModifyDU(row, off);
    }
    main->AddDU({-1, L"p", L"1.0", L"core", L"nu", L"2", 1});
    transaction(L"Upgrade", L"2", 1);
    handle->WriteInventory(std::make_shared<NameResolver>(L"Quenex Reports"), manager);
    EXPECT_EQ(inventory(), "Reports (2) - de\r\n\ti.patch\r\n");

    // Uninstall of what was installed: no line although the entry row is still there.
    transaction(L"Uninstall", L"1", 1);
    handle->WriteInventory(std::make_shared<NameResolver>(L"Quenex Reports"), manager);
    EXPECT_EQ(inventory(), "");
}

TEST_F(InventoryTest, UnknownRowsAreLoggedAndLeftOutAndAMissingNameLeavesABlank) {
    install(handle->GetWorkingManifest(), L"1");
    auto main = handle->GetCurrentManifest();
    main->AddInstallEntry({-1, L"q-1.0-core-64", L"Bundle", L"q-1.0-core-64", L"", L"Odd"});
    main->AddTransaction({-1, 1, L"Install", L"q-1.0-core-64,1", L"user", L"en", 1});
    transaction(L"Install", L"1", 0);
    testsupport::LogCapture log(root.path());
    handle->WriteInventory(std::make_shared<NameResolver>(L""), manager);
    EXPECT_EQ(inventory(), "  (1) - deInstall In progress...\r\n");
    EXPECT_TRUE(log.contains("ProductName can not be resolved in Inventory file"));
    EXPECT_TRUE(log.contains("has the unknown type \"Bundle\"")) << log.text();
}

}  // namespace

#include <zavrel/core/model/IDUIndex.h>

namespace {

// The current state's DU index holds each installed DU's cache folder and the model read there;
// a DU whose folder holds no DU seed gets its folder only.
TEST_F(InventoryTest, TheCurrentStatesIndexHoldsFoldersAndTheModelsThatLoad) {
    install(handle->GetCurrentManifest(), L"1");
    const auto index = handle->GetCurrentProcessedInstallState(false)->GetDUIndex();
    const RevisionedID lib(L"a-1.0-core-64,1"), product(L"p-1.0-core-nu,1");
    EXPECT_EQ(index->getDURootFolder(lib), FolderOf(L"a-1.0-core-64,1"));
    EXPECT_TRUE(index->hasDU(lib));
    EXPECT_EQ(index->getDURootFolder(product), FolderOf(L"p-1.0-core-nu,1"));
    EXPECT_FALSE(index->hasDU(product));
}

// The working state is the target the working manifest holds, processed over the install cache,
// apart from the main manifest's state; it is read once and kept for the handle's life.
TEST_F(InventoryTest, TheWorkingStateIsTheWorkingManifestsTargetReadOnce) {
    install(handle->GetCurrentManifest(), L"1");
    install(handle->GetWorkingManifest(), L"2");

    const auto working = handle->GetWorkingProcessedInstallState();
    ASSERT_NE(working, nullptr);
    const auto ids = [](const std::set<RevisionedID>& set) {
        std::vector<std::wstring> texts;
        for (const auto& id : set) texts.push_back(id.w_str());
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    EXPECT_EQ(ids(*working->GetRevisionedDUIds()),
              (std::vector<std::wstring>{L"a-1.0-core-64,1", L"p-1.0-core-nu,2", L"p-1.0-de-nu,1"}));
    std::vector<std::wstring> entries;
    const auto enabled = working->GetEnabledInstallEntries();
    for (const auto& entry : *enabled) entries.push_back(entry.id);
    EXPECT_EQ(entries, (std::vector<std::wstring>{kEntry.id, kGermanEntry.id}));
    EXPECT_EQ(*working->GetInstances(kEntry.id), (std::vector<std::wstring>{L"i.patch", L"i.main"}));
    const auto index = working->GetDUIndex();
    EXPECT_TRUE(index->hasDU(RevisionedID(L"a-1.0-core-64,1")));
    EXPECT_EQ(index->getDURootFolder(RevisionedID(L"p-1.0-core-nu,2")), FolderOf(L"p-1.0-core-nu,2"));
    EXPECT_EQ(ids(*handle->GetCurrentProcessedInstallState(false)->GetRevisionedDUIds()),
              (std::vector<std::wstring>{L"a-1.0-core-64,1", L"p-1.0-core-nu,1", L"p-1.0-de-nu,1"}))
        << "the main manifest's state stays apart";

    // Later changes to the working manifest do not make it compute again: its DUs stay.
    handle->GetWorkingManifest()->Reset();
    EXPECT_EQ(handle->GetWorkingProcessedInstallState(), working);
    EXPECT_EQ(working->GetRevisionedDUIds()->size(), 3u);
}

}  // namespace
