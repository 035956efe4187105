// IPropertyAttributes.h — what a property declaration says about a property (hidden,
// mutable, description, default value) and the factory that makes such a record.
#pragma once

#include <memory>
#include <string>

class IPropertyAttributes {
public:
    /// A copy of the property id.
    virtual std::wstring GetId() const = 0;
    /// True when the value must not be shown in logs or response files.
    virtual bool IsHidden() const = 0;
    /// False when the value must stay as an earlier run cached it.
    virtual bool IsMutable() const = 0;
    /// The declaration's description; null when it has none.
    virtual std::shared_ptr<const std::wstring> GetDescription() const = 0;
    /// The declaration's default value; null when it has none.
    virtual std::shared_ptr<const std::wstring> GetDefaultValue() const = 0;
    virtual ~IPropertyAttributes() = default;
};

/// A new attribute record holding the five fields as given (description and default value
/// may be null).
std::shared_ptr<IPropertyAttributes> CreatePropertyAttributes(const std::wstring& id, bool hidden, bool isMutable,
                                                              std::shared_ptr<const std::wstring> description,
                                                              std::shared_ptr<const std::wstring> defaultValue);
