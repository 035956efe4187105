// PropertyDeclarationRef.cpp — product-level attributes for a property a DU declares.
#include <zavrel/core/seed/IPropertyDeclarationRef.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

PropertyDeclarationRef::PropertyDeclarationRef(SeedText id, SeedText hidden, SeedText isMutable,
                                               SeedText description, SeedText defaultValue)
    : id_(std::move(id)),
      hidden_(std::move(hidden)),
      isMutable_(std::move(isMutable)),
      description_(std::move(description)),
      defaultValue_(std::move(defaultValue)) {
    INSTALL_ASSERT(id_.get() != NULL);
}

}  // namespace InstallModel
