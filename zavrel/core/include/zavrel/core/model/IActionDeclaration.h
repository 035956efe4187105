// IActionDeclaration.h — how an action is run ("actionDeclaration"), with its declared
// parameters and outputs.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

/// A parameter that an action declaration declares.
class IParamData {
public:
    virtual ~IParamData() = default;
    /// The parameter name; never null.
    virtual SeedText getName() const = 0;
    /// Text of "default"; null when absent.
    virtual SeedText getDefault() const = 0;
};

/// One output of an action: the output id and the property that receives its value.
class IOutputData {
public:
    virtual ~IOutputData() = default;
    /// The output id; never null.
    virtual SeedText getId() const = 0;
    /// The receiving property; equals the id when the seed names none.
    virtual SeedText getProperty() const = 0;
};

using ParamDataList = std::vector<std::shared_ptr<IParamData>>;
using OutputDataList = std::vector<std::shared_ptr<IOutputData>>;

class IActionDeclaration : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::ActionDeclaration; }
    /// The action id; never null.
    virtual SeedText getId() const = 0;
    /// Text of "actionText"; may be null.
    virtual SeedText getActionText() const = 0;
    /// The library or script that holds the action; never null.
    virtual SeedText getSourceName() const = 0;
    /// The executor's source type, e.g. "sharedlib"; never null.
    virtual SeedText getSourceType() const = 0;
    /// The folder of the declaring seed file, ending with the path separator; null when the
    /// reader was given no seed file path.
    virtual SeedText getSourceDir() const = 0;
    /// Entry points for normal execution, rollback and cleanup; each may be null.
    virtual SeedText getExecuteEntryPoint() const = 0;
    virtual SeedText getRollbackEntryPoint() const = 0;
    virtual SeedText getCleanupEntryPoint() const = 0;
    /// Ids of the install and uninstall sequences the action belongs to by default; may be null.
    virtual SeedText getDefaultInstallSequence() const = 0;
    virtual SeedText getDefaultUninstallSequence() const = 0;
    /// The declared parameters; never null, may be empty.
    virtual std::shared_ptr<const ParamDataList> getParams() const = 0;
    /// The declared outputs; null when the declaration has none, empty when it declares an
    /// unnamed output.
    virtual std::shared_ptr<const OutputDataList> getOutputs() const = 0;
};

using ActionDeclarationList = std::vector<std::shared_ptr<IActionDeclaration>>;

}  // namespace InstallModel
