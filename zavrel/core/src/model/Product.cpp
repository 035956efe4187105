// Product.cpp — the completeness check of the product model.
#include "model/Product.h"

#include <zavrel/core/model/ObjectModel.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

// The checks run in a fixed order and each asserts the checked expression itself, so the
// fatal log line names the field that the seed left out.
void Product::checkInvariants() const {
    INSTALL_ASSERT(id != RevisionedID ());
    INSTALL_ASSERT(!type.empty ());
    INSTALL_ASSERT(!revision.empty ());
    INSTALL_ASSERT(ObjectModel::isValidObjectModelString (defaultObjectModel));
    INSTALL_ASSERT(!productShortName.empty ());
    INSTALL_ASSERT(!installiverseId.empty ());
    INSTALL_ASSERT(!schemaVersion.empty ());
    INSTALL_ASSERT(!minimumZavrelVersion.empty ());
    INSTALL_ASSERT(dialogDeclarations);
    INSTALL_ASSERT(dialogDeclarations2);
    INSTALL_ASSERT(validatorDeclarations);
    INSTALL_ASSERT(actionDeclarations);
    INSTALL_ASSERT(propertyDeclarationList);
    INSTALL_ASSERT(propertyDeclarationRefList);
    INSTALL_ASSERT(prerequisites);
    INSTALL_ASSERT(rootProductSequences);
    INSTALL_ASSERT(rootFeature);
}

}  // namespace InstallModel
