// LocaleInfo.h — texts of a Windows locale id, as GetLocaleInfoW gives them.
//
// A fixed table of the locales the installer's language packs use. The user and system
// default ids (0x400, 0x800, 0) stand for the system UI language (Locale.h), falling back to
// English (United States) when the table has no locale of that language. Information types:
// 0x1 the locale id as four hexadecimal digits ("0409"), 0x59 the ISO 639 language name,
// 0x5A the ISO 3166 country name, 0x1001 the English language name, 0x1002 the English
// country name.
//
// Error contract: an id or type outside the table gives an empty optional.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

[[nodiscard]] PLATFORM_API std::optional<std::wstring> localeInfo(std::uint32_t localeId, std::uint32_t infoType);

}  // namespace platform
