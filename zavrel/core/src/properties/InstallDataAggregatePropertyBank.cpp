// InstallDataAggregatePropertyBank.cpp — base chain, cache and defaults behind one bank.
#include <zavrel/core/properties/InstallDataAggregatePropertyBank.h>

#include <zavrel/core/properties/IPropertyAttributeProvider.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/IPropertyAttributes.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>

#include <set>

// Answers reads from three sources and sends writes to one. The base chain normally wins, then the
// cache, then the defaults; a cached value beats the base only for a property whose attributes say
// it is not mutable. The base chain is mandatory, while the other sources and the attribute
// provider may be null and are then skipped.
InstallDataAggregatePropertyBank::InstallDataAggregatePropertyBank(
    std::shared_ptr<IPropertyProvider> cachedBank, std::shared_ptr<IPropertyProvider> defaultBank,
    std::shared_ptr<IPropertyAttributeProvider> attributeProvider, std::shared_ptr<IPropertyBank> baseChain)
    : cachedBank_(std::move(cachedBank)),
      defaultBank_(std::move(defaultBank)),
      attributeProvider_(std::move(attributeProvider)),
      baseChain_(std::move(baseChain)) {
    INSTALL_ASSERT(baseChain_);
}

std::shared_ptr<Property> InstallDataAggregatePropertyBank::getProperty(const std::wstring& id) {
    auto base = baseChain_->getProperty(id);
    auto cached = cachedBank_ ? cachedBank_->getProperty(id) : nullptr;
    if (!cached) {
        if (base) return base;
        return defaultBank_ ? defaultBank_->getProperty(id) : nullptr;
    }
    if (!base) return cached;
    const auto attributes = attributeProvider_ ? attributeProvider_->GetPropertyAttributes(id) : nullptr;
    // With base "8080" and cached "80", an immutable property reads "80" and a mutable one "8080".
    // Missing attributes count as mutable.
    return attributes && !attributes->IsMutable() ? cached : base;
}

std::wstring InstallDataAggregatePropertyBank::getValue(const std::wstring& id) {
    const auto property = getProperty(id);
    // A missing property and one with an empty value look the same here; getProperty tells them
    // apart.
    return property ? property->GetValue() : std::wstring();
}

std::shared_ptr<std::vector<std::wstring>> InstallDataAggregatePropertyBank::getPropertyIds() {
    std::set<std::wstring> ids;
    // The cast gives the braced list a single element type, without which it would not compile.
    for (IPropertyProvider* provider : {static_cast<IPropertyProvider*>(baseChain_.get()), cachedBank_.get(),
                                              defaultBank_.get()}) {
        if (!provider) continue;
        const auto providerIds = provider->getPropertyIds();  // keeps the list alive for the loop
        // "Port" in one source and "port" in another become one entry.
        for (const auto& id : *providerIds) ids.insert(StringUtil::ToLowerAscii(id));
    }
    return std::make_shared<std::vector<std::wstring>>(ids.begin(), ids.end());
}

void InstallDataAggregatePropertyBank::setProperty(const std::shared_ptr<Property>& property) {
    // Only the base chain changes, so a cached immutable value still wins the next read.
    baseChain_->setProperty(property);
}

void InstallDataAggregatePropertyBank::setValue(const std::wstring& id, const std::wstring& value) {
    baseChain_->setValue(id, value);
}
