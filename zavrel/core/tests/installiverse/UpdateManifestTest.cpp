// UpdateManifestTest.cpp — a delta written into a real manifest and read back as an install
// state; repairs, moves between enabled and disabled, and a failure midway.
#include <zavrel/core/installiverse/InstallDeltaWriter.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/ManifestAccessException.h>

#include "HandleTestSupport.h"

namespace {

using namespace handletest;

// The entry's DU and the product share name, version and the other two parts; the library DU
// differs in name, version and revision, so lookups by id can tell the two rows apart.
const ResolvedID kProduct(L"prod", L"1.0", L"core", L"64");
const RevisionedID kProductDU(L"prod", L"1.0", L"core", L"64", L"1");
const RevisionedID kLibDU(L"lib", L"2.0", L"core", L"64", L"7");
const InstallEntry kEntry{kProduct.w_str(), L"Product One", L"", kProduct, InstallEntryType::Product};

// Without arguments this gives an empty list, not a null pointer. T has to be spelled out where
// the items are nested braces, because it cannot be deduced from them.
template <class T>
std::shared_ptr<const std::vector<T>> list(std::initializer_list<T> items = {}) {
    return std::make_shared<const std::vector<T>>(items);
}

// The twelve lists are matched to the members of InstallDelta::Fields by position, so a change in
// that struct's order must be followed here. Neighbouring lists often have the same type, and the
// compiler would not notice a swap.
InstallDelta::Fields emptyFields() {
    return {list<RevisionedID>(),    list<RevisionedID>(),    list<InstanceEntryPair>(), list<InstanceEntryPair>(),
            list<InstallEntry>(),    list<InstallEntry>(),    list<InstallEntry>(),      list<InstallEntry>(),
            list<InstallEntryDUPair>(), list<InstallEntryDUPair>(), list<RevisionedID>(), list<RevisionedID>()};
}

// The install of one product with two DUs and one instance, from nothing.
std::shared_ptr<const IInstallDelta> installDelta() {
    auto f = emptyFields();
    f.dusToInstall = list({kProductDU, kLibDU});
    f.instancesToInstall = list<InstanceEntryPair>({{L"inst-a", kEntry.id}});
    f.enabledEntriesToAdd = list({kEntry});
    // Both DUs are tied to the one entry, which is why the state read back lists two DUs for it.
    f.entryDUsToAdd = list<InstallEntryDUPair>({{kEntry, kProductDU}, {kEntry, kLibDU}});
    f.allEntryDUsToAdd = list({kProductDU, kLibDU});
    return std::make_shared<InstallDelta>(f);
}

// Its exact reverse.
std::shared_ptr<const IInstallDelta> uninstallDelta() {
    auto f = emptyFields();
    f.dusToUninstall = list({kProductDU, kLibDU});
    f.instancesToUninstall = list<InstanceEntryPair>({{L"inst-a", kEntry.id}});
    f.enabledEntriesToRemove = list({kEntry});
    f.entryDUsToRemove = list<InstallEntryDUPair>({{kEntry, kProductDU}, {kEntry, kLibDU}});
    f.allEntryDUsToRemove = list({kProductDU, kLibDU});
    return std::make_shared<InstallDelta>(f);
}

// A dump without SQLite's key counters, which only ever grow.
std::string withoutKeyCounters(const std::string& dump) {
    std::string kept;
    std::size_t at = 0;
    while (at < dump.size()) {
        // When no newline is left, find returns npos and min turns that into the dump's size, so a
        // last line without a newline is still taken. For "a\nb" the ends are 1 and 3, and the
        // next start, 4, stops the loop.
        const auto end = std::min(dump.find('\n', at), dump.size());
        const auto line = dump.substr(at, end - at);
        // Each kept line gets a newline even if the dump's last one had none, so compare the
        // result only with another dump passed through here.
        if (line.find("sqlite_sequence") == std::string::npos) kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

// Each test starts with an open handle and its current manifest, applies deltas through apply, and
// checks the outcome either as an install state from readBack or as raw rows and file dumps.
class UpdateManifestTest : public HandleFixture {
protected:
    void SetUp() override {
        HandleFixture::SetUp();
        handle = open();
        // A fatal failure here ends SetUp before the null handle is used, and gtest then skips the
        // test body.
        ASSERT_NE(handle, nullptr);
        manifest = handle->GetCurrentManifest();
        empty = EmptyInstallState::GetProcessedInstallState();
    }
    // Both state arguments are the empty state, for uninstalls and repairs too, so what a test
    // expects has to follow from the delta and the rows already in the manifest.
    void apply(const std::shared_ptr<const IInstallDelta>& delta) {
        InstalliverseHelper::UpdateManifest(delta, manifest, empty, empty);
    }
    // Reads through the manifest and not through the handle, which keeps its processed state until
    // asked to refresh it.
    std::shared_ptr<IInstallState> readBack() const {
        return CurrentInstallState::GetCurrentInstallState(manifest, L"C:\\Root\\InstallData\\InstallCache\\");
    }
    int installedFlag(const RevisionedID& id) const {
        // The local pointer keeps the rows alive during the loop; looping directly over the
        // dereferenced call result could leave the list destroyed before C++23.
        const auto rows = manifest->GetDUs();
        for (const auto& row : *rows)
            if (row.id == id.CoreID() && row.revision == id.Revision()) return row.installed;
        // A missing row gives -2, so a test that expects 1 also fails when the DU was never
        // written.
        return -2;
    }
    std::shared_ptr<IManifestDB> manifest;
    std::shared_ptr<IProcessedInstallState> empty;
};

TEST_F(UpdateManifestTest, AnInstallIsReadBackAndItsReverseLeavesAnEmptyManifest) {
    const auto before = dump(mainFile());
    apply(installDelta());
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());

    const auto state = readBack();
    ASSERT_EQ(state->GetEnabledInstallEntries()->size(), 1u);
    EXPECT_EQ(state->GetEnabledInstallEntries()->front().name, L"Product One");
    EXPECT_TRUE(state->GetDisabledInstallEntries()->empty());
    EXPECT_EQ(*state->GetInstances(kEntry.id), std::vector<std::wstring>{L"inst-a"});
    const auto dus = state->GetDUsForInstallEntry(kEntry.id);
    ASSERT_EQ(dus->size(), 2u);
    EXPECT_EQ(installedFlag(kProductDU), 1);
    EXPECT_EQ(installedFlag(kLibDU), 1);
    const auto primes = manifest->GetAllInstallEntryPrimes();
    ASSERT_EQ(primes->size(), 1u);
    EXPECT_EQ(primes->front().isEnabled, 1);  // written as 2, set within the same update
    ASSERT_EQ(manifest->GetInstanceRefs()->size(), 1u);

    apply(uninstallDelta());
    EXPECT_TRUE(readBack()->GetEnabledInstallEntries()->empty());
    // SQLite keeps a table's AUTOINCREMENT counter after its rows are deleted, so the counters are
    // left out; everything else in the dump must be back as it was.
    EXPECT_EQ(withoutKeyCounters(dump(mainFile())), withoutKeyCounters(before));
}

TEST_F(UpdateManifestTest, ARepairKeepsItsRowsAndAnEmptyDeltaChangesNothing) {
    apply(installDelta());
    // The key counters stay in this dump, so a repair that deleted a row and inserted it again
    // under a new key would show up as a difference.
    const auto installed = dump(mainFile());
    apply(std::make_shared<InstallDelta>(emptyFields()));
    EXPECT_EQ(dump(mainFile()), installed);

    // The same DU uninstalled and installed again (the id once in other letter case).
    auto f = emptyFields();
    const RevisionedID shouted(L"LIB", L"2.0", L"CORE", L"64", L"7");
    f.dusToInstall = list({kLibDU});
    f.dusToUninstall = list({shouted});
    const auto repair = std::make_shared<InstallDelta>(f);
    apply(repair);
    EXPECT_EQ(dump(mainFile()), installed);
    EXPECT_EQ(repair->GetDUsToInstall()->size(), 1u);  // the delta given is never changed
    const auto stripped = InstalliverseHelper::RemoveReinstalledDUs(repair);
    EXPECT_TRUE(stripped->GetDUsToInstall()->empty());
    EXPECT_TRUE(stripped->GetDUsToUninstall()->empty());
    // This compares pointers: a list that needs no stripping is shared with the given delta, not
    // copied.
    EXPECT_EQ(stripped->GetInstancesToInstall(), repair->GetInstancesToInstall());
    const auto plain = std::make_shared<InstallDelta>(emptyFields());
    // With nothing reinstalled, the very same delta object comes back.
    EXPECT_EQ(InstalliverseHelper::RemoveReinstalledDUs(plain), plain);
    // Three ids go in and two remain, because the two spellings of the library DU count as one.
    EXPECT_EQ(InstalliverseHelper::MakeRevisionedIDSet(list({kLibDU, shouted, kProductDU}))->size(), 2u);
}

TEST_F(UpdateManifestTest, AnEntryMovedToDisabledKeepsItsRowAndAnUnknownEntrysInstanceGetsNoReference) {
    apply(installDelta());
    // Copied before the update so that the row's key can be compared afterwards.
    const auto entryRows = *manifest->GetAllInstallEntries();
    auto f = emptyFields();
    // Removing and adding the same entry in one delta has to work as a move: the row keeps its key
    // and only its enabled flag goes to 0.
    f.enabledEntriesToRemove = list({kEntry});
    f.disabledEntriesToAdd = list({kEntry});
    f.instancesToInstall = list<InstanceEntryPair>({{L"stray", L"no-such-entry"}});
    apply(std::make_shared<InstallDelta>(f));
    const auto rows = *manifest->GetAllInstallEntries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pk, entryRows[0].pk);
    EXPECT_EQ(manifest->GetAllInstallEntryPrimes()->front().isEnabled, 0);
    const auto state = readBack();
    EXPECT_TRUE(state->GetEnabledInstallEntries()->empty());
    EXPECT_EQ(state->GetDisabledInstallEntries()->size(), 1u);
    // The instances are inst-a and stray, but only inst-a has a reference, since no entry row
    // exists for the other to point to.
    EXPECT_EQ(manifest->GetInstances()->size(), 2u);
    EXPECT_EQ(manifest->GetInstanceRefs()->size(), 1u);
}

// A failure midway (the second DU row cannot be inserted) leaves both manifests exactly as they
// were, and the same update succeeds once the cause is gone.
TEST_F(UpdateManifestTest, AFailureMidwayLeavesTheManifestsAsTheyWere) {
    // Set up before the dumps are taken, so anything it leaves in the file is in both sides of the
    // comparison.
    failInsertAfter(mainFile(), "DU", 2);
    const auto mainBefore = dump(mainFile());
    const auto workingBefore = dump(workingFile());
    EXPECT_THROW(apply(installDelta()), ManifestAccessException);
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
    EXPECT_EQ(dump(mainFile()), mainBefore);
    EXPECT_EQ(dump(workingFile()), workingBefore);

    stopFailing(mainFile(), "DU");
    apply(installDelta());
    EXPECT_EQ(readBack()->GetEnabledInstallEntries()->size(), 1u);
    // Exactly two rows also shows that the first DU of the failed attempt was not left behind.
    EXPECT_EQ(manifest->GetDUs()->size(), 2u);
}

}  // namespace

