// SimplePropertyProvider.h — the smallest read-only layers: a fixed table of ids and values,
// and the provider that holds nothing.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>

#include <map>

/// A fixed table keyed by the ASCII-lower-cased id; properties it hands out carry the key
/// as their id.
class SimplePropertyProvider : public IPropertyProvider {
public:
    explicit SimplePropertyProvider(std::map<std::wstring, std::wstring> values);

    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;

private:
    std::map<std::wstring, std::wstring> values_;
};

/// Builds a simple provider; when two ids become the same key, the later one in the input
/// map's order wins.
std::shared_ptr<IPropertyProvider> CreateSimplePropertyProvider(const std::map<std::wstring, std::wstring>& values);

/// The provider that holds nothing; one instance serves the whole process.
class EmptyPropertyProvider : public IPropertyProvider {
public:
    /// The process-wide instance, created once under a process-wide lock on first use.
    static std::shared_ptr<EmptyPropertyProvider> GetInstance();

    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;
};
