// OrderingTestSupport.h — DU graphs as generated seed packages under a temporary system root:
// one seed.xml per DU below C:\dus\, loaded through the install model manager into a DU index,
// and a processed install state over them.
#pragma once

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include "sequence/DUSequencer.h"

#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/DUOrdering.h>
#include <zavrel/core/state/InstallDelta.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orderingtest {

/// One generated DU: resolved id, required reference ids, action ids (declared here with the
/// default sequence "Main" for both types and referenced once at the top level of both root
/// sequences), and whether it lays out the "Main" skeleton.
struct DUSpec {
    std::string id;
    std::vector<std::string> required{};
    std::vector<std::string> actions{};
    bool skeleton = false;
    std::string activation = "default";
    std::string schemaVersion = "4";
    std::string extraInstall{};  // further XML inside <install>
    std::vector<std::string> triggers{};  // required references marked trigger="true"
};

inline std::string seedOf(const DUSpec& du) {
    std::string seed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit id=\"" + du.id +
                       "\" revision=\"1\" schemaVersion=\"" + du.schemaVersion + "\" activation=\"" + du.activation +
                       "\" sizeInCache=\"1\">";
    for (const auto& ref : du.required) {
        const bool trigger = std::find(du.triggers.begin(), du.triggers.end(), ref) != du.triggers.end();
        seed += "<requiredDeploymentUnit ref=\"" + ref + (trigger ? "\" trigger=\"true\"/>" : "\"/>");
    }
    seed += "</deploymentUnit>";
    for (const auto& action : du.actions) {
        seed += "<actionDeclaration id=\"" + action + "\"><source name=\"a.dll\" type=\"sharedlib\"><execute entryPoint=\"" +
                action + "\"/></source><defaultActionSequence install=\"Main\" uninstall=\"Main\"/></actionDeclaration>";
    }
    std::string body = du.skeleton ? "<actionSequenceDeclaration id=\"Main\"/>" : "";
    for (const auto& action : du.actions) {
        body += "<action id=\"" + action + "\"><arg name=\"p\" value=\"[Prop" + action + "]\"/></action>";
    }
    seed += "<install>" + body + du.extraInstall + "</install><uninstall>" + body + "</uninstall></duseed>\n";
    return seed;
}

/// A processed state over a DU index; the install-entry queries answer empty.
class GeneratedState final : public IProcessedInstallState {
public:
    GeneratedState(std::shared_ptr<InstallModel::DUMapIndex> index, std::set<RevisionedID> ids)
        : index_(std::move(index)), ids_(std::move(ids)) {}
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override { return std::make_shared<InstallEntryList>(); }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override { return std::make_shared<InstallEntryList>(); }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& entry) const override {
        const auto found = instances.find(entry);
        return std::make_shared<std::vector<std::wstring>>(found == instances.end() ? std::vector<std::wstring>{}
                                                                                    : found->second);
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID&) const override {
        return std::make_shared<DUHaveInfoList>();
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring&) const override {
        return std::make_shared<std::vector<RevisionedID>>();
    }
    std::wstring GetDUFolder(const RevisionedID& du) const override { return index_->getDURootFolder(du); }
    std::vector<std::wstring> GetInstalledProducts() const override { return {}; }
    std::shared_ptr<std::set<RevisionedID>> GetRevisionedDUIds() const override {
        return std::make_shared<std::set<RevisionedID>>(ids_);
    }
    std::shared_ptr<InstallModel::IDUIndex> GetDUIndex() const override { return index_; }

    /// Install entry id -> its installed instance ids.
    std::map<std::wstring, std::vector<std::wstring>> instances;

private:
    std::shared_ptr<InstallModel::DUMapIndex> index_;
    std::set<RevisionedID> ids_;
};

/// Writes the DUs' seeds below `folder` of the current system root and loads them. Every DU
/// but the setup core DU ("setup.core-4.0-core-nu") requires that DU, as its seed reader adds.
class GeneratedPackage {
public:
    explicit GeneratedPackage(const std::vector<DUSpec>& dus, const std::wstring& folder = L"C:\\dus\\") {
        for (const auto& du : dus) {
            // Two hundred DUs per folder, so that no folder grows long enough to slow the
            // emulated drive's case-insensitive path look-ups.
            const std::wstring bucket = std::to_wstring(ids_.size() / 200);
            const std::wstring duFolder = folder + bucket + L"\\" + PocoWrapper::toWide(du.id) + L"\\";
            testsupport::writeFile(platform::toHostPath(duFolder) / "seed.xml", seedOf(du));
            const auto model = manager_->GetDUModel(duFolder, false);
            if (!model) throw std::runtime_error("seed did not load: " + du.id);
            index_->addDU(model);
            index_->setDURootFolder(model->getId(), duFolder);
            ids_.emplace(du.id, model->getId());
        }
    }

    RevisionedID id(const std::string& resolved) const { return ids_.at(resolved); }
    /// A state holding the named DUs (all when empty).
    std::shared_ptr<GeneratedState> state(const std::vector<std::string>& names = {}) const {
        std::set<RevisionedID> ids;
        if (names.empty()) {
            for (const auto& [name, id] : ids_) ids.insert(id);
        }
        for (const auto& name : names) ids.insert(id(name));
        return std::make_shared<GeneratedState>(index_, ids);
    }
    std::shared_ptr<RevisionedIDList> list(const std::vector<std::string>& names) const {
        auto result = std::make_shared<RevisionedIDList>();
        for (const auto& name : names) result->push_back(id(name));
        return result;
    }
    std::shared_ptr<InstallModel::DUMapIndex> index() const { return index_; }
    std::shared_ptr<InstallModelManager> manager() const { return manager_; }

private:
    std::shared_ptr<InstallModelManager> manager_ = std::make_shared<InstallModelManager>();
    std::shared_ptr<InstallModel::DUMapIndex> index_ = std::make_shared<InstallModel::DUMapIndex>();
    std::map<std::string, RevisionedID> ids_;
};

inline std::shared_ptr<InstallDelta> deltaOf(std::shared_ptr<RevisionedIDList> install,
                                             std::shared_ptr<RevisionedIDList> uninstall) {
    InstallDelta::Fields fields;
    fields.dusToInstall = std::move(install);
    fields.dusToUninstall = std::move(uninstall);
    return std::make_shared<InstallDelta>(std::move(fields));
}

/// The action ids of a root sequence tree in walking order (before, own, after).
inline std::vector<std::string> actionOrder(const std::shared_ptr<const InstallModel::DUSeedElementList>& list) {
    std::vector<std::string> order;
    for (const auto& element : *list) {
        if (element->GetType() == InstallModel::SeedElementType::ResultAction) {
            order.push_back(PocoWrapper::toNarrow(
                *std::dynamic_pointer_cast<InstallModel::IResultAction>(element)->GetActionRef()->getId()));
        } else if (element->GetType() == InstallModel::SeedElementType::ResultSequence) {
            const auto inner = actionOrder(std::dynamic_pointer_cast<InstallModel::IResultSequence>(element)->GetChildElements());
            order.insert(order.end(), inner.begin(), inner.end());
        }
    }
    return order;
}

}  // namespace orderingtest
