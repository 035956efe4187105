// ValidatorDeclaration.h — the implementation of `IValidatorDeclaration`.
#pragma once

#include "model/impl/DUSeedElement.h"
#include <zavrel/core/seed/IValidatorDeclaration.h>

namespace InstallModel {

class ValidatorDeclaration final : public IValidatorDeclaration, public DUSeedElement {
public:
    /// What a declaration is made from, by name, so that no two of its seven texts can
    /// change places. A text left out is null.
    struct Fields {
        std::shared_ptr<const RevisionedID> sourceDU{};
        SeedText id{};
        SeedText severity{};
        SeedText errorMsg{};
        SeedText waitMsg{};
        SeedText sourceName{};
        SeedText sourceType{};
        SeedText entryPoint{};
        std::shared_ptr<const ParamDataList> params{};
    };

    /// `sourceDU` and `id` must not be null (asserted); a null parameter list is kept as an
    /// empty one.
    explicit ValidatorDeclaration(Fields fields);

    SeedText getId() const override { return id_; }
    SeedText getSeverity() const override { return severity_; }
    SeedText getErrorMsg() const override { return errorMsg_; }
    SeedText getWaitMsg() const override { return waitMsg_; }
    SeedText getSourceName() const override { return sourceName_; }
    SeedText getSourceType() const override { return sourceType_; }
    SeedText getEntryPoint() const override { return entryPoint_; }
    std::shared_ptr<const ParamDataList> getParams() const override { return params_; }

private:
    SeedText id_;
    SeedText severity_;
    SeedText errorMsg_;
    SeedText waitMsg_;
    SeedText sourceName_;
    SeedText sourceType_;
    SeedText entryPoint_;
    std::shared_ptr<const ParamDataList> params_;
};

}  // namespace InstallModel
