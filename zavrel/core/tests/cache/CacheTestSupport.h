// CacheTestSupport.h — an install package and an install root in a temporary system root for
// the install cache tests: DU folders written with seeds, assembly lists and bundle files, and
// an install state that names them.
#pragma once

#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/state/IProcessedInstallState.h>

#include <platform/HostPath.h>

#include "TempSystemRoot.h"

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace cachetest {

inline const std::wstring kPackage = L"C:\\media\\";
inline const std::wstring kInstallRoot = L"C:\\Program Files\\Quenex";
inline const std::wstring kCacheRoot = L"C:\\Program Files\\Quenex\\InstallData\\InstallCache\\";

/// What a test DU's seed holds.
struct DUSpec {
    std::wstring id;        ///< resolved id text, e.g. "a-4.0-core-nu"
    std::wstring revision;  ///< e.g. "1.0"
    std::string bundleArg;  ///< value of the "dubundle" argument; empty: no argument (default bundle)
    std::string guid = "{11111111-2222-3333-4444-555555555555}";  ///< "none": no guid argument
    std::string variant = "0";
    long long sizeInCache = 4096;
};

inline std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

inline std::string seedOf(const DUSpec& du) {
    std::string install = "<install><actionSequence ref=\"InstallFiles\"><action id=\"InstallDUBundle\">";
    if (!du.bundleArg.empty()) install += "<arg name=\"DUBundle\" value=\"" + du.bundleArg + "\"/>";
    install += "</action></actionSequence></install>";
    std::string uninstall = "<uninstall><action id=\"UnInstallDUBundle\">";
    if (du.guid != "none") uninstall += "<arg name=\"GUID\" value=\"" + du.guid + "\"/>";
    uninstall += "</action></uninstall>";
    return "<duseed><deploymentUnit id=\"" + narrow(du.id) + "\" revision=\"" + narrow(du.revision) +
           "\" schemaVersion=\"4\" variant=\"" + du.variant + "\" sizeInCache=\"" + std::to_string(du.sizeInCache) +
           "\"/>" + install + uninstall + "</duseed>";
}

/// Writes a DU folder: seed, assembly list, the default bundle pair and an action file.
inline void writeDUFolder(const std::wstring& folder, const DUSpec& du, bool withBundles = true) {
    const auto host = platform::toHostPath(folder);
    testsupport::writeFile(host / "seed.xml", seedOf(du));
    testsupport::writeFile(host / "assemblylist.xml",
                           "<assembly><sourcedir><file name=\"a.dll\" installdir=\"[InstallDir]\" size=\"2048\"/>"
                           "</sourcedir></assembly>");
    testsupport::writeFile(host / "actions" / "Plenko.dll", "code");
    if (withBundles) {
        testsupport::writeFile(host / "content.msi", "msi of " + narrow(du.id));
        testsupport::writeFile(host / "content.cab", "cab of " + narrow(du.id));
    }
}

inline RevisionedID revisioned(const DUSpec& du) { return RevisionedID(ResolvedID(du.id), du.revision); }

/// An install state of one enabled entry that holds the given DUs in the given folders.
class FolderState final : public IProcessedInstallState {
public:
    void add(const RevisionedID& du, const std::wstring& folder) {
        dus_.push_back(du);
        folders_[du.w_str()] = folder;
    }
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override {
        InstallEntry entry;
        entry.id = L"quenex.reports";
        return std::make_shared<InstallEntryList>(InstallEntryList{entry});
    }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override {
        return std::make_shared<InstallEntryList>();
    }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring&) const override {
        return std::make_shared<std::vector<std::wstring>>();
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID&) const override {
        return std::make_shared<const DUHaveInfoList>();
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& id) const override {
        return std::make_shared<std::vector<RevisionedID>>(id == L"quenex.reports" ? dus_ : std::vector<RevisionedID>{});
    }
    std::wstring GetDUFolder(const RevisionedID& du) const override {
        const auto found = folders_.find(du.w_str());
        return found == folders_.end() ? L"" : found->second;
    }
    std::vector<std::wstring> GetInstalledProducts() const override { return {}; }
    std::shared_ptr<std::set<RevisionedID>> GetRevisionedDUIds() const override {
        return std::make_shared<std::set<RevisionedID>>(dus_.begin(), dus_.end());
    }
    std::shared_ptr<InstallModel::IDUIndex> GetDUIndex() const override { return nullptr; }

private:
    std::vector<RevisionedID> dus_;
    std::map<std::wstring, std::wstring> folders_;
};

}  // namespace cachetest
