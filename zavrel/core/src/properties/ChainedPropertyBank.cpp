// ChainedPropertyBank.cpp — property layers read top-down, written at the top.
#include <zavrel/core/properties/ChainedPropertyBank.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>

#include <set>

ChainedPropertyBank::ChainedPropertyBank(std::vector<std::shared_ptr<IPropertyProvider>> providers,
                                         std::shared_ptr<IPropertyBank> lastBank)
    : providers_(std::move(providers)), lastBank_(std::move(lastBank)) {
    providers_.push_back(lastBank_);
}

std::shared_ptr<ChainedPropertyBank> ChainedPropertyBank::Create(
    const std::vector<std::shared_ptr<IPropertyProvider>>& providers, const std::shared_ptr<IPropertyBank>& lastPropertyBank) {
    for (const auto& ithPropertyProvider : providers) {
        INSTALL_ASSERT(ithPropertyProvider.get() != NULL);
    }
    INSTALL_ASSERT(lastPropertyBank.get() != NULL);
    return std::shared_ptr<ChainedPropertyBank>(new ChainedPropertyBank(providers, lastPropertyBank));
}

std::shared_ptr<ChainedPropertyBank> ChainedPropertyBank::Create(const std::shared_ptr<IPropertyProvider>& provider,
                                                                 const std::shared_ptr<IPropertyBank>& lastBank) {
    return Create(std::vector<std::shared_ptr<IPropertyProvider>>{provider}, lastBank);
}

std::shared_ptr<Property> ChainedPropertyBank::getProperty(const std::wstring& id) {
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
        if (auto property = (*it)->getProperty(id)) return property;
    }
    return nullptr;
}

std::wstring ChainedPropertyBank::getValue(const std::wstring& id) {
    const auto property = getProperty(id);
    return property ? property->GetValue() : std::wstring();
}

std::shared_ptr<std::vector<std::wstring>> ChainedPropertyBank::getPropertyIds() {
    std::set<std::wstring> ids;
    for (const auto& provider : providers_) {
        const auto providerIds = provider->getPropertyIds();  // keeps the list alive for the loop
        for (const auto& id : *providerIds) ids.insert(StringUtil::ToLowerAscii(id));
    }
    return std::make_shared<std::vector<std::wstring>>(ids.begin(), ids.end());
}

void ChainedPropertyBank::setProperty(const std::shared_ptr<Property>& property) { lastBank_->setProperty(property); }

void ChainedPropertyBank::setValue(const std::wstring& id, const std::wstring& value) {
    if (auto property = getProperty(id)) {
        property->SetValue(value);
        setProperty(property);
    } else {
        lastBank_->setValue(id, value);
    }
}

std::shared_ptr<IPropertyBank> CreateChainedPropertyBank(const std::vector<std::shared_ptr<IPropertyBank>>& banks) {
    if (banks.empty()) return std::make_shared<BasicPropertyBank>();
    std::vector<std::shared_ptr<IPropertyProvider>> lower(banks.begin(), banks.end() - 1);
    return std::shared_ptr<ChainedPropertyBank>(new ChainedPropertyBank(std::move(lower), banks.back()));
}
