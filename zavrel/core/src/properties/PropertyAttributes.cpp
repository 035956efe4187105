// PropertyAttributes.cpp — the attribute record behind IPropertyAttributes.
#include <zavrel/core/properties/IPropertyAttributes.h>

#include <utility>

namespace {

// Carries the attributes of one property as an immutable record: everything is set at construction
// and only read afterwards. Callers see it through IPropertyAttributes, and the factory below is
// the way to obtain one, because the class is local to this unit.
class PropertyAttributes final : public IPropertyAttributes {
public:
    PropertyAttributes(std::wstring id, bool hidden, bool isMutable, std::shared_ptr<const std::wstring> description,
                       std::shared_ptr<const std::wstring> defaultValue)
        : id_(std::move(id)),
          hidden_(hidden),
          mutable_(isMutable),
          description_(std::move(description)),
          defaultValue_(std::move(defaultValue)) {}

    std::wstring GetId() const override { return id_; }
    bool IsHidden() const override { return hidden_; }
    bool IsMutable() const override { return mutable_; }
    std::shared_ptr<const std::wstring> GetDescription() const override { return description_; }
    // Null means that no default was given, which differs from an empty default;
    // GetDefaultProperties relies on this to skip such properties.
    std::shared_ptr<const std::wstring> GetDefaultValue() const override { return defaultValue_; }

private:
    std::wstring id_;
    bool hidden_;
    bool mutable_;
    std::shared_ptr<const std::wstring> description_;
    std::shared_ptr<const std::wstring> defaultValue_;
};

}  // namespace

// Both texts may be null, and the record shares ownership of them instead of copying.
std::shared_ptr<IPropertyAttributes> CreatePropertyAttributes(const std::wstring& id, bool hidden, bool isMutable,
                                                              std::shared_ptr<const std::wstring> description,
                                                              std::shared_ptr<const std::wstring> defaultValue) {
    return std::make_shared<PropertyAttributes>(id, hidden, isMutable, std::move(description), std::move(defaultValue));
}
