// ICondition.h — conditions and the and, or and not operators that combine them.
//
// A condition tree alternates through operators: a condition holds at most one operator, an
// operator holds conditions or further operators. Evaluating the tree is the sequence
// executors' business; these interfaces only hold it.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

/// Anything that can stand inside a condition tree: a condition or an operator.
class IConditionOperatable : public virtual ISeedElement {};

using ConditionOperatableList = std::vector<std::shared_ptr<IConditionOperatable>>;

enum class ConditionOperatorType : std::int32_t { And = 0, Or = 1, Not = 2 };

/// An operator; all three kinds report `SeedElementType::ConditionOperator` and are told
/// apart by `getOperatorType`.
class IConditionOperator : public IConditionOperatable {
public:
    SeedElementType GetType() const final { return SeedElementType::ConditionOperator; }
    virtual ConditionOperatorType getOperatorType() const = 0;
};

class IAndConditionOperator : public IConditionOperator {
public:
    ConditionOperatorType getOperatorType() const final { return ConditionOperatorType::And; }
    /// A new list of the operands in document order, made afresh on every call.
    virtual std::shared_ptr<ConditionOperatableList> getConditionOperatables() const = 0;
};

class IOrConditionOperator : public IConditionOperator {
public:
    ConditionOperatorType getOperatorType() const final { return ConditionOperatorType::Or; }
    /// A new list of the operands in document order, made afresh on every call.
    virtual std::shared_ptr<ConditionOperatableList> getConditionOperatables() const = 0;
};

class INotConditionOperator : public IConditionOperator {
public:
    ConditionOperatorType getOperatorType() const final { return ConditionOperatorType::Not; }
    /// The single operand; null when the seed gave none that could be read.
    virtual std::shared_ptr<IConditionOperatable> getConditionOperatable() const = 0;
};

/// A test on one property, or a tree of operators. Every text is null when absent.
class ICondition : public virtual ISeedElement, public virtual IConditionOperatable {
public:
    SeedElementType GetType() const final { return SeedElementType::Condition; }
    virtual SeedText getProperty() const = 0;
    virtual SeedText getValue() const = 0;
    virtual SeedText getCaseSensitive() const = 0;
    virtual SeedText getTrim() const = 0;
    virtual SeedText getIsSet() const = 0;
    virtual SeedText getIsTrue() const = 0;
    virtual SeedText getIsFalse() const = 0;
    /// The operator written as the condition's child element, or null.
    virtual std::shared_ptr<IConditionOperator> getConditionOperator() const = 0;
};

}  // namespace InstallModel
