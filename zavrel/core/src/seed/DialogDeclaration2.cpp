// DialogDeclaration2.cpp — a page declaration of the new UI layer.
#include "seed/DialogDeclaration2.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

// Each list is tested before it is moved from. The empty replacement for null validators is what
// lets getValidators() dereference without a check.
DialogDeclaration2::DialogDeclaration2(Fields fields)
    : DUSeedElement(std::move(fields.sourceDU)),
      id_(std::move(fields.id)),
      sourceName_(std::move(fields.sourceName)),
      sourceType_(std::move(fields.sourceType)),
      entryPoint_(std::move(fields.entryPoint)),
      params_(fields.params ? std::move(fields.params) : std::make_shared<const ParamDataList>()),
      validators_(fields.validators ? std::move(fields.validators) : std::make_shared<const ValidatorRefList>()),
      outputs_(std::move(fields.outputs)) {
    INSTALL_ASSERT(id_.get() != nullptr);
}

std::shared_ptr<ValidatorRefList> DialogDeclaration2::getValidators() const {
    // Each call builds a new list, so a caller may change its result without altering the
    // declaration.
    return std::make_shared<ValidatorRefList>(*validators_);
}

std::shared_ptr<OutputDataList> DialogDeclaration2::getOutputs() const {
    // Null must be tested here, since the constructor keeps it; an empty list comes back as an
    // empty copy, not as null.
    return outputs_ ? std::make_shared<OutputDataList>(*outputs_) : nullptr;
}

}  // namespace InstallModel
