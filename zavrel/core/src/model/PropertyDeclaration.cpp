// PropertyDeclaration.cpp — the declaration of a property in a seed.
#include "model/impl/PropertyDeclaration.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

PropertyDeclaration::PropertyDeclaration(Fields fields)
    : id_(fields.id),
      hidden_(std::move(fields.hidden)),
      isMutable_(std::move(fields.isMutable)),
      local_(std::move(fields.local)),
      description_(std::move(fields.description)),
      defaultValue_(std::move(fields.defaultValue)) {
    const SeedText& id = fields.id;
    INSTALL_ASSERT(id);
}

}  // namespace InstallModel
