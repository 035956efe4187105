// Condition.cpp — conditions and their operators.
#include <zavrel/core/model/impl/Condition.h>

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

NotConditionOperator::NotConditionOperator(std::shared_ptr<IConditionOperatable> operand)
    : operand_(std::move(operand)) {}

}  // namespace InstallModel
