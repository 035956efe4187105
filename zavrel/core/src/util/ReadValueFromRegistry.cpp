// ReadValueFromRegistry.cpp — reading one text value from the 64-bit registry view.
#include <zavrel/core/util/ReadValueFromRegistry.h>

namespace registry = platform::registry;

// On success only value is written; on failure only errorText is, so the caller's old value
// survives. An empty text counts as a failure too, which spares callers a check of their own.
bool ReadValueFromRegistry(registry::Hive rootKey, const std::wstring& subKey, const std::wstring& valueName,
                           std::wstring& value, std::wstring& errorText) {
    // Both calls name the 64-bit view, so a 32-bit process is not redirected to the 32-bit branch
    // of the registry.
    if (registry::openKey(rootKey, subKey, registry::View::Registry64) != platform::kErrorSuccess) {
        errorText = L"ReadValueFromRegistry:: failed to open registry key.";
        return false;
    }
    registry::Value data;
    if (registry::readValue(rootKey, subKey, valueName, data, registry::View::Registry64) != platform::kErrorSuccess) {
        errorText = L"ReadValueFromRegistry:: failed to query registry value to get value length.";
        return false;
    }
    std::wstring text;
    switch (data.type) {
        case registry::ValueType::String:
        case registry::ValueType::ExpandString: text = data.text; break;
        // Only the first text of a multi-string is handed out; an empty list ends in the
        // empty-value error below.
        case registry::ValueType::MultiString: text = data.texts.empty() ? std::wstring() : data.texts.front(); break;
        default:
            // Numbers and bytes are no text; reading them as text would hand out garbage.
            errorText = L"ReadValueFromRegistry:: failed to query registry value to get value.";
            return false;
    }
    if (text.empty()) {
        errorText = L"ReadValueFromRegistry:: succeeded in retrieving value, but its value is empty.";
        return false;
    }
    value = std::move(text);
    return true;
}
