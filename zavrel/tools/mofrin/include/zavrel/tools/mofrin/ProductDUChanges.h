// ProductDUChanges.h — one product DU at a time for the package pipeline: the install state after
// a package, feature removal in a product seed, the product DU turned into its OEM form (generic
// seed transforms, translations or DU references, the rename to the clone id, the UI texts of
// languages not kept), and the id and work-folder functions the tool shares.
//
// Error contract: GetPackageInstallState reports its failures and answers an empty record.
// RemoveFeaturesFromProductDU and ApplyProductDUChanges answer false after the error line of a
// step that leaves the product DU in the output broken; the pipeline then fails the run.
// Exceptions of the file service (a copy or rename that failed) reach the caller.
#pragma once

#include <zavrel/tools/oemparser/OemDelta.h>

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/manifest/IInstallState.h>

#include <memory>
#include <string>

/// The product model of a package and the install state after installing it; both null when
/// the package could not be read.
struct PackageInstallState {
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<IInstallState> targetState;
};

/// The package's product (setup.ini's PRODUCT, found by the engine's product DU detection) and
/// the state after installing it with every feature over `previous`.
PackageInstallState GetPackageInstallState(const std::wstring& packageFolder,
                                           const std::shared_ptr<IInstallModelManager>& modelManager,
                                           const std::shared_ptr<IInstallState>& previous);

/// Removes the delta's instance DU references and features from the product seed of the DU in
/// the output, in place, and drops the cached model of the folder. False when the seed could not
/// be changed.
[[nodiscard]] bool RemoveFeaturesFromProductDU(const ResolvedID& productId, bool languagePack,
                                               const std::wstring& outputFolder, const OemParser::OemDeltaPtr& delta,
                                               IInstallModelManager& modelManager);

/// Turns the product DU `sourceId` of the output into its OEM form under `cloneId`. False when a
/// step failed (the product short name unknown, a transform that could not be applied, a failed
/// rename, the UI texts that could not be removed).
[[nodiscard]] bool ApplyProductDUChanges(const ResolvedID& sourceId, const std::wstring& outputFolder,
                                         const ResolvedID& cloneId, const OemParser::OemDeltaPtr& delta,
                                         IInstallModelManager& modelManager, bool languagePack);

/// getDUFolderPath without its trailing backslash.
std::wstring getDUFolder(const std::wstring& root, const ResolvedID& id, bool languageAware);
ResolvedID getCoreLocaleDUId(const ResolvedID& id);
ResolvedID getLocalizedDUId(const ResolvedID& id, const std::wstring& locale);
RevisionedID getLocalizedRevisionedDUId(const RevisionedID& id, const std::wstring& locale);
/// output + "\temp\".
std::wstring getTempFolder(const std::wstring& outputFolder);
/// output + "\temp\" + number + "\".
std::wstring getBaselineTempFolder(const std::wstring& outputFolder, std::size_t number);
