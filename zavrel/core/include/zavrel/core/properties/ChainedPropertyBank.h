// ChainedPropertyBank.h — stacks property layers into one bank: reads look through every
// layer, the topmost first; every write goes to the one write bank at the top.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>

class BasicPropertyBank;

std::shared_ptr<IPropertyBank> CreateChainedPropertyBank(const std::vector<std::shared_ptr<IPropertyBank>>& banks);

class ChainedPropertyBank : public IPropertyBank {
public:
    /// A chain of the providers (lowest first) with `lastBank` on top. Every provider and
    /// the write bank must be present (assertion).
    static std::shared_ptr<ChainedPropertyBank> Create(
        const std::vector<std::shared_ptr<IPropertyProvider>>& providers,
        const std::shared_ptr<IPropertyBank>& lastBank);
    /// The same with a single provider below the write bank.
    static std::shared_ptr<ChainedPropertyBank> Create(const std::shared_ptr<IPropertyProvider>& provider,
                                                       const std::shared_ptr<IPropertyBank>& lastBank);

    /// The first non-null answer, asking the layers from the top down.
    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    /// The ids of every layer, ASCII-lower-cased, sorted and without duplicates.
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;
    /// Stores the property in the write bank.
    void setProperty(const std::shared_ptr<Property>& property) override;
    /// Updates the copy of the layer that answers for the id and stores it in the write bank
    /// (keeping that layer's spelling of the id); when no layer has it, the write bank's own
    /// setValue. No lower layer is ever written.
    void setValue(const std::wstring& id, const std::wstring& value) override;

private:
    friend std::shared_ptr<IPropertyBank> CreateChainedPropertyBank(const std::vector<std::shared_ptr<IPropertyBank>>&);
    ChainedPropertyBank(std::vector<std::shared_ptr<IPropertyProvider>> providers,
                        std::shared_ptr<IPropertyBank> lastBank);

    std::vector<std::shared_ptr<IPropertyProvider>> providers_;  // lowest first; last is lastBank_
    std::shared_ptr<IPropertyBank> lastBank_;
    // Per layer of providers_: the layer itself when it is a plain BasicPropertyBank (not a
    // class derived from it), read directly with one lookup key per read; else null.
    std::vector<BasicPropertyBank*> basicLayers_;
};

/// For an empty vector a new empty BasicPropertyBank; otherwise a chain of all the banks in
/// their order whose write bank is the last of them. Makes no null checks.
std::shared_ptr<IPropertyBank> CreateChainedPropertyBank(const std::vector<std::shared_ptr<IPropertyBank>>& banks);
