// DUSeedElement.cpp — the implementation base of DU seed elements.
#include "model/impl/DUSeedElement.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

// The constructor checks of the seed element classes assert on the names given here; the
// asserted expression is the text of the fatal log line, so names stay as they are.

DUSeedElement::DUSeedElement(std::shared_ptr<const RevisionedID> sourceDU) : sourceDU_(sourceDU) {
    INSTALL_ASSERT(sourceDU.get() != NULL);
}

std::shared_ptr<const RevisionedID> DUSeedElement::getSourceDU() const { return sourceDU_; }

}  // namespace InstallModel