namespace {

TEST_F(UpdateManifestTest, TheCurrentStateIsKeptUntilRefreshedAndListsOnlyInstalledDUs) {
    apply(installDelta());
    const auto first = handle->GetCurrentProcessedInstallState(false);
    EXPECT_EQ(handle->GetCurrentProcessedInstallState(false), first);
    EXPECT_EQ(first->GetRevisionedDUIds()->size(), 2u);
    EXPECT_EQ(first->GetEnabledInstallEntries()->size(), 1u);

    // A DU row that is no longer installed.
    ManifestDU row = manifest->GetDUs()->front();
    ManifestDU changed = row;
    changed.installed = 0;
    manifest->ModifyDU(row, changed);
    EXPECT_EQ(handle->GetManifestInstalledDUIds()->size(), 1u);
    // The manifest now lists one installed DU, yet the kept state still has two: a direct change
    // to a row does not reach it without a refresh.
    EXPECT_EQ(handle->GetCurrentProcessedInstallState(false)->GetRevisionedDUIds()->size(), 2u);
    const auto refreshed = handle->GetCurrentProcessedInstallState(true);
    // The old state is still held by first, so a new object cannot happen to get the same address.
    EXPECT_NE(refreshed, first);
    EXPECT_EQ(refreshed->GetRevisionedDUIds()->size(), 1u);
    // The index is built once and shared.
    EXPECT_EQ(refreshed->GetDUIndex(), refreshed->GetDUIndex());
}

}  // namespace

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyAttributeProvider.h>

