// DialogRef2.cpp — a page of the new UI layer in a product sequence.
#include "seed/DialogRef2.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

DialogRef2::DialogRef2(Fields fields)
    : validate_(std::move(fields.validate)),
      id_(std::move(fields.id)),
      args_(fields.args ? std::move(fields.args) : std::make_shared<const ArgDataList>()),
      outputs_(std::move(fields.outputs)),
      validators_(fields.validators ? std::move(fields.validators) : std::make_shared<const ValidatorRefList>()) {
    INSTALL_ASSERT(id_.get() != nullptr);
}

}  // namespace InstallModel
