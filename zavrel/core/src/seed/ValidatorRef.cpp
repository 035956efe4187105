// ValidatorRef.cpp — a validator attached to a page of the new UI layer.
#include <zavrel/core/seed/ValidatorRef.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

ValidatorRef::ValidatorRef(SeedText id, SeedText severity, SeedText errorMsg, SeedText waitMsg,
                           std::shared_ptr<ArgDataList> args)
    : id_(std::move(id)),
      severity_(std::move(severity)),
      errorMsg_(std::move(errorMsg)),
      waitMsg_(std::move(waitMsg)),
      args_(args ? std::move(args) : std::make_shared<ArgDataList>()) {
    INSTALL_ASSERT(id_.get() != nullptr);
}

}  // namespace InstallModel
