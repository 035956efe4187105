// ProcessedStateTestSupport.h — an install root for processed-state tests: DU and product
// seeds written into the install cache folders a manifest's install state names, and the
// manifest itself written through Nembra.
#pragma once

#include "TempSystemRoot.h"

#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace processedtest {

inline const std::wstring kRoot = L"C:\\root\\";
inline const std::wstring kCache = L"C:\\root\\InstallData\\InstallCache\\";
inline const std::wstring kData = L"C:\\root\\InstallData\\";

/// A DU reference of an instance under one object model text.
struct Ref {
    std::string ref;
    std::string objectModel = "64";
};

/// A leaf feature with one instance.
struct Leaf {
    std::string instance;
    std::vector<Ref> refs;
    bool patch = false;
};

/// One install entry of the manifest.
struct Entry {
    Entry(std::wstring id_, std::wstring productDU_, std::vector<std::wstring> dus_, std::vector<std::wstring> instances_,
          std::wstring type_ = L"Product", std::wstring oem_ = L"", bool installed_ = true)
        : id(std::move(id_)), productDU(std::move(productDU_)), dus(std::move(dus_)), instances(std::move(instances_)),
          type(std::move(type_)), oem(std::move(oem_)), installed(installed_) {}
    std::wstring id;
    std::wstring productDU;  ///< resolved id text
    std::vector<std::wstring> dus;  ///< revisioned id texts the entry holds
    std::vector<std::wstring> instances;
    std::wstring type = L"Product";
    std::wstring oem;
    bool installed = true;  ///< listed among the installed products
};

/// The install cache folder of a DU revision, as the manifest's install state names it.
inline std::wstring FolderOf(const std::wstring& revisioned) {
    const RevisionedID id(revisioned);
    return kCache + id.GetResolvedID().w_str() + L"\\" + id.Revision() + L"\\";
}

/// The same folder on the host, for writing seeds: the cache root is mapped and the names
/// appended as written, so that a folder not made yet is not looked for in the whole cache.
inline std::filesystem::path HostFolderOf(const std::wstring& revisioned) {
    const RevisionedID id(revisioned);
    return platform::toHostPath(kCache) / PocoWrapper::toNarrow(id.GetResolvedID().w_str()) /
           PocoWrapper::toNarrow(id.Revision());
}

class ProcessedStateTest : public ::testing::Test {
protected:
    /// A DU seed for the revision requiring the references.
    static void WriteDU(const std::wstring& revisioned, const std::vector<std::string>& required = {}) {
        const RevisionedID id(revisioned);
        std::string seed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit id=\"" +
                           PocoWrapper::toNarrow(id.GetResolvedID().w_str()) + "\" revision=\"" +
                           PocoWrapper::toNarrow(id.Revision()) + "\" schemaVersion=\"4\" sizeInCache=\"1\">";
        for (const auto& ref : required) seed += "<requiredDeploymentUnit ref=\"" + ref + "\"/>";
        seed += "</deploymentUnit><install/><uninstall/></duseed>\n";
        testsupport::writeFile(HostFolderOf(revisioned) / "seed.xml", seed);
    }

    /// A product seed whose root feature holds one leaf feature per instance.
    static void WriteProduct(const std::wstring& revisioned, const std::vector<Leaf>& leaves) {
        const RevisionedID id(revisioned);
        std::string seed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"" +
                           PocoWrapper::toNarrow(id.GetResolvedID().w_str()) + "\" type=\"" +
                           PocoWrapper::toNarrow(id.Locale()) + "\" revision=\"" + PocoWrapper::toNarrow(id.Revision()) +
                           "\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"p\" installiverseId=\"p.suite-4.0\" minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\">";
        for (const auto& leaf : leaves) {
            seed += "<feature id=\"f." + leaf.instance + "\"><instance id=\"" + leaf.instance + "\" installType=\"" +
                    (leaf.patch ? "patch" : "product") + "\">";
            for (const auto& ref : leaf.refs) {
                seed += "<deploymentUnitRef ref=\"" + ref.ref + "\" defaultObjectModel=\"" + ref.objectModel + "\"/>";
            }
            seed += "</instance></feature>";
        }
        seed += "</feature></product><productSequence/><productSequence/><productSequence/></productSeed>\n";
        testsupport::writeFile(HostFolderOf(revisioned) / "product.seed.xml", seed);
    }

    std::shared_ptr<IManifestDB> Manifest() {
        auto manifest = SqliteManifest::GetSqliteManifest(PathUtil::GetManifestPath(kRoot),
                                                          SqliteManifest::ManifestOpenType::OpenOrCreate, L"");
        EXPECT_NE(manifest, nullptr);
        return manifest;
    }

    void AddEntries(const std::vector<Entry>& entries) {
        const auto manifest = Manifest();
        manifest->SaveTransactionPoint(L"AddEntries");  // the rows reach the file in one commit
        for (const auto& entry : entries) {
            manifest->AddInstallEntry({-1, entry.id, entry.type, entry.productDU, entry.oem, L"Reports"});
            const auto rows = manifest->GetAllInstallEntries();
            const int entryKey =
                std::find_if(rows->begin(), rows->end(), [&](const auto& r) { return r.id == entry.id; })->pk;
            manifest->AddInstallEntryPrime({entryKey, 1});
            for (const auto& instance : entry.instances) {
                manifest->AddInstance({-1, instance, entry.id});
                manifest->AddInstanceRef({entryKey, manifest->GetInstances()->back().pk});
            }
            for (const auto& text : entry.dus) {
                const RevisionedID du(text);
                // Looked up by its key columns (an indexed look-up), so a long DU list costs no scan per DU.
                const ManifestDU key{-1, du.CoreID(), du.Version(), du.Locale(), du.ObjectModel(), du.Revision(), -1};
                auto found = manifest->GetDUs(key);
                if (found->empty()) {
                    manifest->AddDU({-1, du.CoreID(), du.Version(), du.Locale(), du.ObjectModel(), du.Revision(), 1});
                    found = manifest->GetDUs(key);
                }
                manifest->AddDUHaveInfo({entryKey, found->front().pk});
            }
            if (entry.installed && entry.type == L"Product") {
                const RevisionedID product(std::find_if(entry.dus.begin(), entry.dus.end(), [&](const std::wstring& d) {
                    return RevisionedID(d).GetResolvedID().w_str() == entry.productDU;
                })[0]);
                manifest->AddTransaction({-1, 1700000000, L"Install", product.w_str(), L"user", L"en", 1});
            }
        }
        manifest->ReleaseTransactionPoint(L"AddEntries");
    }

    std::shared_ptr<IInstallState> State() { return CurrentInstallState::GetCurrentInstallState(Manifest(), kCache); }

    std::shared_ptr<IProcessedInstallState> Process(int cacheMode = NoFinalizationCache, bool logDetails = false,
                                                    const std::wstring& folder = L"") {
        return GetProcessedInstallState(State(), manager, logDetails, cacheMode, folder);
    }

    /// The texts of the processed state's revisioned DU ids.
    static std::set<std::wstring> Texts(const IProcessedInstallState& state) {
        std::set<std::wstring> texts;
        const auto ids = state.GetRevisionedDUIds();
        for (const auto& id : *ids) texts.insert(id.w_str());
        return texts;
    }

    testsupport::TempSystemRoot root;
    std::shared_ptr<IInstallModelManager> manager = std::make_shared<InstallModelManager>();
};

}  // namespace processedtest
