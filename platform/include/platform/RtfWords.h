// RtfWords.h — the RTF control words that decide what text a rich edit shows: destinations whose
// text is hidden, and words that stand for one character. Every reader of RTF that shows or
// counts a rich edit's text asks here, so the text shown and the characters counted agree.
//
// Words are compared exactly (RTF control words are lower-case and case sensitive) and without
// their parameter. Both look-ups are fast, allocate nothing and never throw: they run for every
// control word of a document.
#pragma once

#include <platform/PlatformExport.h>

#include <optional>
#include <string_view>

namespace platform {

/// True when `word` opens a destination whose text a rich edit does not show (font, colour and
/// style tables, the document's info, headers and footers, footnotes and comments, pictures and
/// objects, field instructions, bookmarks, ...). The text of such a group, nested groups
/// included, is neither shown nor counted.
PLATFORM_API bool isHiddenRtfDestination(std::string_view word) noexcept;

/// The character the control word `word` stands for, as a rich edit's plain text shows it:
/// "par", "line", "row", "nestrow", "sect", "page" and "column" a line end ('\n'), "tab",
/// "cell" and "nestcell" a tab, typographic dashes, quotes, bullet and spaces their Unicode
/// characters, and the direction and zero-width marks theirs. Nothing for any other word.
PLATFORM_API std::optional<wchar_t> rtfCharacterWord(std::string_view word) noexcept;

/// The most fallback characters a "\ucN" may ask to skip after each "\uN"; a larger N is taken
/// as this many (no code page needs more bytes for one character).
inline constexpr int kMaxRtfUnicodeFallback = 16;

}  // namespace platform
