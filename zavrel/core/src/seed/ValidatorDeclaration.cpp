// ValidatorDeclaration.cpp — a validator declaration of a product.
#include <zavrel/core/seed/ValidatorDeclaration.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

ValidatorDeclaration::ValidatorDeclaration(std::shared_ptr<const RevisionedID> sourceDU, SeedText id,
                                           SeedText severity, SeedText errorMsg, SeedText waitMsg,
                                           SeedText sourceName, SeedText sourceType, SeedText entryPoint,
                                           std::shared_ptr<ParamDataList> params)
    : DUSeedElement(std::move(sourceDU)),
      id_(std::move(id)),
      severity_(std::move(severity)),
      errorMsg_(std::move(errorMsg)),
      waitMsg_(std::move(waitMsg)),
      sourceName_(std::move(sourceName)),
      sourceType_(std::move(sourceType)),
      entryPoint_(std::move(entryPoint)),
      params_(params ? std::move(params) : std::make_shared<ParamDataList>()) {
    INSTALL_ASSERT(id_.get() != nullptr);
}

}  // namespace InstallModel
