// ResultSequences.cpp — bound actions and declared sequences of computed sequence trees.
#include "sequence/ResultSequences.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

namespace {
// Both are checked before the reference's source DU is taken for the base.
std::shared_ptr<const RevisionedID> sourceOf(const std::shared_ptr<IActionDeclaration>& actionDeclarationPtr,
                                             const std::shared_ptr<IActionRef>& actionRefPtr) {
    INSTALL_ASSERT(actionDeclarationPtr.get() != NULL);
    INSTALL_ASSERT(actionRefPtr.get() != NULL);
    return actionRefPtr->getSourceDU();
}
}  // namespace

ResultAction::ResultAction(std::shared_ptr<IActionDeclaration> actionDeclarationPtr,
                           std::shared_ptr<IActionRef> actionRefPtr)
    : DUSeedElement(sourceOf(actionDeclarationPtr, actionRefPtr)),
      actionDeclaration_(std::move(actionDeclarationPtr)),
      actionRef_(std::move(actionRefPtr)) {}

MutableResultSequence::MutableResultSequence(std::shared_ptr<const RevisionedID> sourceDU,
                                             std::shared_ptr<const std::wstring> id)
    : DUSeedElement(std::move(sourceDU)) {
    INSTALL_ASSERT(id.get() != NULL);  // the expression is the fatal line's text
    id_ = std::move(id);
}

std::shared_ptr<DUSeedElementList> MutableResultSequence::GetChildElements() const {
    auto children = std::make_shared<DUSeedElementList>(*before_);
    children->insert(children->end(), own_->begin(), own_->end());
    children->insert(children->end(), after_->begin(), after_->end());
    return children;
}

}  // namespace InstallModel
