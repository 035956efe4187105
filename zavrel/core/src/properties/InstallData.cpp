// InstallData.cpp — the compositions of the run's property banks.
#include <zavrel/core/properties/InstallData.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/InstallDataAggregatePropertyBank.h>

#include <algorithm>

// Holds the state of an install run and assembles property banks from it on request. The base bank
// exists from construction; an overlay is chained on only when one is set. The getters combine the
// members as they stand at the call, so a bank obtained earlier does not pick up an overlay set
// later. Failed actions are collected separately.
InstallData::InstallData(std::wstring engineFolder, std::wstring bootstrapperFolder,
                         std::shared_ptr<IMessageDialogProvider> messageDialogProvider)
    : engineFolder_(std::move(engineFolder)),
      bootstrapperFolder_(std::move(bootstrapperFolder)),
      messageDialogProvider_(std::move(messageDialogProvider)),
      baseBank_(std::make_shared<BasicPropertyBank>()) {}

void InstallData::NoteFailedAction(std::wstring description, std::wstring element) {
    // The record takes the element first, the reverse of this method's parameter order.
    FailedAction action{std::move(element), std::move(description)};
    if (std::find(failedActions_.begin(), failedActions_.end(), action) == failedActions_.end())
        failedActions_.push_back(std::move(action));
    // The keeper gets the whole list at each call, even when the action was already recorded.
    if (failedActionKeeper_) failedActionKeeper_(failedActions_);
}

std::vector<std::wstring> InstallData::GetFailedActions() const {
    std::vector<std::wstring> descriptions;
    descriptions.reserve(failedActions_.size());
    for (const auto& action : failedActions_) descriptions.push_back(action.description);
    return descriptions;
}

std::shared_ptr<IPropertyBank> InstallData::GetBasePropBank() const {
    // Without an overlay the caller gets the base bank itself, not a wrapper.
    if (!overlayBank_) return baseBank_;
    return ChainedPropertyBank::Create(baseBank_, overlayBank_);
}

std::shared_ptr<IPropertyBank> InstallData::GetBasePropBankWithSpecials() const {
    std::shared_ptr<IPropertyBank> chain = ChainedPropertyBank::Create(specialBank_, baseBank_);
    // The nesting is ((special, base), overlay), which keeps base ahead of overlay as in
    // GetBasePropBank.
    if (overlayBank_) chain = ChainedPropertyBank::Create(chain, overlayBank_);
    return chain;
}

// Cache, defaults and attribute provider may be null, but baseChain may not.
std::shared_ptr<IPropertyBank> InstallData::aggregateOver(std::shared_ptr<IPropertyBank> baseChain) const {
    return std::make_shared<InstallDataAggregatePropertyBank>(cachedBank_, defaultBank_, attributeProvider_,
                                                              std::move(baseChain));
}

std::shared_ptr<IPropertyBank> InstallData::GetPropBank() const { return aggregateOver(GetBasePropBank()); }

std::shared_ptr<IPropertyBank> InstallData::GetPropBankWithSpecials() const {
    return aggregateOver(GetBasePropBankWithSpecials());
}
