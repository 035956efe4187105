// PropertyDeclaration.cpp — the declaration of a property in a seed.
#include <zavrel/core/model/impl/PropertyDeclaration.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

PropertyDeclaration::PropertyDeclaration(SeedText id, SeedText hidden, SeedText isMutable, SeedText local,
                                         SeedText description, SeedText defaultValue)
    : id_(id),
      hidden_(std::move(hidden)),
      isMutable_(std::move(isMutable)),
      local_(std::move(local)),
      description_(std::move(description)),
      defaultValue_(std::move(defaultValue)) {
    INSTALL_ASSERT(id);
}

}  // namespace InstallModel
