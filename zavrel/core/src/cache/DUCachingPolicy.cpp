// DUCachingPolicy.cpp — the product's DU caching policy: removing cached DU bundles that no
// uninstall needs.
#include "cache/DUBundles.h"
#include "cache/InstallCacheImpl.h"

#include <zavrel/core/progress/SubProgressMonitor.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/util/ScopedTimer.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>

#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr const wchar_t* kPolicyPropertyId = L"setup.core.prime-4.0-core$DUCachingPolicy";

// Removes one bundle file, found at `host` (the platform's mapping of `path`). Only a file
// inside the revision folder is removed, never a folder: a bundle names a file, and a folder
// in its place is reported and kept.
void removeBundleFile(const std::wstring& path, const std::filesystem::path& host, bool logPruning) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status linked = host.empty() ? fs::file_status() : fs::symlink_status(host, error);
    const fs::file_status target = fs::is_symlink(linked) ? fs::status(host, error) : linked;
    if (!fs::exists(target)) {  // a link to nothing counts as no file, as it is not removed
        if (logPruning) InstallLog::Info(L"Pruning DU Bundle failed - file doesn't exist: " + path);
        return;
    }
    if (fs::is_directory(target) && !fs::is_symlink(linked)) {
        InstallLog::Error(L"DU bundle is a folder, not a file; it is kept: " + path);
        return;
    }
    if (logPruning) InstallLog::Info(L"Pruning DU Bundle: " + path);
    if (!fs::remove(host, error) || error) {  // a link goes itself, never what it leads to
        InstallLog::Info(L"Exception encountered removing file: " + path);
        InstallLog::Error(L"File error: " + PocoWrapper::toWide(error ? error.message() : std::string("not removed")) +
                          L": " + path);
    }
}

// The host path of a file below a revision folder listed once: a single name is looked up in
// the listing, as the path mapping would pick it; a deeper path is mapped whole.
std::filesystem::path bundleHostPath(const platform::HostFolderIndex* folder, const std::wstring& relative,
                                     const std::wstring& path) {
    if (folder != nullptr && relative.find(L'\\') == std::wstring::npos && relative.find(L'/') == std::wstring::npos) {
        auto host = folder->child(relative);
        if (!host.empty()) return host;
    }
    try {
        return platform::toHostPath(path);
    } catch (...) {
        return {};  // no host path: no file there
    }
}

// Removes the bundle files of a cached DU revision when every uninstall of its bundles names
// a product code, so that the DU can still be uninstalled without them.
class RemoveDUBundleVisitor final : public IDUVisitor {
public:
    explicit RemoveDUBundleVisitor(std::shared_ptr<IInstallModelManager> modelManager)
        : modelManager_(std::move(modelManager)) {}

