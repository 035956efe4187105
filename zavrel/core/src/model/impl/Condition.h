// Condition.h — the implementations of `ICondition` and of the and, or and not operators.
#pragma once

#include <zavrel/core/model/ICondition.h>

namespace InstallModel {

class Condition final : public ICondition {
public:
    /// The seven attribute texts and the operator child by name, so that no two texts can
    /// change places. Every text and the operator may be null; one left out is null.
    struct Fields {
        SeedText property{};
        SeedText value{};
        SeedText caseSensitive{};
        SeedText trim{};
        SeedText isSet{};
        SeedText isTrue{};
        SeedText isFalse{};
        std::shared_ptr<IConditionOperator> conditionOperator{};
    };

    explicit Condition(Fields fields) : fields_(std::move(fields)) {}

    SeedText getProperty() const override { return fields_.property; }
    SeedText getValue() const override { return fields_.value; }
    SeedText getCaseSensitive() const override { return fields_.caseSensitive; }
    SeedText getTrim() const override { return fields_.trim; }
    SeedText getIsSet() const override { return fields_.isSet; }
    SeedText getIsTrue() const override { return fields_.isTrue; }
    SeedText getIsFalse() const override { return fields_.isFalse; }
    std::shared_ptr<IConditionOperator> getConditionOperator() const override { return fields_.conditionOperator; }

private:
    Fields fields_;
};

/// The and and or operators: they keep the operand list they are given (a null list counts
/// as no operands) and hand out a fresh copy on every call, so a caller that edits its copy
/// never changes the tree.
template <class OperatorInterface>
class ListConditionOperator final : public OperatorInterface {
public:
    explicit ListConditionOperator(std::shared_ptr<ConditionOperatableList> operands)
        : operands_(std::move(operands)) {}
    std::shared_ptr<ConditionOperatableList> getConditionOperatables() const override {
        return operands_ ? std::make_shared<ConditionOperatableList>(*operands_)
                         : std::make_shared<ConditionOperatableList>();
    }

private:
    std::shared_ptr<ConditionOperatableList> operands_;
};

using AndConditionOperator = ListConditionOperator<IAndConditionOperator>;
using OrConditionOperator = ListConditionOperator<IOrConditionOperator>;

class NotConditionOperator final : public INotConditionOperator {
public:
    /// The operand may be null (the reader could not read it).
    explicit NotConditionOperator(std::shared_ptr<IConditionOperatable> operand);
    std::shared_ptr<IConditionOperatable> getConditionOperatable() const override { return operand_; }

private:
    std::shared_ptr<IConditionOperatable> operand_;
};

}  // namespace InstallModel
