// SeedRemovalUtil.h — edits of the output package's product seed files that the XML transforms
// do not make: DU references the description removes, and, for a customized update (patch)
// package, the patch components page, the patch-only features and the base-product condition.
//
// Each operation loads one seed file, edits its DOM and saves it in place. Error contract: none
// throws; a file that cannot be loaded or saved is reported by the XML layer and answered with
// false, and then nothing was changed.
#pragma once

#include <zavrel/tools/oemparser/OemDelta.h>

#include <xercesc/util/XercesDefs.hpp>

#include <zavrel/core/model/ResolvedID.h>

#include <map>
#include <set>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace RemoveDUProductSeedUtil {
/// Removes every "deploymentUnitRef" whose "ref" names a key of the map (without regard to
/// case, as DU ids are compared everywhere) when the key's object models hold "all" or the
/// product's "defaultObjectModel"; each key never matched is a warning. False, after an error
/// line, when the first "product" has no "defaultObjectModel" (nothing is removed then).
bool removeInstanceDURefs(const std::map<std::wstring, std::set<std::wstring>>& refs, xercesc::DOMDocument* document);
}  // namespace RemoveDUProductSeedUtil

/// removeInstanceDURefs on the product seed file with the delta's removals, saved in place.
bool removeInstanceDURefsFromProductSeed(const std::wstring& productSeedPath, const OemParser::OemDeltaPtr& delta);

/// The product's "productsequences.xml" without its "SelectPatchComponents.dialog" pages;
/// written even when there was none.
bool removeSelectPatchComponentsDialog(const std::wstring& outputRoot, const ResolvedID& productId);

/// The product seed without every feature that has a child marked installType "patch".
bool removePatchInstallTypeFeatures(const std::wstring& outputRoot, const ResolvedID& productId);

/// Each condition of a "getBaseProductInstalled" prerequisite also requires an installed
/// version of the base product: it becomes and(not(condition property=...), condition).
bool addBaseProductInstalledCondition(const std::wstring& outputRoot, const ResolvedID& baseProductId,
                                      const ResolvedID& productId);
