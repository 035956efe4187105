// TransformDriver.h — the transforms an OEM delta asks for, built in their fixed order, and the
// two ways of running transforms on a file of the output package.
//
// Error contract: the factories never fail. `applyTransforms` answers false, after an error
// line, when the input file is missing, cannot be loaded or the result cannot be saved; the
// caller fails its step then. Exceptions of the transforms themselves pass through.
#pragma once

#include <zavrel/tools/oemparser/ISeedTransform.h>
#include <zavrel/tools/oemparser/ITransform.h>
#include <zavrel/tools/oemparser/OemDelta.h>
#include <zavrel/tools/oemparser/ProductSeedTransforms.h>
#include <zavrel/tools/oemparser/RenameDeploymentUnitTransform.h>

#include <memory>
#include <string>
#include <vector>

namespace OemParser {

using TransformList = std::shared_ptr<std::vector<std::shared_ptr<ITransform>>>;

std::shared_ptr<CloneProductTransform> makeCloneProductTransform(const OemDeltaPtr& delta);
std::shared_ptr<ReplaceInstallDirPropTransform> makeReplaceInstallDirPropTransform(const OemDeltaPtr& delta);
std::shared_ptr<RemoveFeatureTransform> makeRemoveFeatureTransform(const OemDeltaPtr& delta);
std::shared_ptr<RemoveDialogRefTransform> makeRemoveDialogRefTransform(const OemDeltaPtr& delta);
std::shared_ptr<RemovePrerequisiteTransform> makeRemovePrerequisiteTransform(const OemDeltaPtr& delta);
std::shared_ptr<ReplacePropertyDefaultTransform> makeReplacePropertyDefaultTransform(const OemDeltaPtr& delta);
std::shared_ptr<ReplaceTranslationStringTransform> makeReplaceTranslationStringTransform(const OemDeltaPtr& delta);
/// One rename per record of the list, in list order; an empty or null list renames nothing.
std::shared_ptr<RenameDeploymentUnitTransform> makeRenameDeploymentUnitTransform(const SharedList<RenameDUData>& renames);

/// The product seed's transforms, in this order: clone product, dialog references,
/// prerequisites, property defaults, DU renames, the delta's ARP transforms, the install folder
/// (only with a default), the delta's shortcut transforms. The ARP and shortcut transforms are
/// the delta's own objects.
TransformList makeProductSeedTransforms(const OemDeltaPtr& delta);

/// The delta's own lists, not copies.
SharedList<RenameDUAndUpdateARPTransform> getArpTransformsOf(const OemDeltaPtr& delta);
SharedList<RenameDUAndUpdateShortcutTransform> getShortcutTransformsOf(const OemDeltaPtr& delta);

/// Loads the input, applies the seed transform and saves to the output only when it reports a
/// change (input and output may be the same file). True unless the input is missing or cannot
/// be loaded, or the save failed.
bool applyTransforms(const std::shared_ptr<ISeedTransform>& transform, const std::wstring& inputPath,
                     const std::wstring& outputPath);

/// Loads the input, applies every transform of the list in order and always saves to the
/// output. A read-only input is made writeable for the run and read-only again afterwards.
/// True unless the input is missing or cannot be loaded, or the save failed.
bool applyTransforms(const TransformList& transforms, const std::wstring& inputPath, const std::wstring& outputPath);

}  // namespace OemParser
