// Condition.cpp — the not operator of condition trees.
#include "model/impl/Condition.h"

namespace InstallModel {

NotConditionOperator::NotConditionOperator(std::shared_ptr<IConditionOperatable> operand)
    : operand_(std::move(operand)) {}

}  // namespace InstallModel
