// ValidatorRef.cpp — a validator attached to a page of the new UI layer.
#include "seed/ValidatorRef.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

ValidatorRef::ValidatorRef(Fields fields)
    : id_(std::move(fields.id)),
      severity_(std::move(fields.severity)),
      errorMsg_(std::move(fields.errorMsg)),
      waitMsg_(std::move(fields.waitMsg)),
      args_(fields.args ? std::move(fields.args) : std::make_shared<const ArgDataList>()) {
    INSTALL_ASSERT(id_.get() != nullptr);
}

}  // namespace InstallModel
