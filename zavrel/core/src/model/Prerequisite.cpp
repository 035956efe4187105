// Prerequisite.cpp — a named check with a condition, or a reference to one.
#include <zavrel/core/model/impl/Prerequisite.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

Prerequisite::Prerequisite(SeedText id, SeedText ref, SeedText type, SeedText reason, SeedText description,
                           std::shared_ptr<DUSeedElementList> childElements, std::shared_ptr<ICondition> condition)
    : id_(id), ref_(ref), type_(std::move(type)), reason_(std::move(reason)), description_(std::move(description)) {
    INSTALL_ASSERT((id && !ref) || (!id && ref));
    if (id) {
        INSTALL_ASSERT(condition);
    } else {
        INSTALL_ASSERT(!childElements || childElements->empty ());
        INSTALL_ASSERT(!condition);
    }
    // A reference may be built without a child list; consumers walk the list unconditionally.
    childElements_ = childElements ? std::move(childElements) : std::make_shared<DUSeedElementList>();
    condition_ = std::move(condition);
}

}  // namespace InstallModel