#include "LogCapture.h"

namespace {

// Declarations of a few properties; those named in `hidden` are declared hidden.
class Declarations : public IPropertyAttributeProvider {
    struct Attributes : IPropertyAttributes {
        std::wstring id;
        bool hidden;
        Attributes(std::wstring i, bool h) : id(std::move(i)), hidden(h) {}
        std::wstring GetId() const override { return id; }
        bool IsHidden() const override { return hidden; }
        bool IsMutable() const override { return true; }
        std::shared_ptr<const std::wstring> GetDescription() const override { return nullptr; }
        std::shared_ptr<const std::wstring> GetDefaultValue() const override { return nullptr; }
    };

public:
    std::set<std::wstring> declared, hidden;
    // Null means the property is not declared, which is a different answer from a declaration that
    // is marked hidden.
    std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) const override {
        if (declared.count(id) == 0) return nullptr;
        return std::make_shared<Attributes>(id, hidden.count(id) != 0);
    }
};

TEST_F(UpdateManifestTest, DUPropertiesAreCachedForTargetDUsWithoutSecretsAndUpdatedInPlace) {
    apply(installDelta());
    const auto target = handle->GetCurrentProcessedInstallState(false);
    auto declarations = std::make_shared<Declarations>();
    // The part before the dollar sign is the DU's id without revision, the part after it the
    // property. Only folder ends up cached: token is declared hidden, dbpassword is kept out
    // although its declaration is not hidden, and gone is not in the target state.
    declarations->declared = {L"lib-2.0-core$folder", L"lib-2.0-core$token", L"lib-2.0-core$dbpassword",
                              L"gone-1.0-core$x"};
    declarations->hidden = {L"lib-2.0-core$token"};
    auto bank = std::make_shared<BasicPropertyBank>();
    bank->setValue(L"lib-2.0-core$folder", L"C:\\Lib");
    bank->setValue(L"lib-2.0-core$token", L"hidden-value");
    bank->setValue(L"lib-2.0-core$dbpassword", L"pw-value");
    bank->setValue(L"lib-2.0-core$undeclared", L"u");
    bank->setValue(L"gone-1.0-core$x", L"1");
    bank->setValue(L"plain", L"p");
    // This row belongs to the DU uninstalled below. Its id has no revision, so uninstalling
    // revision 3 finds it.
    manifest->AddCachedDUProperty({L"old-1.0-core", L"Kept", L"until uninstalled"});
    {
        testsupport::LogCapture log;
        handle->UpdateDUProperties(bank, list<RevisionedID>({RevisionedID(L"old", L"1.0", L"core", L"64", L"3")}),
                                   target, declarations);
        EXPECT_TRUE(log.contains("Skip adding: plain - not a qualified DU property.")) << log.text();
        EXPECT_TRUE(log.contains("Skip adding: gone-1.0-core$x - in du gone, which is not in target state."));
        EXPECT_TRUE(log.contains("Removing all properties for du: old-1.0-core"));
        // Neither the values nor the names of the withheld properties may appear in the log.
        for (const char* secret : {"hidden-value", "pw-value", "token", "dbpassword"})
            EXPECT_FALSE(log.contains(secret)) << secret;
    }
    auto rows = manifest->GetCachedDUProperties();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().duId, L"lib-2.0-core");
    EXPECT_EQ(rows->front().value, L"C:\\Lib");

    // A later run changes the value: the row is changed, not doubled. Uninstalling one revision
    // of a DU whose other revision stays keeps its properties.
    bank->setValue(L"lib-2.0-core$folder", L"D:\\Lib");
    // Revision 6 goes while the target state has revision 7, and both share the cached id
    // lib-2.0-core.
    handle->UpdateDUProperties(bank, list<RevisionedID>({RevisionedID(L"lib", L"2.0", L"core", L"64", L"6")}), target,
                               declarations);
    rows = manifest->GetCachedDUProperties();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().value, L"D:\\Lib");
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
}

}  // namespace
