// RtfText.h — the readable text of raw RTF, as a rich edit shows it without its formatting.
#pragma once

#include <string_view>
#include <string>

namespace platform::ui::wx {

/// The text of an RTF document: paragraphs and line breaks become line ends, tabs stay, "\'hh"
/// escapes are Windows-1252 characters, "\uN" Unicode characters (their fallback skipped), and
/// the font, colour and style tables, pictures and "\*" destinations are left out. Text that is
/// not RTF is given back as it is.
std::wstring rtfToText(std::string_view rtf);

}  // namespace platform::ui::wx
