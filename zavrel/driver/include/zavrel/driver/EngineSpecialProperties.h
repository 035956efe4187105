// EngineSpecialProperties.h — the values the engine owns among the special properties of a
// product sequence ("$isSilent", the engine, log and UI folders, languages, the install-mode
// word, ...) and the chain of special banks the run gives the install data before each
// product sequence.
//
// Error contract: nothing here fails by itself; the banks' creators and the DU-folder
// detection assert on their own inputs.
#pragma once

#include <zavrel/core/InstallMode.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/properties/IPropertyBank.h>

#include <memory>
#include <string>

class CommandLineParser;
class IActionDeclarationProvider;
class IFeatureInfo;
class IInstallModelManager;
class IInstallState;
class IInstallStateCalculations;
class IPrerequisiteEvaluator;
class IPrerequisiteSpecialPropertyBank;
class IProcessedInstallState;
class InstallData;
namespace InstallModel {
class IDUIndex;
class IProduct;
}  // namespace InstallModel

/// The run's own values of the special properties; built again after each move of the log.
struct EngineRunInfo {
    std::wstring silent;        ///< "$isSilent": "true" or "false"
    std::wstring engineFolder;  ///< "$zavrel$folder"
    std::wstring logsFolder;    ///< "$logs.folder"
    std::wstring debug;         ///< "$debug": "true" or "false"
    std::wstring userErrorLog;  ///< log folder + "user.errors.log"
};

/// The record for the run: silent unless `forbidSilent`, else as the command line says.
EngineRunInfo MakeEngineRunInfo(const std::shared_ptr<InstallData>& installData, const CommandLineParser& parser,
                                bool debug, bool cacheFileExists, bool forbidSilent);

/// What SetUpUILayer needs besides the product.
struct UILayerInputs {
    ObjectModel targetObjectModel = ObjectModel::nu;
    InstallMode installMode = InstallMode::Unknown;
    bool wasCanceled = false;
    EngineRunInfo runInfo;
    std::shared_ptr<IInstallModelManager> models;
    bool resume = false;               ///< handed to the DU-folder detection
    /// The folder the run's product came from, taken when the detection finds none: after an
    /// uninstall's commit the manifest no longer records the product, whose folder stays (in the
    /// install cache until the run's end prunes it) the one the run works from.
    std::wstring productDUFolder;
    bool fromInstalledCopy = false;    ///< take the folders from the installed copy
    bool maintenance = false;          ///< installed language packs; "maintenance" for Uninstall
};

/// The engine-and-UI bank of a product sequence: engine values, product and UI values with the
/// product DU folder detected between media and cache, UI folders, languages, install mode.
std::shared_ptr<IPropertyBank> SetUpUILayer(const std::shared_ptr<InstallModel::IProduct>& product,
                                            const std::shared_ptr<InstallData>& installData,
                                            const UILayerInputs& inputs);

/// What the bank chain of a product sequence is built from.
struct SequenceBankChainInputs {
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<InstallModel::IDUIndex> duIndex;
    std::shared_ptr<IFeatureInfo> rootFeatureInfo;
    std::shared_ptr<IProcessedInstallState> currentProcessedState;  ///< null in sequences 1 and 3
    std::shared_ptr<IProcessedInstallState> fixedTargetState;       ///< used as it is when set
    std::shared_ptr<IInstallState> currentInstallState;             ///< else the target is computed from it
    std::wstring duSourceFolder;
    std::shared_ptr<IInstallStateCalculations> calculations;
    std::shared_ptr<IActionDeclarationProvider> actionDeclarations;
    std::shared_ptr<IPrerequisiteEvaluator> prerequisiteEvaluator;
    UILayerInputs ui;
};

/// Gives the install data the chain of the UI, product-information, environment and
/// prerequisite banks and returns the prerequisite bank.
std::shared_ptr<IPrerequisiteSpecialPropertyBank> BuildSequenceBankChain(const std::shared_ptr<InstallData>& installData,
                                                                         const SequenceBankChainInputs& inputs);

/// A bank over the install data: each call goes to a fresh aggregate bank (with or without the
/// special chain). Holds no values of its own. A view that the install data itself reaches
/// (through its special chain) is made without owning it, so the two do not keep each other
/// alive; once the install data is gone such a view reads nothing and drops writes.
class InstallDataPropertyBankView : public IPropertyBank {
public:
    InstallDataPropertyBankView(std::shared_ptr<InstallData> installData, bool withSpecials,
                                bool ownsInstallData = true);
    ~InstallDataPropertyBankView() override;
    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;
    void setProperty(const std::shared_ptr<Property>& property) override;
    void setValue(const std::wstring& id, const std::wstring& value) override;

private:
    std::shared_ptr<IPropertyBank> bank() const;

    std::shared_ptr<InstallData> owned_;  // null for a view the install data reaches itself
    std::weak_ptr<InstallData> installData_;
    bool withSpecials_;
};
