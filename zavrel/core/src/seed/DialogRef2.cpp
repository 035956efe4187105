// DialogRef2.cpp — a page of the new UI layer in a product sequence.
#include <zavrel/core/seed/DialogRef2.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

DialogRef2::DialogRef2(SeedText id, std::shared_ptr<ArgDataList> args, std::shared_ptr<OutputDataList> outputs,
                       std::shared_ptr<ValidatorRefList> validators, SeedText validate)
    : validate_(std::move(validate)),
      id_(std::move(id)),
      args_(args ? std::move(args) : std::make_shared<ArgDataList>()),
      outputs_(std::move(outputs)),
      validators_(validators ? std::move(validators) : std::make_shared<ValidatorRefList>()) {
    INSTALL_ASSERT(id_.get() != nullptr);
}

}  // namespace InstallModel
