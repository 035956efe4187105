// ReadOnlySpecialPropertyBank.h — the shared part of the computed special banks: values come
// from getProperty, writes are refused with an Error line naming the bank's class.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/shared/InstallLog.h>

#include <string>

/// `Interface` is IPropertyBank or an interface derived from it.
template <class Interface = IPropertyBank>
class ReadOnlySpecialPropertyBank : public Interface {
public:
    /// The value of getProperty, or "" when it gives no property.
    std::wstring getValue(const std::wstring& id) override {
        const auto property = this->getProperty(id);
        return property ? property->GetValue() : std::wstring();
    }

    /// Stores nothing; logs the refusal.
    void setProperty(const std::shared_ptr<Property>& property) override {
        refuse(property ? property->GetId() : std::wstring());
    }

    /// Stores nothing; logs the refusal.
    void setValue(const std::wstring& id, const std::wstring&) override { refuse(id); }

protected:
    /// `className` names the bank in the refusal line; it must outlive the bank.
    explicit ReadOnlySpecialPropertyBank(const wchar_t* className) : className_(className) {}

private:
    void refuse(const std::wstring& id) const {
        InstallLog::Error(L"Attempt to set property (id: " + id + L") on a " + className_ + L".");
    }

    const wchar_t* className_;
};
