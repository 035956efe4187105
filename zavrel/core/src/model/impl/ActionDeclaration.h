// ActionDeclaration.h — the implementations of `IParamData` and `IActionDeclaration`.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>
#include "model/impl/DUSeedElement.h"

namespace InstallModel {

class ParamData final : public IParamData {
public:
    /// `name` must not be null (asserted); `defaultValue` may be.
    ParamData(SeedText name, SeedText defaultValue);
    SeedText getName() const override { return name_; }
    SeedText getDefault() const override { return default_; }

private:
    SeedText name_;
    SeedText default_;
};

class ActionDeclaration final : public IActionDeclaration, public DUSeedElement {
public:
    /// What a declaration is made from, by name: ten texts in a row would let two of them
    /// change places unnoticed. A text left out is null (absent).
    struct Fields {
        std::shared_ptr<const RevisionedID> sourceDU{};
        SeedText id{};
        SeedText actionText{};
        SeedText sourceName{};
        SeedText sourceType{};
        SeedText sourceDir{};
        SeedText executeEntryPoint{};
        SeedText rollbackEntryPoint{};
        SeedText cleanupEntryPoint{};
        SeedText defaultInstallSequence{};
        SeedText defaultUninstallSequence{};
        std::shared_ptr<const ParamDataList> paramDataList{};
        std::shared_ptr<const OutputDataList> outputDataList{};
    };

    /// `id`, `sourceName`, `sourceType` and `paramDataList` must not be null (asserted).
    /// The declaration keeps its own copy of the parameter list, and of the output list when
    /// one is given (a null output list stays null); a list that nobody else holds is kept
    /// as it is.
    explicit ActionDeclaration(Fields fields);

    SeedText getId() const override { return id_; }
    SeedText getActionText() const override { return actionText_; }
    SeedText getSourceName() const override { return sourceName_; }
    SeedText getSourceType() const override { return sourceType_; }
    SeedText getSourceDir() const override { return sourceDir_; }
    SeedText getExecuteEntryPoint() const override { return executeEntryPoint_; }
    SeedText getRollbackEntryPoint() const override { return rollbackEntryPoint_; }
    SeedText getCleanupEntryPoint() const override { return cleanupEntryPoint_; }
    SeedText getDefaultInstallSequence() const override { return defaultInstallSequence_; }
    SeedText getDefaultUninstallSequence() const override { return defaultUninstallSequence_; }
    std::shared_ptr<const ParamDataList> getParams() const override { return params_; }
    std::shared_ptr<const OutputDataList> getOutputs() const override { return outputs_; }

private:
    SeedText id_;
    SeedText actionText_;
    SeedText sourceName_;
    SeedText sourceType_;
    SeedText sourceDir_;
    SeedText executeEntryPoint_;
    SeedText rollbackEntryPoint_;
    SeedText cleanupEntryPoint_;
    SeedText defaultInstallSequence_;
    SeedText defaultUninstallSequence_;
    std::shared_ptr<const ParamDataList> params_;
    std::shared_ptr<const OutputDataList> outputs_;
};

}  // namespace InstallModel
