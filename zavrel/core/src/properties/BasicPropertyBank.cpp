// BasicPropertyBank.cpp — the plain in-memory property bank.
#include <zavrel/core/properties/BasicPropertyBank.h>

#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

namespace {

bool isQualified(const std::wstring& id) {
    const auto type = PropertyId::GetIdType(id);
    return type == PropertyIdType::Scoped || type == PropertyIdType::Special;
}

// A DU scope must be a reference id; an object model right before the '$' means a resolved
// id slipped in.
bool hasResolvedIdQualifier(const std::wstring& key) {
    return key.find(L"-32$") != std::wstring::npos || key.find(L"-64$") != std::wstring::npos ||
           key.find(L"-nu$") != std::wstring::npos;
}

}  // namespace

BasicPropertyBank::PropertyMap& BasicPropertyBank::mapFor(const std::wstring& id) {
    return isQualified(id) ? qualifiedProperties_ : plainProperties_;
}

const std::shared_ptr<Property>* BasicPropertyBank::find(const std::wstring& id, const std::wstring& lowerId) const {
    const PropertyMap& map = isQualified(id) ? qualifiedProperties_ : plainProperties_;
    const auto it = map.find(lowerId);
    return it == map.end() ? nullptr : &it->second;
}

std::shared_ptr<Property> BasicPropertyBank::getProperty(const std::wstring& id) {
    INSTALL_ASSERT(!id.empty());
    const PropertyMap& map = mapFor(id);
    const auto it = map.find(PocoWrapper::toLower(id));
    if (it == map.end()) return nullptr;
    return std::make_shared<Property>(it->second);
}

std::wstring BasicPropertyBank::getValue(const std::wstring& id) {
    INSTALL_ASSERT(!id.empty());
    const auto* found = find(id, PocoWrapper::toLower(id));
    return found == nullptr ? std::wstring() : (*found)->GetValue();
}

std::shared_ptr<std::vector<std::wstring>> BasicPropertyBank::getPropertyIds() {
    auto ids = std::make_shared<std::vector<std::wstring>>();
    ids->reserve(plainProperties_.size() + qualifiedProperties_.size());
    for (const auto& entry : plainProperties_) ids->push_back(entry.first);
    for (const auto& entry : qualifiedProperties_) ids->push_back(entry.first);
    return ids;
}

void BasicPropertyBank::reportUnusualId(const std::wstring& id, bool fromSetProperty) const {
    if (PropertyId::GetIdType(id) == PropertyIdType::Special) {
        const std::string line = "PBank(" + PointerToText(this) + ")::setValue(): special property " +
                                 PocoWrapper::toNarrow(id) + " found";
        if (fromSetProperty) InstallLog::Warn(line); else InstallLog::Info(line);
    }
    if (isQualified(id) && hasResolvedIdQualifier(PocoWrapper::toLower(id))) {
        InstallLog::Error(L"Qualified id detected with resolved id qualifier (should be ref id).  Id: " + id);
    }
}

void BasicPropertyBank::setProperty(const std::shared_ptr<Property>& prop) {
    INSTALL_ASSERT(prop);
    const std::wstring id = prop->GetId();
    INSTALL_ASSERT(!id.empty());
    reportUnusualId(id, true);
    mapFor(id)[PocoWrapper::toLower(id)] = std::make_shared<Property>(prop);
}

void BasicPropertyBank::setValue(const std::wstring& id, const std::wstring& value) {
    INSTALL_ASSERT(!id.empty());
    reportUnusualId(id, false);
    PropertyMap& map = mapFor(id);
    const std::wstring key = PocoWrapper::toLower(id);
    if (const auto it = map.find(key); it != map.end()) {
        it->second->SetValue(value);
    } else {
        map.emplace(key, std::make_shared<Property>(id, value));
    }
}

void BasicPropertyBank::Clear() {
    plainProperties_.clear();
    qualifiedProperties_.clear();
}
