// InstallDataAggregatePropertyBank.h — the bank the engine reads and writes: each property
// comes from the base chain, the values cached in the manifest, or the seed defaults,
// chosen by the property's declared mutability.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>

class IPropertyAttributeProvider;

class InstallDataAggregatePropertyBank : public IPropertyBank {
public:
    /// `baseChain` must be present; the others may be null.
    InstallDataAggregatePropertyBank(std::shared_ptr<IPropertyProvider> cachedBank,
                                     std::shared_ptr<IPropertyProvider> defaultBank,
                                     std::shared_ptr<IPropertyAttributeProvider> attributeProvider,
                                     std::shared_ptr<IPropertyBank> baseChain);

    /// The cached value only for a property declared not mutable that the cache holds (or
    /// that only the cache holds); else the base chain's; the default only when neither the
    /// base chain nor the cache knows the property.
    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    /// The ids of the base chain, the cache and the defaults, ASCII-lower-cased, sorted,
    /// without duplicates.
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;
    /// Writes go to the base chain.
    void setProperty(const std::shared_ptr<Property>& property) override;
    void setValue(const std::wstring& id, const std::wstring& value) override;

private:
    std::shared_ptr<IPropertyProvider> cachedBank_;
    std::shared_ptr<IPropertyProvider> defaultBank_;
    std::shared_ptr<IPropertyAttributeProvider> attributeProvider_;
    std::shared_ptr<IPropertyBank> baseChain_;
};
