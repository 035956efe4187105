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

#include <Poco/Exception.h>

#include <set>
#include <vector>

namespace {

constexpr const wchar_t* kPolicyPropertyId = L"setup.core.prime-4.0-core$DUCachingPolicy";

// Removes one bundle file. Only a file inside the revision folder is removed, never a folder:
// a bundle names a file, and a folder in its place is reported and kept.
void removeBundleFile(const std::wstring& path, bool logPruning) {
    try {
        const PocoWrapper::File file(path);
        if (!file.exists()) {
            if (logPruning) InstallLog::Info(L"Pruning DU Bundle failed - file doesn't exist: " + path);
            return;
        }
        if (file.isDirectory() && !file.isLink()) {
            InstallLog::Error(L"DU bundle is a folder, not a file; it is kept: " + path);
            return;
        }
        if (logPruning) InstallLog::Info(L"Pruning DU Bundle: " + path);
        PocoWrapper::File(path).remove(false);
    } catch (const Poco::Exception& e) {
        InstallLog::Info(L"Exception encountered removing file: " + path);
        InstallLog::Error(e.displayText());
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
            removeBundleFile(bundle.path, true);
            if (!bundle.cabPath.empty() && PocoWrapper::File(bundle.cabPath).exists()) removeBundleFile(bundle.cabPath, false);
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
