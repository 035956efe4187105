// ExecutionStack.cpp — frames of the elements a sequence has entered and the chain of their banks.
#include <zavrel/core/sequence/ExecutionStack.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/shared/InstallException.h>

namespace {

// A null id list counts as holding no ids. The bank itself is dereferenced unchecked, so a frame's
// bank must not be null once another frame is pushed onto it or it is uncovered again.
bool holdsIds(const std::shared_ptr<IPropertyBank>& bank) {
    const auto ids = bank->getPropertyIds();
    return ids && !ids->empty();
}

// Lets a read-only provider stand first in a chain of banks; CreateChainedPropertyBank never
// writes any but the last bank.
class ReadOnlyBank final : public IPropertyBank {
public:
    explicit ReadOnlyBank(std::shared_ptr<IPropertyProvider> provider) : provider_(std::move(provider)) {}
    std::shared_ptr<Property> getProperty(const std::wstring& id) override { return provider_->getProperty(id); }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return provider_->getPropertyIds(); }
    std::wstring getValue(const std::wstring& id) override { return provider_->getValue(id); }
    void setProperty(const std::shared_ptr<Property>&) override { INSTALL_ASSERT(!"read-only bank written"); }
    void setValue(const std::wstring&, const std::wstring&) override { INSTALL_ASSERT(!"read-only bank written"); }

private:
    std::shared_ptr<IPropertyProvider> provider_;
};

}  // namespace

void ExecutionStack::Push(std::shared_ptr<const SeedElementCoordinates> coordinates, std::shared_ptr<IPropertyBank> bank) {
    if (!stack_.empty()) {
        // Only a frame being covered can join the list, and only if its bank has ids. Pushing A
        // (with ids), B (without) and C leaves just A listed, so empty banks do not lengthen the
        // chain.
        if (holdsIds(stack_.back()->propertyBank)) nonEmptyStackBottom_.push_back(stack_.back());
    } else {
        const auto& nonEmptyStackBottom = nonEmptyStackBottom_;  // named as the fatal line shows it
        INSTALL_ASSERT(nonEmptyStackBottom.empty());
    }
    stack_.push_back(std::make_shared<ExecutionElement>(ExecutionElement{std::move(coordinates), std::move(bank)}));
}

std::shared_ptr<ExecutionElement> ExecutionStack::Pop() {
    INSTALL_ASSERT(!stack_.empty());
    auto popped = stack_.back();
    stack_.pop_back();
    if (!stack_.empty()) {
        // The frame that becomes the top again leaves the list, because GetChainedPropertyBank
        // adds the top frame itself and would otherwise chain it twice. The ids are asked for
        // anew, so this matches Push only while a covered bank does not change between empty and
        // non-empty.
        if (holdsIds(stack_.back()->propertyBank) && !nonEmptyStackBottom_.empty()) nonEmptyStackBottom_.pop_back();
    } else {
        const auto& nonEmptyStackBottom = nonEmptyStackBottom_;  // named as the fatal line shows it
        INSTALL_ASSERT(nonEmptyStackBottom.empty());
    }
    return popped;
}

std::shared_ptr<ExecutionElement> ExecutionStack::Top() const {
    INSTALL_ASSERT(!stack_.empty());
    return stack_.back();
}

std::shared_ptr<IPropertyBank> ExecutionStack::GetChainedPropertyBank(const std::shared_ptr<IPropertyProvider>& extra) const {
    std::vector<std::shared_ptr<IPropertyBank>> banks;
    if (extra) {
        // An `extra` that is already a bank is chained as it is; any other provider is wrapped.
        auto asBank = std::dynamic_pointer_cast<IPropertyBank>(extra);
        banks.push_back(asBank ? asBank : std::make_shared<ReadOnlyBank>(extra));
    }
    for (const auto& frame : nonEmptyStackBottom_) banks.push_back(frame->propertyBank);
    // The top frame goes last even when its bank is empty, because the last bank is the one that
    // receives writes.
    if (!stack_.empty()) banks.push_back(stack_.back()->propertyBank);
    return CreateChainedPropertyBank(banks);
}
