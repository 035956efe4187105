// SystemMessages.h — the system's message texts for Windows error numbers.
//
// A fixed table of the English texts of the error numbers the installer reports (those of
// WindowsErrors.h and the registry's), each ending with the carriage return and line feed that
// system messages end with. Only the neutral language (0), the user and system defaults (0x400,
// 0x800) and English (primary language 9) have texts; any other language finds none, as a
// system without that language pack installed. An HRESULT of the Windows facility (0x8007xxxx)
// reads the message of its low 16 bits, as the system's lookup does.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

/// The message for an error number in a language, or empty when there is none.
[[nodiscard]] PLATFORM_API std::optional<std::wstring> systemMessage(std::uint32_t messageId, std::uint16_t languageId);
/// The English message for an error number, or the empty text when there is none.
[[nodiscard]] PLATFORM_API std::wstring systemMessage(std::uint32_t messageId);

}  // namespace platform
