// ActionRef.cpp — a use of a declared action, and the arguments it passes.
#include "model/impl/ActionRef.h"

#include "ContainerCopy.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

// Both texts must be non-null, though either may be empty as far as these checks go.
ArgData::ArgData(SeedText name, SeedText value) : name_(name), value_(value) {
    INSTALL_ASSERT(name.get() != NULL);
    INSTALL_ASSERT(value.get() != NULL);
}

ActionRef::ActionRef(std::shared_ptr<const RevisionedID> sourceDU, SeedText id, SeedText actionText,
                     std::shared_ptr<const ArgDataList> argDataList,
                     std::shared_ptr<const OutputDataList> outputDataList)
    : DUSeedElement(std::move(sourceDU)),
      id_(id),
      actionText_(std::move(actionText)),
      outputs_(AdoptOrCopy(std::move(outputDataList))) {
    // The checks read the parameters, so id is copied into id_ and argDataList is moved only after
    // its check; moved earlier, it would be null here. A null outputDataList passes and leaves
    // outputs_ null.
    INSTALL_ASSERT(id.get() != NULL);
    INSTALL_ASSERT(argDataList.get() != NULL);
    args_ = AdoptOrCopy(std::move(argDataList));
}

}  // namespace InstallModel
