// ShellLinks.h — shell shortcut files: links to files and programs (".lnk") and internet
// shortcuts (".url"), written and read as text.
//
// An internet shortcut is the INI text Windows writes itself:
//   [InternetShortcut]
//   URL=https://example.com/
//   WorkingDirectory=, IconFile=, IconIndex=, ShowCommand=   (each only when set)
// A link is a record of the same shape, ours (the binary form is not emulated):
//   [ShellLink]
//   Target=C:\Program Files\App\app.exe
//   Arguments=, Description=, IconFile=, IconIndex=, ShowCommand=, WorkingDirectory=
//                                                              (each only when set)
//   Flags=<decimal link data flags>                            (only when not 0)
// Files are UTF-8 without a byte-order mark, lines ending with CR LF. No field may hold a
// line break or a NUL: such a link is refused, so a text can never add a field of its own.
//
// Error contract: every call returns a Windows error number (kErrorSuccess on success); the
// record read is defined only on success. The folder of a written file must exist.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The link data flag that makes a link run as another user.
inline constexpr std::uint32_t kLinkRunAsUser = 0x2000;

/// What a shortcut holds. For an internet shortcut `target` is the address; `arguments`,
/// `description` and `flags` are not kept.
struct ShellLink {
    std::wstring target;
    std::wstring arguments;
    std::wstring description;
    std::wstring iconFile;
    int iconIndex = 0;
    std::optional<int> showCommand;
    std::wstring workingDirectory;
    std::uint32_t flags = 0;

    bool operator==(const ShellLink&) const = default;
};

/// Writes a link file at the Windows path `path`, replacing one that is there.
[[nodiscard]] PLATFORM_API std::uint32_t writeShellLink(std::wstring_view path, const ShellLink& link);
/// Reads a link file; kErrorInvalidData when it holds no "[ShellLink]" record with a target.
[[nodiscard]] PLATFORM_API std::uint32_t readShellLink(std::wstring_view path, ShellLink& link);

/// Writes an internet shortcut at `path`, replacing one that is there.
[[nodiscard]] PLATFORM_API std::uint32_t writeInternetShortcut(std::wstring_view path, const ShellLink& link);
/// Reads an internet shortcut; kErrorInvalidData when it has no "[InternetShortcut]" URL.
[[nodiscard]] PLATFORM_API std::uint32_t readInternetShortcut(std::wstring_view path, ShellLink& link);

/// The address with "http://" in front when it names no protocol ("scheme:" at its start), as
/// the internet shortcut object guesses one.
PLATFORM_API std::wstring withDefaultProtocol(std::wstring_view address);

}  // namespace platform
