// TransformDriver.cpp — transforms built from a delta and run on files.
#include <zavrel/tools/oemparser/TransformDriver.h>

#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateARPTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateShortcutTransform.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/shared/File.h>

namespace OemParser {
namespace {

// False, after the error line, when the input file is not there.
bool inputExists(const std::wstring& inputPath) {
    OemStrings();  // the XML library is ready for the whole process from here on
    if (PocoWrapper::File(inputPath).isFile()) return true;
    logError(L"applyTransforms: Input file doesn't exist : " + inputPath);
    return false;
}

// A removal transform holding the id of each item of the list (none when there is no list).
template <typename Transform, typename List>
std::shared_ptr<Transform> withIds(const List& list) {
    // Transform is named at the call and List is deduced from the argument. The type needs a
    // default constructor and an addId that takes the items' id.
    auto transform = std::make_shared<Transform>();
    if (list)
        for (const auto& item : *list) transform->addId(item->id);
    return transform;
}

}  // namespace

// Both ids are read from the delta now, so it must not be null. The same holds for the other
// functions here that take a delta.
std::shared_ptr<CloneProductTransform> makeCloneProductTransform(const OemDeltaPtr& delta) {
    return std::make_shared<CloneProductTransform>(delta->getSourceProductId(), delta->getTargetProductId());
}

// Passes the default on as it stands, even when empty. makeProductSeedTransforms tests for an
// empty one before it calls this.
std::shared_ptr<ReplaceInstallDirPropTransform> makeReplaceInstallDirPropTransform(const OemDeltaPtr& delta) {
    return std::make_shared<ReplaceInstallDirPropTransform>(delta->getInstallDirDefault());
}

// Not part of the list that makeProductSeedTransforms builds, so a caller that wants features
// removed has to run this transform itself.
std::shared_ptr<RemoveFeatureTransform> makeRemoveFeatureTransform(const OemDeltaPtr& delta) {
    return withIds<RemoveFeatureTransform>(delta->getRemoveFeatures());
}

std::shared_ptr<RemoveDialogRefTransform> makeRemoveDialogRefTransform(const OemDeltaPtr& delta) {
    return withIds<RemoveDialogRefTransform>(delta->getRemoveDialogRefs());
}

std::shared_ptr<RemovePrerequisiteTransform> makeRemovePrerequisiteTransform(const OemDeltaPtr& delta) {
    return withIds<RemovePrerequisiteTransform>(delta->getRemovePrerequisites());
}

// A delta without property defaults still gives a usable transform, one with nothing to replace,
// so callers need no null check on the result.
std::shared_ptr<ReplacePropertyDefaultTransform> makeReplacePropertyDefaultTransform(const OemDeltaPtr& delta) {
    auto transform = std::make_shared<ReplacePropertyDefaultTransform>();
    if (const auto list = delta->getReplacePropertyDefaults())
        for (const auto& item : *list) transform->addPropertyDefault(item->id, item->defaultValue);
    return transform;
}

// Each entry is keyed by string id and language together with its text. Like the feature removal,
// it stays outside the product seed list.
std::shared_ptr<ReplaceTranslationStringTransform> makeReplaceTranslationStringTransform(const OemDeltaPtr& delta) {
    auto transform = std::make_shared<ReplaceTranslationStringTransform>();
    if (const auto list = delta->getReplaceTranslationStrings())
        for (const auto& item : *list) transform->addTranslation(item->id, item->lang, item->value);
    return transform;
}

// Takes the rename list instead of the delta, so it also serves renames from another source. A
// null list gives a transform without renames.
std::shared_ptr<RenameDeploymentUnitTransform> makeRenameDeploymentUnitTransform(const SharedList<RenameDUData>& renames) {
    auto transform = std::make_shared<RenameDeploymentUnitTransform>();
    if (renames)
        for (const auto& item : *renames) transform->addRename(item->sourceId, item->targetId);
    return transform;
}

// The order of the pushes is the order of the run: applyTransforms goes from front to back over
// one document, so each transform sees what the earlier ones left. The clone comes first and the
// shortcut transforms last.
TransformList makeProductSeedTransforms(const OemDeltaPtr& delta) {
    auto list = std::make_shared<std::vector<std::shared_ptr<ITransform>>>();
    list->push_back(makeCloneProductTransform(delta));
    list->push_back(makeRemoveDialogRefTransform(delta));
    list->push_back(makeRemovePrerequisiteTransform(delta));
    list->push_back(makeReplacePropertyDefaultTransform(delta));
    // The cast goes through Transformer, the base whose pointer then converts to the ITransform
    // that the list holds.
    list->push_back(std::static_pointer_cast<Transformer>(makeRenameDeploymentUnitTransform(delta->getRenameDUData())));
    // These are the delta's own objects, shared and not copied. A setting made on one of them
    // later also counts when this list runs.
    if (const auto arp = delta->getArpTransforms())
        for (const auto& transform : *arp) list->push_back(std::static_pointer_cast<Transformer>(transform));
    // With an empty default no transform is added at all, so this list does not replace the
    // property with an empty text.
    if (!delta->getInstallDirDefault().empty()) list->push_back(makeReplaceInstallDirPropTransform(delta));
    if (const auto shortcuts = delta->getShortcutTransforms())
        for (const auto& transform : *shortcuts) list->push_back(std::static_pointer_cast<Transformer>(transform));
    return list;
}

// Hands out the delta's own list, which can be null when the delta has none;
// makeProductSeedTransforms tests for that before its loop.
SharedList<RenameDUAndUpdateARPTransform> getArpTransformsOf(const OemDeltaPtr& delta) { return delta->getArpTransforms(); }

SharedList<RenameDUAndUpdateShortcutTransform> getShortcutTransformsOf(const OemDeltaPtr& delta) {
    return delta->getShortcutTransforms();
}

bool applyTransforms(const std::shared_ptr<ISeedTransform>& transform, const std::wstring& inputPath,
                     const std::wstring& outputPath) {
    // Tested ahead of the load so that a missing input gets the message of this step.
    if (!inputExists(inputPath)) return false;
    const DomDocumentPtr document = loadDomDocument(inputPath);
    if (!document) return false;  // reported by the loader
    // False from the transform means an unchanged document. Then nothing is written and the result
    // is still true, so true does not promise that a file exists at outputPath.
    if (!transform->apply(document.get())) {
        logTrace(L"No changes need to be saved to : " + outputPath);
        return true;
    }
    return saveDomDocument(document.get(), outputPath);
}

bool applyTransforms(const TransformList& transforms, const std::wstring& inputPath, const std::wstring& outputPath) {
    // Comes before the write state is read or changed, since both need a file that is there.
    if (!inputExists(inputPath)) return false;
    // The read-only state comes back however the run ends, exceptions of a transform included.
    struct ReadOnlyAgain {
        PocoWrapper::File file;
        // True only for an input that was read-only at the start; a writable file is left alone by
        // the destructor.
        bool readOnly;
        ~ReadOnlyAgain() {
            if (readOnly) file.setWriteable(false);
        }
    } input{PocoWrapper::File(inputPath), false};
    // The guard starts with false and learns the state here, before the next line changes it.
    // Asked any later, the file would look writable and the read-only state would be lost.
    input.readOnly = !input.file.canWrite();
    // Makes the input writable for the length of the run, which matters when outputPath names the
    // same file.
    if (input.readOnly) input.file.setWriteable(true);
    const DomDocumentPtr document = loadDomDocument(inputPath);
    if (!document) return false;  // reported by the loader
    // No list means no change: the document is loaded and saved as it is.
    if (transforms)
        for (const auto& transform : *transforms) transform->apply(document.get());
    // Saves without asking whether a transform changed something, unlike the overload for a single
    // transform. The save is finished before the guard's destructor makes the file read-only
    // again.
    return saveDomDocument(document.get(), outputPath);
}

}  // namespace OemParser
