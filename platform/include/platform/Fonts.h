// Fonts.h — the fonts of the running desktop: the font resources added for the logon session
// (AddFontResourceW, RemoveFontResourceW) and the machine's persistent font list.
//
// Session fonts are rows of the machine database (<root>/machine.sqlite, table session_fonts),
// keyed by the logon session (logonSession()) and the file's path without regard to case; each
// add counts one reference and each removal takes one away, as the desktop counts them. They
// outlive the process that added them, as a font stays until the user logs off. The machine's
// persistent list is plain registry data: one REG_SZ value per font under
// HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts" (kInstalledFontsKey, 64-bit view),
// its name the font's display name and its data the font file's path.
//
// Adding reads the file and refuses what is no font by its first bytes: TrueType (00 01 00 00
// or "true"), OpenType with CFF outlines ("OTTO") and font collections ("ttcf", whose header
// gives the number of fonts it holds).
//
// Error contract: every call returns a Windows error number, its outputs defined only on
// success. kErrorInvalidParameter for an empty path; kErrorFileNotFound / kErrorPathNotFound
// for a missing file, kErrorAccessDenied for one that is no regular file; kErrorInvalidData for
// a file that is no font; kErrorFileNotFound when removing a font the session does not hold;
// registry::kErrorRegistryIoFailed when the database could not be read or written.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fonts {

/// Key of the machine's persistent font list below HKEY_LOCAL_MACHINE (64-bit view).
inline constexpr const wchar_t* kInstalledFontsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

enum class FontKind { TrueType, OpenType, Collection };

/// What font file `path` (a Windows path) holds, and how many fonts (a collection's count,
/// else 1).
[[nodiscard]] PLATFORM_API std::uint32_t readFontKind(std::wstring_view path, FontKind& kind, int& fontCount);

/// Adds the font file to the logon session's fonts; `fontsAdded` receives the number of fonts
/// the file holds (AddFontResourceW's answer).
[[nodiscard]] PLATFORM_API std::uint32_t addFontResource(std::wstring_view path, int& fontsAdded);

/// Takes one reference of the font file away from the logon session's fonts; the font goes
/// when its last reference does.
[[nodiscard]] PLATFORM_API std::uint32_t removeFontResource(std::wstring_view path);

/// The font files the logon session holds, in the order first added.
[[nodiscard]] PLATFORM_API std::uint32_t sessionFonts(std::vector<std::wstring>& paths);

/// The current logon session: the user's name and the host's boot, so fonts added before a
/// restart (or by another user) are not this session's.
PLATFORM_API std::wstring logonSession();

}  // namespace platform::fonts