    bool VisitRevisionFolder(const RevisionedID&, const std::wstring& folder,
                             const std::shared_ptr<IProgressMonitor>&) override {
        const auto du = modelManager_->GetDUModel(folder, false);
        if (!du) {
            if (modelManager_->GetProductModel(folder)) return true;  // a product folder holds no bundles
            InstallLog::Error(L"No deployment unit could be parsed from cache folder: " + folder);
            return false;
        }
        const auto installs = DUBundles::FindActions(*du, true, L"InstallDUBundle");
        const auto uninstalls = DUBundles::FindActions(*du, false, L"UnInstallDUBundle");
        if (uninstalls.size() < installs.size())
            InstallLog::Info(L"Note: more install actions than uninstall actions in revision folder: " + folder);
        for (const auto& uninstall : uninstalls) {
            const auto guid = DUBundles::FindArg(*uninstall, L"guid");
            if (guid && PocoWrapper::trim(guid->getValue() ? *guid->getValue() : L"").empty()) {
                InstallLog::Info(L"Some uninstall actions do not specify a guid - skipping DU bundle pruning for: " + folder);
                return true;
            }
        }
        // The revision folder is mapped and listed once for all its bundles.
        std::unique_ptr<platform::HostFolderIndex> listed;
        try {
            const std::filesystem::path host = platform::toHostPath(folder);
            std::error_code error;
            if (std::filesystem::is_directory(std::filesystem::symlink_status(host, error)))
                listed = std::make_unique<platform::HostFolderIndex>(host);
        } catch (...) {
            listed.reset();  // each bundle is mapped by its own path
        }
        for (const auto& install : installs) {
            const auto bundle = DUBundles::Resolve(*install, folder);
            if (bundle.kind == DUBundles::Bundle::Kind::OtherProperty) {
                InstallLog::Info(L"Multiple properties found, but can't use property resolver while pruning DU bundles.  "
                                 L"Skipping pruning for: " + bundle.text);
                continue;
            }
            if (bundle.kind == DUBundles::Bundle::Kind::LeavesFolder) {
                InstallLog::Error(L"DU bundle does not name a file inside its DU folder; nothing is removed for: " +
                                  bundle.text + L" (" + folder + L")");
                continue;
            }
            removeBundleFile(bundle.path, bundleHostPath(listed.get(), bundle.relative, bundle.path), true);
            if (!bundle.cabPath.empty())
                removeBundleFile(bundle.cabPath, bundleHostPath(listed.get(), bundle.cabRelative, bundle.cabPath), false);
        }
        return true;
    }

    bool VisitDUFolder(const ResolvedID&, const std::wstring&, const std::shared_ptr<IProgressMonitor>&) override {
        return true;
    }

private:
    std::shared_ptr<IInstallModelManager> modelManager_;
};

}  // namespace

bool InstallCache::ApplyDUCachingPolicy(const std::shared_ptr<IInstallState>&,
                                        const std::shared_ptr<IProgressMonitor>& monitor,
                                        const std::shared_ptr<InstallData>& installData,
                                        const std::shared_ptr<IInstallModelManager>& modelManager) {
    const std::wstring policy = installData->GetPropBank()->getValue(kPolicyPropertyId);
    InstallLog::Info(L"Applying DUCachingPolicy: " + policy);
    ScopedTimer timer(L"InstallCache::ApplyDUCachingPolicy()");
    monitor->setTaskName(
        StringLibraryUtility::LookupScopedString(installData->GetStringResolver(), L"", L"framework.ApplyDUCachingPolicy"));

    bool result = true;
    std::vector<std::wstring> elements;
    StringUtil::Tokenize(policy, elements, L";");
    const auto subMonitor = SubProgressMonitor::Create(monitor, L"", static_cast<int>(elements.size()) * 10);
    std::set<std::wstring> seenKeys;
    for (const auto& element : elements) {
        InstallLog::Info(L"ApplyDUCachingPolicy(): processing policy element: " + element);
        const auto range = subMonitor->getSubRange(10);
        const std::size_t equals = element.find(L'=');
        if (equals == std::wstring::npos || equals + 1 == element.size()) {
            InstallLog::Error(L"ApplyDUCachingPolicy(): Invalid syntax for policy element: " + element +
                              L" - expecting <key>=<value>");
            continue;
        }
        const std::wstring key = PocoWrapper::toLower(element.substr(0, equals));
        const std::wstring value = PocoWrapper::toLower(element.substr(equals + 1));
        if (!seenKeys.insert(key).second) {
            InstallLog::Error(L"ApplyDUCachingPolicy(): Duplicate policy element key: " + key +
                              L" - ignoring all elements except for the first.");
            continue;
        }
        if (key == L"removedubundles") {
            if (value == L"all") {
                result = impl_->VisitDUFolders(std::make_shared<RemoveDUBundleVisitor>(modelManager), range) && result;
            } else if (value != L"none") {
                InstallLog::Error(L"ApplyDUCachingPolicy(): Unrecognized value for policy element key '" + key + L"' : '" +
                                  value + L"'");
            }
        } else {
            InstallLog::Error(L"ApplyDUCachingPolicy(): Unrecognized policy element key: " + key + L" - ignoring.");
        }
        range->done();
    }
    return result;
}
