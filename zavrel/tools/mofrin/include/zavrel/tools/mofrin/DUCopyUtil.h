// DUCopyUtil.h — which DUs the OEM product needs and where the installers keep them: an install
// state that pretends the copied product DU is installed, the copy of every DU the feature tree
// still references (and every DU an update adds) into the output, and the renames of the copied
// DUs.
//
// Error contract: CopyReferencedDUs throws DUConsistencyError when the feature tree and the
// target state contradict each other (a DU the tree needs is missing, or a DU has no folder) or
// a DU id could name a folder outside the output ("\", "/", ":" or ".."); the pipeline ends the
// run with its message. File-service exceptions of a copy reach the caller.
#pragma once

#include <zavrel/tools/oemparser/OemDelta.h>
#include <zavrel/tools/oemparser/RenameDeploymentUnitTransform.h>

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/manifest/IInstallState.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

/// A contradiction between the OEM product's feature tree and the computed target state.
class DUConsistencyError : public std::runtime_error {
public:
    explicit DUConsistencyError(std::wstring text) : std::runtime_error("DU consistency error"), text_(std::move(text)) {}
    const std::wstring& text() const { return text_; }

private:
    std::wstring text_;
};

/// The wrapped state, except that the product's install entry has the instances of the copied
/// product DU and the product DU's folder is the one in the output; it reports no installed
/// products.
class InstallStateWithUpdatedProductModel final : public IInstallState {
public:
    InstallStateWithUpdatedProductModel(std::shared_ptr<IInstallState> wrapped, std::wstring installEntryId,
                                        std::shared_ptr<std::vector<std::wstring>> instanceIds,
                                        RevisionedID productDUId, std::wstring productDUFolder);

    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override;
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const override;
    std::wstring GetDUFolder(const RevisionedID& du) const override;
    std::vector<std::wstring> GetInstalledProducts() const override;

private:
    std::shared_ptr<IInstallState> wrapped_;
    std::wstring installEntryId_;
    std::shared_ptr<std::vector<std::wstring>> instanceIds_;
    RevisionedID productDUId_;
    std::wstring productDUFolder_;
};

/// The decorator over `state` for the product DU in `productDUFolder` (its model read through the
/// manager), with the install entry of `product`. Null when the folder holds no product model.
std::shared_ptr<InstallStateWithUpdatedProductModel> MakeUpdatedProductInstallState(
    const std::shared_ptr<IInstallState>& state, const std::shared_ptr<InstallModel::IProduct>& product,
    const std::wstring& productDUFolder, const std::shared_ptr<IInstallModelManager>& modelManager);

using CopiedDUSet = std::shared_ptr<std::set<ResolvedID>>;

/// Copies the feature DUs (in the locale of `productId`) and the patch DUs (null for a full
/// product, whose copies are language-aware) from the target state's folders into the output;
/// `copy` false only reports. Prints the "% copied" progress lines. The ids copied, in id order.
CopiedDUSet CopyReferencedDUs(const std::shared_ptr<IProcessedInstallState>& targetState,
                              const std::set<ResolvedID>& productDUs, const std::set<ResolvedID>& featureDUs,
                              const std::shared_ptr<std::set<RevisionedID>>& patchDUs,
                              const std::set<std::wstring>& languages, bool copy, const std::wstring& outputFolder,
                              const ResolvedID& productId);

/// The renames of the run: the DU renames, ARP and shortcut transforms of the delta(s) and the
/// DU-rename transform built from the renames.
struct DURenameData {
    OemParser::SharedList<OemParser::RenameDUData> renames;
    OemParser::SharedList<OemParser::RenameDUAndUpdateARPTransform> arpTransforms;
    OemParser::SharedList<OemParser::RenameDUAndUpdateShortcutTransform> shortcutTransforms;
    std::shared_ptr<OemParser::RenameDeploymentUnitTransform> renameTransform;
};

/// Renames each copied DU by the first rule that applies (DU rename, ARP transform, shortcut
/// transforms), or rewrites the DU references in its seed. A missing seed is reported and
/// skipped. False when a rename failed (the DU in the output is then not in its OEM form).
[[nodiscard]] bool ApplyDURenames(const std::set<ResolvedID>& copiedDUs, const std::wstring& outputFolder,
                                  const DURenameData& renameData, bool languageAware);
