// RtfText.h — the readable text of raw RTF, as a rich edit shows it without its formatting.
#pragma once

#include <string_view>
#include <string>

namespace platform::ui::wx {

/// The text of an RTF document: paragraphs, line breaks, rows, sections and pages become line
/// ends ('\n'), tabs and cells tabs, "\'hh" escapes Windows-1252 characters, "\uN" Unicode
/// characters (their fallback skipped), the control words and symbols that stand for a character
/// that character; the tables, pictures and binary data, the other hidden destinations and "\*"
/// destinations are left out (the vocabulary is `platform/RtfWords.h`). One character of the
/// result is one character the licence page's text limit counts; nothing is trimmed. Text that
/// is not RTF is given back as it is.
std::wstring rtfToText(std::string_view rtf);

}  // namespace platform::ui::wx
