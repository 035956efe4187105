// ConfigurationRecords.h — what the web server configuration actions created or replaced, kept
// in the registry below the installer key, so that a removal takes away only what the product
// put there and puts back what it replaced.
//
// A record set is one key below "SOFTWARE\Quenex Vormil\Suite Yarvel 4.0\Installer" in HKLM,
// one text value per record. A record is written by the first install that touches its item
// and stays through repairs and reinstalls until the item is removed, so a later install never
// mistakes the product's own item for somebody else's.
#pragma once

#include <optional>
#include <string>

namespace uncategorized {

class ConfigurationRecords {
public:
    /// The record set of that name ("WebApplications", "MetabaseValues").
    explicit ConfigurationRecords(const std::wstring& setName);

    /// The record's text; nothing when there is none. A registry failure other than a missing
    /// key or value throws std::runtime_error (the action fails).
    std::optional<std::wstring> Find(const std::wstring& name) const;
    /// Writes the record; false when the registry refused.
    [[nodiscard]] bool Record(const std::wstring& name, const std::wstring& text) const;
    /// Removes the record; true also when there was none.
    [[nodiscard]] bool Forget(const std::wstring& name) const;

private:
    std::wstring key_;
};

}  // namespace uncategorized
