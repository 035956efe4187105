// PropertyElement.cpp — a seed's assignment of a value to a property.
#include "model/impl/PropertyElement.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

PropertyElement::PropertyElement(std::shared_ptr<const RevisionedID> sourceDU, SeedText id, SeedText value)
    : DUSeedElement(std::move(sourceDU)), id_(id), value_(std::move(value)) {
    INSTALL_ASSERT(id.get() != NULL);
    INSTALL_ASSERT(value_.get() != NULL);
}

}  // namespace InstallModel
