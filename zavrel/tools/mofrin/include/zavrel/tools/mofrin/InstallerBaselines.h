// InstallerBaselines.h — finding installer folders below the baseline search roots, reading which
// product an installer carries (type, revision, the product DUs it patches), and computing the
// baseline sets of an update package: the earlier installers, in order, over which the package
// is customized once each. Also the two seed edits of product DUs that belong with them: the
// translation strings of a product DU's UI text files and the references of a localized product
// seed to its core product DU.
//
// Baseline list shapes: empty — the package has no baselines (a full package, no full installer
// found, or no installer that the update applies to); one or more non-empty sets — the baselines;
// exactly one empty set — the search failed (isBaselineError).
//
// Error contract: every failure is reported on the console and turned into a result (a null
// InstallerProductInfo, type 2, an empty list or the error list); nothing throws.
#pragma once

#include <zavrel/tools/oemparser/ITransform.h>

#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

/// Product types of an installer's product seed.
enum InstallerProductType : std::int32_t { FullProductType = 0, PatchProductType = 1, UndeterminedProductType = 2 };

/// What one installer folder carries.
struct InstallerProductInfo {
    std::int32_t productType = UndeterminedProductType;
    /// The product DU named by setup.ini, with the revision of its seed.
    RevisionedID productId;
    /// The full products whose DUs lie beside the product DU (what a patch installer patches).
    std::set<RevisionedID> patchedProducts;
};
using InstallerProductInfoPtr = std::shared_ptr<InstallerProductInfo>;

using PathList = std::vector<std::wstring>;
using BaselineSet = std::vector<std::wstring>;
using BaselineList = std::vector<BaselineSet>;

/// The number of attempts of the searches that wait for a package still arriving.
inline constexpr unsigned kInstallerSearchAttempts = 5;

/// The installer folders (holding the files "setup.ini" and "setup.exe" and the folders
/// "zavrel" and "dunit", exact names) at or below the base path, each with one trailing
/// backslash; the walk does not descend into an installer and visits subfolders in ascending
/// name order. Links are not followed. Retried (kInstallerSearchAttempts, waiting
/// setupIniRetryWaitMs() between) while nothing is found.
std::shared_ptr<PathList> findInstallers(const std::wstring& basePath);

/// The installer's product id, type and patched products; null after an error line.
InstallerProductInfoPtr findProductAndPatchIds(const std::wstring& installerPath);

/// (type, revision) of a product.seed.xml: type 1 only for productType exactly "patch"; type 2
/// with an empty revision when the file cannot be read, has not exactly one "product" element or
/// no non-empty revision.
std::pair<std::int32_t, std::wstring> GetInstallerProductTypeAndRevision(const std::wstring& seedPath);

/// Exactly four integers from a text split at "." (empty pieces dropped); empty otherwise.
std::vector<int> parseFourDottedNumbers(const std::wstring& text);

/// The baselines of the package (shapes above).
BaselineList findBaselineInstallers(const std::wstring& packageFolder, const ResolvedID& patchSourceId,
                                    const PathList& candidateInstallers, const ResolvedID& productSourceId);

/// True for the failure value of findBaselineInstallers.
inline bool isBaselineError(const BaselineList& list) { return list.size() == 1 && list.front().empty(); }

/// The product DU's translation files: "product.lang_*.uitext.xml" of the product's own UI text
/// folder, then every "*.uitext.xml" of the framework folder.
std::vector<std::wstring> getTranslationFiles(const std::wstring& productShortName, const std::wstring& productDUFolder);

/// Applies the transform to every translation file of the product DU folder (ending with a
/// backslash) in place. False when a file could not be transformed.
bool replaceTranslationStrings(const std::wstring& productDUFolder, const std::wstring& productShortName,
                               const std::shared_ptr<OemParser::ITransform>& transform);

/// Every requiredDeploymentUnit/@ref of the seed file equal to the old reference becomes the
/// new one; the file is saved in place. False when it is missing or cannot be loaded or saved.
bool updateDUReferenceInProductLangDU(const RefID& oldReference, const std::wstring& productSeedPath,
                                      const RefID& newReference);
/// The replacement on a loaded document (exact comparison).
void updateRequiredDeploymentUnitNode(const std::wstring& newReference, xercesc::DOMDocument* document,
                                      const std::wstring& oldReference);
