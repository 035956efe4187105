// Prerequisite.cpp — a named check with a condition, or a reference to one.
#include "model/impl/Prerequisite.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

Prerequisite::Prerequisite(Fields fields)
    : id_(fields.id),
      ref_(fields.ref),
      type_(std::move(fields.type)),
      reason_(std::move(fields.reason)),
      description_(std::move(fields.description)) {
    const SeedText& id = fields.id;
    const SeedText& ref = fields.ref;
    const auto& childElements = fields.childElements;
    const auto& condition = fields.condition;
    INSTALL_ASSERT((id && !ref) || (!id && ref));
    if (id) {
        INSTALL_ASSERT(condition);
    } else {
        INSTALL_ASSERT(!childElements || childElements->empty ());
        INSTALL_ASSERT(!condition);
    }
    // A reference may be built without a child list; consumers walk the list unconditionally.
    childElements_ = childElements ? childElements : std::make_shared<const DUSeedElementList>();
    condition_ = condition;
}

}  // namespace InstallModel
