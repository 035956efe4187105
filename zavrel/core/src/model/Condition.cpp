// Condition.cpp — conditions and their operators.
#include <zavrel/core/model/impl/Condition.h>

#include "ContainerCopy.h"

namespace InstallModel {

Condition::Condition(SeedText property, SeedText value, SeedText caseSensitive, SeedText trim, SeedText isSet,
                     SeedText isTrue, SeedText isFalse, std::shared_ptr<IConditionOperator> conditionOperator)
    : property_(std::move(property)),
      value_(std::move(value)),
      caseSensitive_(std::move(caseSensitive)),
      trim_(std::move(trim)),
      isSet_(std::move(isSet)),
      isTrue_(std::move(isTrue)),
      isFalse_(std::move(isFalse)),
      conditionOperator_(std::move(conditionOperator)) {}

// The and and or operators keep the list they are given and hand out a fresh copy on every
// call, so a caller that edits its copy never changes the tree.

AndConditionOperator::AndConditionOperator(std::shared_ptr<ConditionOperatableList> operands)
    : operands_(std::move(operands)) {}

std::shared_ptr<ConditionOperatableList> AndConditionOperator::getConditionOperatables() const {
    return CopyOrEmpty(operands_);
}

OrConditionOperator::OrConditionOperator(std::shared_ptr<ConditionOperatableList> operands)
    : operands_(std::move(operands)) {}

std::shared_ptr<ConditionOperatableList> OrConditionOperator::getConditionOperatables() const {
    return CopyOrEmpty(operands_);
}

NotConditionOperator::NotConditionOperator(std::shared_ptr<IConditionOperatable> operand)
    : operand_(std::move(operand)) {}

}  // namespace InstallModel
