// Property.cpp — the property record.
#include <zavrel/core/properties/Property.h>

#include <zavrel/core/properties/PropertyDeclarationLookup.h>

#include <zavrel/core/util/Format.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

// Keeps an id and a value, each in a heap string of its own. The id is never empty, which the
// constructor and SetId assert; the value may be. Setters swap in a new string, and copies share
// nothing with their source.
Property::Property(const std::wstring& id, const std::wstring& value) {
    INSTALL_ASSERT(!id.empty());
    id_ = std::make_shared<std::wstring>(id);
    value_ = std::make_shared<std::wstring>(value);
}

Property::Property(const std::shared_ptr<const Property>& other) {
    INSTALL_ASSERT(other != nullptr);
    id_ = std::make_shared<std::wstring>(*other->id_);
    value_ = std::make_shared<std::wstring>(*other->value_);
}

std::shared_ptr<Property> Property::Clone(const std::shared_ptr<const Property>& other) {
    return std::make_shared<Property>(other);
}

Property::~Property() {
    // Has to run before the resets, since it reads the id.
    if (InstallLog::Takes(InstallLog::LogLevel::Trace)) InstallLog::Trace(L"Destroy property: " + *id_);
    value_.reset();
    id_.reset();
}

std::wstring Property::GetId() const { return *id_; }

std::wstring Property::GetValue() const { return *value_; }

void Property::SetId(const std::wstring& newId) {
    INSTALL_ASSERT(!newId.empty());
    id_ = std::make_shared<std::wstring>(newId);
}

void Property::SetValue(const std::wstring& value) { value_ = std::make_shared<std::wstring>(value); }

void Property::Dump() const {
    if (!InstallLog::Takes(InstallLog::LogLevel::Debug)) return;
    // The value is shortened but not masked, so the caller must rule out secrets first, as
    // DumpPropertyBank does.
    InstallLog::Debug(PocoWrapper::format(L"| Property: %25s = %s", *id_, PropertyUtil::LoggedValue(*value_)));
}
