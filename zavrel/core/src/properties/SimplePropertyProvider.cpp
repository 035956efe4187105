// SimplePropertyProvider.cpp — fixed tables of computed values, and the empty provider.
#include <zavrel/core/properties/SimplePropertyProvider.h>

#include <zavrel/core/properties/Property.h>
#include <zavrel/core/util/StringUtil.h>

#include <mutex>

// Serves property values from a fixed map, and offers a shared provider that holds no properties.
// Lookups lower the ASCII letters of the requested id but the constructor stores its map as given,
// so keys must already be lower case; the factory function sees to that before it constructs the
// provider.
SimplePropertyProvider::SimplePropertyProvider(std::map<std::wstring, std::wstring> values)
    : values_(std::move(values)) {}

std::shared_ptr<Property> SimplePropertyProvider::getProperty(const std::wstring& id) {
    const auto it = values_.find(StringUtil::ToLowerAscii(id));
    if (it == values_.end()) return nullptr;
    // The property carries the lower-case key, not the spelling the caller asked with.
    return std::make_shared<Property>(it->first, it->second);
}

std::wstring SimplePropertyProvider::getValue(const std::wstring& id) {
    const auto it = values_.find(StringUtil::ToLowerAscii(id));
    return it == values_.end() ? std::wstring() : it->second;
}

std::shared_ptr<std::vector<std::wstring>> SimplePropertyProvider::getPropertyIds() {
    auto ids = std::make_shared<std::vector<std::wstring>>();
    ids->reserve(values_.size());
    for (const auto& entry : values_) ids->push_back(entry.first);
    return ids;
}

std::shared_ptr<IPropertyProvider> CreateSimplePropertyProvider(const std::map<std::wstring, std::wstring>& values) {
    std::map<std::wstring, std::wstring> keyed;
    for (const auto& [id, value] : values) keyed[StringUtil::ToLowerAscii(id)] = value;  // later ids win
    // Ids that differ only in ASCII case collapse into one. The source map is sorted and capitals
    // sort first, so of L"Id" and L"id" the value of L"id" stays.
    return std::make_shared<SimplePropertyProvider>(std::move(keyed));
}

std::shared_ptr<EmptyPropertyProvider> EmptyPropertyProvider::GetInstance() {
    static std::mutex creationMutex;
    static std::shared_ptr<EmptyPropertyProvider> instance;
    // The lock covers both the check and the creation, so concurrent first calls get the same
    // instance.
    std::lock_guard lock(creationMutex);
    if (!instance) instance = std::make_shared<EmptyPropertyProvider>();
    return instance;
}

std::shared_ptr<Property> EmptyPropertyProvider::getProperty(const std::wstring&) { return nullptr; }

std::shared_ptr<std::vector<std::wstring>> EmptyPropertyProvider::getPropertyIds() {
    return std::make_shared<std::vector<std::wstring>>();
}

std::wstring EmptyPropertyProvider::getValue(const std::wstring&) { return {}; }
