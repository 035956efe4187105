// DialogDeclaration2.h — the implementation of `IDialogDeclaration2`.
#pragma once

#include "model/impl/DUSeedElement.h"
#include <zavrel/core/seed/IDialogDeclaration2.h>

namespace InstallModel {

class DialogDeclaration2 final : public IDialogDeclaration2, public DUSeedElement {
public:
    /// What a declaration is made from, by name, so that no two texts can change places.
    struct Fields {
        std::shared_ptr<const RevisionedID> sourceDU{};
        SeedText id{};
        SeedText sourceName{};
        SeedText sourceType{};
        SeedText entryPoint{};
        std::shared_ptr<const ParamDataList> params{};
        std::shared_ptr<const ValidatorRefList> validators{};
        std::shared_ptr<const OutputDataList> outputs{};
    };

    /// `sourceDU` and `id` must not be null (asserted). Null parameter and validator lists are
    /// kept as empty ones; a null output list stays null (the page declares no outputs).
    explicit DialogDeclaration2(Fields fields);

    SeedText getId() const override { return id_; }
    SeedText getSourceName() const override { return sourceName_; }
    SeedText getSourceType() const override { return sourceType_; }
    SeedText getEntryPoint() const override { return entryPoint_; }
    std::shared_ptr<ValidatorRefList> getValidators() const override;
    std::shared_ptr<const ParamDataList> getParams() const override { return params_; }
    std::shared_ptr<OutputDataList> getOutputs() const override;

private:
    SeedText id_;
    SeedText sourceName_;
    SeedText sourceType_;
    SeedText entryPoint_;
    std::shared_ptr<const ParamDataList> params_;
    std::shared_ptr<const ValidatorRefList> validators_;
    std::shared_ptr<const OutputDataList> outputs_;
};

}  // namespace InstallModel
