// PatchUtil.cpp — patch instances and revision order, the DU bag of a patch product, and the
// overlay of newer DU variants onto cached revisions.
#include <zavrel/core/transaction/PatchUtil.h>

#include <zavrel/core/model/DUID.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/FolderNames.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <chrono>
#include <map>

namespace PatchUtil {

namespace {

// The instance of the DU bag: one reference per DU of the patch, with its object models.
class DuBagInstance final : public IInstance {
public:
    // Walks the DU list once and fills two views of it: the ordered reference list, which keeps
    // duplicates, and a map from reference text to object models. Duplicates merge their models in
    // the map, so a DU listed twice has two references but one model set.
    DuBagInstance(const std::vector<RevisionedID>& dus, const std::wstring& defaultObjectModel) {
        auto refs = std::make_shared<std::vector<RefID>>();
        for (const auto& du : dus) {
            const RefID ref = du.GetRefID();
            refs->push_back(ref);  // a DU listed twice is referenced twice
            auto& models = objectModels_[ref.w_str()];
            const std::wstring own = du.ObjectModel();
            models.insert(own);
            // A DU whose own model is "nu" also takes the default object model of the base
            // product. With a default of L"x" its set becomes {nu, x}; a DU with any other model
            // keeps just its own.
            if (own == L"nu") models.insert(defaultObjectModel);
        }
        // The list is complete before it is published through the pointer to const, so callers
        // share one list that does not change afterwards.
        refs_ = std::move(refs);
    }
    std::wstring getId() const override { return kDuBagId; }
    std::shared_ptr<const std::vector<RefID>> getDeploymentUnitRefs() const override { return refs_; }
    // A reference outside the bag gives null, not an empty set, so a caller can tell "not in this
    // bag" from "no models". The set handed out is a copy, and changing the map would not reach
    // it.
    std::shared_ptr<const ObjectModelTextSet> getDeploymentUnitRefObjectModel(const RefID& ref) const override {
        const auto found = objectModels_.find(ref.w_str());
        if (found == objectModels_.end()) return nullptr;
        return std::make_shared<const ObjectModelTextSet>(found->second);
    }
    // The bag offers its DUs as refs of its feature and none as product refs; this list and the
    // model set below are empty but never null.
    std::shared_ptr<const std::vector<RefID>> getProductDeploymentUnitRefs() const override {
        return std::make_shared<const std::vector<RefID>>();
    }
    std::shared_ptr<const ObjectModelTextSet> getProductDeploymentUnitRefObjectModel(const RefID&) const override {
        return std::make_shared<const ObjectModelTextSet>();
    }
    // Reporting Product keeps the bag out of GetPatchInstances, which picks the instances whose
    // type is Patch.
    InstanceInstallType getInstallType() const override { return InstanceInstallType::Product; }

private:
    std::shared_ptr<const std::vector<RefID>> refs_;
    // Keyed by the text of the reference; the constructor fills it and nothing changes it later.
    std::map<std::wstring, ObjectModelTextSet> objectModels_;
};

// The hidden feature that holds the DU bag instance.
class DuBagFeature final : public InstallModel::IFeature {
public:
    explicit DuBagFeature(std::shared_ptr<DuBagInstance> instance) : instance_(std::move(instance)) {}
    // The feature has no id of its own: it answers with the id of its instance, kDuBagId, so both
    // are found under the same name.
    std::wstring getId() const override { return instance_->getId(); }
    std::wstring getName() const override { return L""; }
    std::wstring getDescription() const override { return L""; }
    InstallModel::FeatureDisplay getDisplay() const override { return InstallModel::FeatureDisplay::Hidden; }
    InstallModel::FeatureDefaultState getDefaultState() const override {
        // The bag is hidden and not installed by default, so whoever needs its DUs has to ask for
        // the feature by its id.
        return InstallModel::FeatureDefaultState::NotInstalled;
    }
    std::shared_ptr<const InstallModel::FeatureList> getChildFeatures() const override { return children_; }
    std::shared_ptr<IInstance> getInstance() const override { return instance_; }
    std::shared_ptr<const InstallModel::PrerequisiteList> getPrerequisites() const override { return prerequisites_; }

private:
    std::shared_ptr<DuBagInstance> instance_;
    // Both lists are empty but never null, so code that walks the tree can go through them without
    // a check.
    std::shared_ptr<const InstallModel::FeatureList> children_ = std::make_shared<const InstallModel::FeatureList>();
    std::shared_ptr<const InstallModel::PrerequisiteList> prerequisites_ =
        std::make_shared<const InstallModel::PrerequisiteList>();
};

// The base root feature with the DU bag as its last child.
class DuBagFeatureTree final : public InstallModel::IFeature {
public:
    // Builds its own child list from a copy of the base list, so the feature tree of the base
    // product stays as it was. The child features themselves are shared, not cloned. With three
    // children in the base root, the bag becomes the fourth; a root with a null child list gets
    // the bag as its only child.
    DuBagFeatureTree(std::shared_ptr<InstallModel::IFeature> origFeatureTree, std::shared_ptr<InstallModel::IFeature> bag)
        : origFeatureTree_(std::move(origFeatureTree)) {
        INSTALL_ASSERT(origFeatureTree_);
        auto children = std::make_shared<InstallModel::FeatureList>();
        if (const auto own = origFeatureTree_->getChildFeatures()) *children = *own;
        children->push_back(std::move(bag));
        children_ = std::move(children);
    }
    // Apart from the children, each query goes to the base root, so the wrapped tree answers with
    // the same id, texts and instance as the original.
    std::wstring getId() const override { return origFeatureTree_->getId(); }
    std::wstring getName() const override { return origFeatureTree_->getName(); }
    std::wstring getDescription() const override { return origFeatureTree_->getDescription(); }
    InstallModel::FeatureDisplay getDisplay() const override { return origFeatureTree_->getDisplay(); }
    InstallModel::FeatureDefaultState getDefaultState() const override { return origFeatureTree_->getDefaultState(); }
    std::shared_ptr<const InstallModel::FeatureList> getChildFeatures() const override { return children_; }
    std::shared_ptr<IInstance> getInstance() const override { return origFeatureTree_->getInstance(); }
    std::shared_ptr<const InstallModel::PrerequisiteList> getPrerequisites() const override {
        return origFeatureTree_->getPrerequisites();
    }

private:
    std::shared_ptr<InstallModel::IFeature> origFeatureTree_;
    std::shared_ptr<const InstallModel::FeatureList> children_;
};

// Strips all trailing backslashes but leaves a path of one character alone, so L"\\" stays as it
// is instead of becoming empty.
std::wstring withoutTrailingBackslash(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\') path.pop_back();
    return path;
}

// The last folder name of a folder path; the parent folder with a trailing backslash.
std::wstring lastName(const std::wstring& folder) {
    const std::wstring plain = withoutTrailingBackslash(folder);
    const std::size_t slash = plain.rfind(L'\\');
    return slash == std::wstring::npos ? plain : plain.substr(slash + 1);
}
std::wstring parentOf(const std::wstring& folder) {
    const std::wstring plain = withoutTrailingBackslash(folder);
    const std::size_t slash = plain.rfind(L'\\');
    // A path without a separator has no parent and gives an empty string, which OverlayDU then
    // refuses because it does not match the cache root.
    return slash == std::wstring::npos ? L"" : plain.substr(0, slash + 1);
}

bool isFolder(const std::wstring& path) {
    const PocoWrapper::File file(path);
    return file.exists() && file.isDirectory();
}

// Copies the content of `source` into the existing folder `destination`: files replace files
// of the same name, folders are merged, everything else stays. Throws on the first failure.
void overlayInto(const std::wstring& source, const std::wstring& destination) {
    // Both folders must end in a backslash, since names are appended to them directly; the
    // recursion below adds it again for subfolders. A failure halfway leaves the destination
    // partly overwritten, so the caller must hold a copy to restore, as OverlayDU does.
    std::vector<std::wstring> names;
    if (!PocoWrapper::File(source).list(names))
        throw Poco::FileException("cannot list the folder", PocoWrapper::toNarrow(source));
    for (const auto& name : names) {
        // A host name holding a separator or ".." would be read as a path and land outside
        // the destination: the media is damaged or hostile, and the overlay fails.
        if (!FolderNames::IsSingleName(name))
            throw Poco::FileException("a name in the patch is no single file name", PocoWrapper::toNarrow(source + name));
        const std::wstring from = source + name;
        const std::wstring to = destination + name;
        const PocoWrapper::File entry(from);
        // Tested before isDirectory, so that a link to a folder is skipped here rather than
        // entered by the recursion.
        if (entry.isLink()) continue;  // a link leads out of the media folder: not followed
        if (entry.isDirectory()) {
            const PocoWrapper::File target(to);
            if (!target.exists()) target.createDirectories();
            overlayInto(from + L"\\", to + L"\\");
        } else {
            entry.copyTo(to);
        }
    }
}

// The cached folder of an id and revision, or empty (logged) when they would leave the cache.
std::wstring cachedFolder(const std::wstring& cacheRoot, const RevisionedID& id) {
    // The id and the revision come from a model read from the media, and each becomes one folder
    // level. Both must therefore be single names before they are joined. Id A with revision 3
    // gives <cache root>A\3\, the two-level layout that OverlayDU checks for.
    const std::wstring resolved = id.GetResolvedID().w_str();
    if (!FolderNames::IsSingleName(resolved) || !FolderNames::IsSingleName(id.Revision())) {
        InstallLog::Error(L"DU id or revision to inline would leave the cache folder; skipped: " + id.w_str());
        return L"";
    }
    return cacheRoot + resolved + L"\\" + id.Revision() + L"\\";
}

}  // namespace

std::shared_ptr<std::vector<std::shared_ptr<IInstance>>> GetPatchInstances(
    const std::shared_ptr<InstallModel::IProduct>& product) {
    auto result = std::make_shared<std::vector<std::shared_ptr<IInstance>>>();
    const auto root = product ? product->getRootFeature() : nullptr;
    // A null product or a product without a root feature gives an empty list, so the result is
    // never null.
    if (!root) return result;
    const auto instances = InstallModelHelper::GetFeatureInstances(root);
    for (const auto& instance : *instances) {
        if (instance && instance->getInstallType() == InstanceInstallType::Patch) result->push_back(instance);
    }
    return result;
}

// Ids that agree in core id and version give the same reference, whatever else they differ in.
RefID GetCoreRefID(const ResolvedID& id) { return RefID(id.CoreID(), id.Version(), L"core"); }

// Compares nothing but the revisions, so two different DUs with equal revisions count as equal.
// The comparison is strict, and as a sort predicate it puts the highest revision first.
bool RevisionGreater(const RevisionedID& a, const RevisionedID& b) { return CompareRevisions(a.Revision(), b.Revision()) > 0; }

PatchProduct::PatchProduct(std::shared_ptr<InstallModel::IProduct> baseProduct, const std::vector<RevisionedID>& dus)
    : baseProduct_(std::move(baseProduct)) {
    INSTALL_ASSERT(baseProduct_);
    // The base product must not be null, but it may lack a root feature. In that case no bag is
    // built and rootFeature_ stays null, so the DUs passed in are not reachable through the tree.
    if (auto root = baseProduct_->getRootFeature()) {
        auto bag = std::make_shared<DuBagFeature>(
            std::make_shared<DuBagInstance>(dus, baseProduct_->getDefaultObjectModel()));
        rootFeature_ = std::make_shared<DuBagFeatureTree>(std::move(root), std::move(bag));
    }
}

std::shared_ptr<PatchProduct> CreatePatchProduct(const std::shared_ptr<InstallModel::IProduct>& baseProduct,
                                                 const std::shared_ptr<std::vector<RevisionedID>>& dus) {
    // A null DU list is treated like an empty one: the product still gets its bag, with no
    // references in it.
    return std::make_shared<PatchProduct>(baseProduct, dus ? *dus : std::vector<RevisionedID>{});
}

bool GetDUsToInline(const std::wstring& vunitFolder, const std::wstring& installRoot, std::vector<DUToInline>& result,
                    const std::shared_ptr<IInstallModelManager>& modelManager) {
    std::vector<std::wstring> names;
    // Results are appended to what the caller already collected, so the earlier size is kept to
    // log just the number found by this call.
    const std::size_t before = result.size();
    // An unreadable variant folder is the one case that returns false. Entries that are skipped
    // below, or a folder with nothing to inline, still count as success.
    if (!PocoWrapper::File(vunitFolder).list(names)) {
        InstallLog::Error("Found variant folder in patch product but could not get DU folders.");
        return false;
    }
    const std::wstring vunit = PathUtil::AddTrailingBackslash(vunitFolder);
    const std::wstring cacheRoot = PathUtil::JoinPath(installRoot, L"InstallData\\InstallCache\\");
    for (const auto& name : names) {
        // A host name holding a separator would read as a path leading out of the media.
        if (!FolderNames::IsSingleName(name)) {
            InstallLog::Error(L"Name in the variant folder is no single folder name; skipped: " + vunit + name);
            continue;
        }
        const std::wstring source = vunit + name + L"\\";
        if (!isFolder(source)) continue;
        // A folder is tried as a DU first and as a product only when it gives no DU model. Both
        // kinds end up as the same source and destination pair, and OverlayDU does not tell them
        // apart.
        if (const auto du = modelManager->GetDUModel(source, true)) {
            const std::wstring destination = cachedFolder(cacheRoot, du->getId());
            if (destination.empty()) continue;
            const auto cached = modelManager->GetDUModel(destination, false);
            // An entry is listed when the same id and revision is already cached with a lower
            // variant. With variant 2 in the cache, a 3 from the media is listed and another 2 is
            // not. What is not cached at all is left out, as there is nothing to overlay.
            if (cached && DUID::CompareNumbers(du->getVariant(), cached->getVariant()) > 0)
                result.emplace_back(source, destination);
        } else if (const auto product = modelManager->GetProductModel(source)) {
            const std::wstring destination = cachedFolder(cacheRoot, product->getId());
            if (destination.empty()) continue;
            const auto cached = modelManager->GetProductModel(destination);
            if (cached && DUID::CompareNumbers(product->getVariant(), cached->getVariant()) > 0)
                result.emplace_back(source, destination);
        }
    }
    InstallLog::Info(L"Found " + StringUtil::ToWString(static_cast<std::uint32_t>(result.size() - before)) + L" dus to inline.");
    return true;
}

bool OverlayDU(const std::wstring& source, const std::wstring& destination, const std::wstring& installRoot,
               const std::shared_ptr<IInstallModelManager>& modelManager) {
    const std::wstring parent = parentOf(destination);
    const std::wstring name = lastName(destination);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::wstring backup = parent + StringUtil::ToWString(static_cast<std::int32_t>(seconds.count())) + L"\\";
    // Only a revision folder of this install root's cache is overlaid: <cache root><id>\<revision>\.
    const std::wstring cacheRoot = PathUtil::JoinPath(installRoot, L"InstallData\\InstallCache\\");
    const std::wstring duFolderName = lastName(parent);
    // Checks the shape of the path from its end: a revision name, a DU folder name, then exactly
    // the cache root, compared without regard to case. It has to come before the first file
    // operation, because the destination is removed and rewritten further down.
    if (name.empty() || !FolderNames::IsSingleName(name) || !FolderNames::IsSingleName(duFolderName) ||
        PocoWrapper::icompare(parentOf(parent), cacheRoot) != 0) {
        InstallLog::Error(L"Destination du to overlay is no revision folder of the install cache: " + destination);
        return false;
    }
    if (PocoWrapper::File(backup).exists()) {
        InstallLog::Error(L"Backup folder for du to inline already exists (an overlay of this second): " + backup);
        return false;
    }
    try {
        // A false result is accepted when the folder is there anyway. Otherwise it is turned into
        // an exception, so that both ways of failing reach the same handler.
        if (!PocoWrapper::File(backup).createDirectories() && !isFolder(backup)) throw Poco::CreateFileException(PocoWrapper::toNarrow(backup));
    } catch (const Poco::Exception&) {
        InstallLog::Error(L"Failed to create backup folder for du to inline: " + destination);
        return false;
    }
    const std::wstring saved = backup + name;
    const std::wstring plainDestination = withoutTrailingBackslash(destination);
    // The backup goes whenever the operation ends, except when the destination could not be
    // put back: then it is the only full copy of the cached DU and stays.
    bool keepBackup = false;
    // Holds references, so a later change of keepBackup is seen when the destructor runs. It must
    // be declared after backup and keepBackup, which then outlive it, and after the folder was
    // created, so that each return from here on cleans up.
    struct BackupRemover {
        const std::wstring& folder;
        const bool& keep;
        ~BackupRemover() {
            if (!keep) FileUtil::RemoveFolder(PocoWrapper::Path::forDirectory(folder));
        }
    } remover{backup, keepBackup};

    try {
        // The copy must be complete before the destination is moved away; when it fails, the
        // cached DU has not been touched yet.
        PocoWrapper::File(plainDestination).copyTo(saved);
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"Failed to back up du to inline: " + destination);
        InstallLog::Error(e.displayText());
        return false;
    }
    // Moving the folder aside proves that no process holds a file in it.
    if (!FileUtil::RemoveFolderAtomic(destination, PathUtil::JoinPath(installRoot, L"InstallData\\tmp\\"))) {
        InstallLog::Error("Destination du to overlay is currently locked.");
        return false;
    }
    try {
        // The destination is gone at this point. It is first rebuilt from the backup and then
        // overlaid, so files that the newer variant does not bring keep their cached content.
        PocoWrapper::File(saved).copyTo(plainDestination);
        overlayInto(PathUtil::AddTrailingBackslash(source), PathUtil::AddTrailingBackslash(destination));
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"Failed to overlay du from " + source + L" to " + destination + L"; restoring it from the backup.");
        InstallLog::Error(e.displayText());
        try {
            // What the failed attempt left is deleted first, otherwise files that came only from
            // the new variant would remain mixed into the restored DU.
            if (PocoWrapper::File(plainDestination).exists()) PocoWrapper::File(plainDestination).remove(true);
            PocoWrapper::File(saved).copyTo(plainDestination);
        } catch (const Poco::Exception& restoreError) {
            keepBackup = true;
            InstallLog::Error(L"Could not restore the du from its backup; its previous content is kept in: " + saved);
            InstallLog::Error(restoreError.displayText());
        }
        // Needed after a failure too, since the folder was removed and written again and a model
        // read from it earlier may no longer match.
        modelManager->ForgetFolder(destination);
        return false;
    }
    modelManager->ForgetFolder(destination);
    return true;
}

}  // namespace PatchUtil
