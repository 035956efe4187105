// ProductInfoSpecialPropertyBank.h — the read-only bank that answers the product's installed
// and planned state: "$product.id", "$product$<id>$installedversion",
// "$instance$[<product>$]<id>$installed" and "$installing", "$du$<id>$dir-required",
// "$installedrevision" and "$action", and "$property$<id>$isrequired".
//
// The current processed state is known only in the second product sequence; in the first
// and the third the ids that need it give no property and log an Error line. Planned
// transactions (target state and delta) and the required-property sets are computed once per
// feature selection and kept for the bank's life. Ids are compared after Unicode
// lower-casing; an answered property keeps the id as asked. Writes are refused with an Error
// line and store nothing.
#pragma once

#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/state/IInstallStateCalculations.h>
#include <zavrel/core/state/IProcessedInstallState.h>

#include <map>
#include <memory>
#include <string>

class IFeatureInfo;
class IInstallModelManager;
class IPropertyBank;
class InstallData;
namespace InstallModel {
class IProduct;
}

/// Gives the target processed install state of the run.
class ITargetProcessedInstallStateProvider {
public:
    virtual ~ITargetProcessedInstallStateProvider() = default;
    virtual std::shared_ptr<IProcessedInstallState> GetTargetProcessedInstallState() = 0;
};

/// A provider that returns the given state.
std::shared_ptr<ITargetProcessedInstallStateProvider> CreateSimpleTargetProcessedInstallStateProvider(
    const std::shared_ptr<IProcessedInstallState>& targetState);

/// A provider that computes the target state of the tree's selection on every call: the
/// selected language packs, the target install state from the current state and the DU
/// source folder, then its processed form ("$debug" of the install data's bank with specials
/// decides the debug flag).
std::shared_ptr<ITargetProcessedInstallStateProvider> CreateTargetProcessedInstallStateFromFeatureInfoProvider(
    const std::shared_ptr<InstallModel::IProduct>& product, const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
    const std::shared_ptr<IInstallState>& currentInstallState, const std::wstring& duSourceFolder,
    const std::shared_ptr<InstallData>& installData, const std::shared_ptr<IInstallModelManager>& modelManager,
    const std::shared_ptr<IInstallStateCalculations>& calculations);

/// Orders resolved ids by their plain text.
struct ResolvedIDTextLess {
    bool operator()(const ResolvedID& a, const ResolvedID& b) const { return a.w_str() < b.w_str(); }
};
/// Resolved DU id -> the DU's root folder, for every DU the installed entries require.
using RequiredDUFolderMap = std::map<ResolvedID, std::wstring, ResolvedIDTextLess>;

/// A new product-information bank. `currentState` is null in the first and third product
/// sequence. `product`, `targetProvider` and `calculations` must not be null. Neither the bank
/// nor the feature-info provider owns `installData` (the install data holds them through its
/// special chain); the install data must outlive them.
std::shared_ptr<IPropertyBank> CreateProductInfoSpecialPropertyBank(
    const std::shared_ptr<InstallModel::IProduct>& product, const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
    const RequiredDUFolderMap& requiredDUs, const std::shared_ptr<IProcessedInstallState>& currentState,
    const std::shared_ptr<ITargetProcessedInstallStateProvider>& targetProvider,
    const std::shared_ptr<InstallData>& installData, const std::shared_ptr<IInstallModelManager>& modelManager,
    const std::shared_ptr<IInstallStateCalculations>& calculations);

/// What the planned transaction does with a DU, from its current revision `c`, the revision
/// to install `i` and the revision to uninstall `u` (each "" when absent): "error",
/// "uninstall", "repair", "upgrade", "downgrade", "nochange" or "install".
std::wstring GetDUAction(const std::wstring& c, const std::wstring& i, const std::wstring& u);
