// PropertyDeclarationRef.cpp — product-level attributes for a property a DU declares.
#include "seed/PropertyDeclarationRef.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

PropertyDeclarationRef::PropertyDeclarationRef(Fields fields)
    : id_(std::move(fields.id)),
      hidden_(std::move(fields.hidden)),
      isMutable_(std::move(fields.isMutable)),
      description_(std::move(fields.description)),
      defaultValue_(std::move(fields.defaultValue)) {
    INSTALL_ASSERT(id_.get() != NULL);
}

}  // namespace InstallModel
