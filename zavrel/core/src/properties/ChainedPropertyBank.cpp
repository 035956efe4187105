// ChainedPropertyBank.cpp — property layers read top-down, written at the top.
#include <zavrel/core/properties/ChainedPropertyBank.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <optional>
#include <set>
#include <typeinfo>

// Stacks property providers into one bank: a read asks the layers from the last to the first and
// takes the first hit, while a write goes to the last bank alone. That bank is also pushed as the
// top layer, so written values are found first. basicLayers_ runs parallel to providers_ and marks
// the plain in-memory banks, which share one lookup key per read; the other layers are asked
// through getProperty. The two lists must keep the same length and order.
ChainedPropertyBank::ChainedPropertyBank(std::vector<std::shared_ptr<IPropertyProvider>> providers,
                                         std::shared_ptr<IPropertyBank> lastBank)
    : providers_(std::move(providers)), lastBank_(std::move(lastBank)) {
    // The member is used because the parameter of the same role has already been moved from.
    providers_.push_back(lastBank_);
    basicLayers_.reserve(providers_.size());
    for (const auto& provider : providers_) {
        IPropertyProvider* layer = provider.get();
        // An exact type match, not a dynamic_cast: a derived class could override getProperty, and
        // the direct find would bypass it. The raw pointers stay valid because providers_ holds
        // the owners.
        basicLayers_.push_back(layer != nullptr && typeid(*layer) == typeid(BasicPropertyBank)
                                   ? static_cast<BasicPropertyBank*>(layer)
                                   : nullptr);
    }
}

std::shared_ptr<ChainedPropertyBank> ChainedPropertyBank::Create(
    const std::vector<std::shared_ptr<IPropertyProvider>>& providers, const std::shared_ptr<IPropertyBank>& lastPropertyBank) {
    for (const auto& ithPropertyProvider : providers) {
        // Reads call every layer without a null check, so null is stopped here.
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
    std::wstring lowered;
    std::optional<BasicPropertyBank::LookupKey> key;  // made once, at the first plain layer
    // The index is tested before it is lowered, so three layers are visited as 2, 1, 0 and the
    // unsigned value ends the loop without wrapping into an access.
    for (std::size_t i = providers_.size(); i-- > 0;) {
        if (BasicPropertyBank* basic = basicLayers_[i]) {
            // A plain bank answers exactly as its getProperty would: a copy of the stored property.
            INSTALL_ASSERT(!id.empty());
            // lowered is declared outside the loop along with key, because for a non-ASCII id
            // makeKey puts the lower-cased text there and builds the key from it.
            if (!key) key = BasicPropertyBank::makeKey(id, lowered);
            if (const auto* found = basic->find(*key)) return std::make_shared<Property>(*found);
        } else if (auto property = providers_[i]->getProperty(id)) {
            return property;
        }
    }
    return nullptr;
}

std::wstring ChainedPropertyBank::getValue(const std::wstring& id) {
    // The copy getProperty hands out logs its release at Trace; where a target takes Trace
    // the read goes through it so that the log shows the same lines.
    if (InstallLog::Takes(InstallLog::LogLevel::Trace)) {
        const auto property = getProperty(id);
        return property ? property->GetValue() : std::wstring();
    }
    std::wstring lowered;
    std::optional<BasicPropertyBank::LookupKey> key;
    for (std::size_t i = providers_.size(); i-- > 0;) {
        if (BasicPropertyBank* basic = basicLayers_[i]) {
            INSTALL_ASSERT(!id.empty());
            if (!key) key = BasicPropertyBank::makeKey(id, lowered);
            // Reads the stored property directly, without the copy getProperty would make. A hit
            // with an empty value still ends the search, so it hides a value further down.
            if (const auto* found = basic->find(*key)) return (*found)->GetValue();
        } else if (auto property = providers_[i]->getProperty(id)) {
            return property->GetValue();
        }
    }
    // An unknown id and an empty value look the same here; getProperty tells them apart by
    // returning null.
    return std::wstring();
}

std::shared_ptr<std::vector<std::wstring>> ChainedPropertyBank::getPropertyIds() {
    // The set drops ids that several layers share and sorts the whole list, so qualified and
    // unqualified ids are mixed, unlike in BasicPropertyBank, which lists the unqualified ones
    // first.
    std::set<std::wstring> ids;
    for (const auto& provider : providers_) {
        const auto providerIds = provider->getPropertyIds();  // keeps the list alive for the loop
        for (const auto& id : *providerIds) ids.insert(StringUtil::ToLowerAscii(id));
    }
    return std::make_shared<std::vector<std::wstring>>(ids.begin(), ids.end());
}

void ChainedPropertyBank::setProperty(const std::shared_ptr<Property>& property) { lastBank_->setProperty(property); }

void ChainedPropertyBank::setValue(const std::wstring& id, const std::wstring& value) {
    // A property found in a lower plain layer arrives as a copy, so that layer keeps its value:
    // with X = 1 below, setting X to 2 stores 2 in the last bank, which hides the 1 from then on.
    if (auto property = getProperty(id)) {
        property->SetValue(value);
        setProperty(property);
    } else {
        lastBank_->setValue(id, value);
    }
}

std::shared_ptr<IPropertyBank> CreateChainedPropertyBank(const std::vector<std::shared_ptr<IPropertyBank>>& banks) {
    // Without any bank there is nothing to write to, so a fresh plain bank stands in for the
    // chain.
    if (banks.empty()) return std::make_shared<BasicPropertyBank>();
    // The banks are ordered from lowest to highest priority; the last one becomes the bank that
    // takes the writes.
    std::vector<std::shared_ptr<IPropertyProvider>> lower(banks.begin(), banks.end() - 1);
    return std::shared_ptr<ChainedPropertyBank>(new ChainedPropertyBank(std::move(lower), banks.back()));
}
