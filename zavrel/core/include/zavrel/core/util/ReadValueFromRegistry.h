// ReadValueFromRegistry.h — reading one text value from the 64-bit registry view.
#pragma once

#include <platform/Registry.h>

#include <string>

/// Reads the value `valueName` of `subKey` under `rootKey` in the 64-bit view into `value`.
/// Returns true on success. On failure returns false and sets `errorText` to one of the
/// "ReadValueFromRegistry:: ..." texts (key not opened, size not read, value empty, value not
/// read); it logs nothing itself. Text values (REG_SZ, REG_EXPAND_SZ unexpanded) are read as
/// they are, a REG_MULTI_SZ gives its first text; a value of another type is not text and is
/// reported as not read. An empty text is reported as an empty value.
[[nodiscard]] bool ReadValueFromRegistry(platform::registry::Hive rootKey, const std::wstring& subKey, const std::wstring& valueName,
                           std::wstring& value, std::wstring& errorText);
