// DialogDeclaration2.cpp — a page declaration of the new UI layer.
#include <zavrel/core/seed/DialogDeclaration2.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

DialogDeclaration2::DialogDeclaration2(std::shared_ptr<const RevisionedID> sourceDU, SeedText id, SeedText sourceName,
                                       SeedText sourceType, SeedText entryPoint, std::shared_ptr<ParamDataList> params,
                                       std::shared_ptr<ValidatorRefList> validators,
                                       std::shared_ptr<OutputDataList> outputs)
    : DUSeedElement(std::move(sourceDU)),
      id_(std::move(id)),
      sourceName_(std::move(sourceName)),
      sourceType_(std::move(sourceType)),
      entryPoint_(std::move(entryPoint)),
      params_(params ? std::move(params) : std::make_shared<ParamDataList>()),
      validators_(validators ? std::move(validators) : std::make_shared<ValidatorRefList>()),
      outputs_(std::move(outputs)) {
    INSTALL_ASSERT(id_.get() != nullptr);
}

std::shared_ptr<ValidatorRefList> DialogDeclaration2::getValidators() const {
    return std::make_shared<ValidatorRefList>(*validators_);
}

std::shared_ptr<OutputDataList> DialogDeclaration2::getOutputs() const {
    return outputs_ ? std::make_shared<OutputDataList>(*outputs_) : nullptr;
}

}  // namespace InstallModel
