// PageText.h — the text rules every page and the cancel confirmation share.
#pragma once

#include <string>

namespace frollin {

/// Every two-character sequence backslash-n becomes a line break.
std::wstring WithLineBreaks(std::wstring text);
/// Every run of two or more spaces becomes one space (captions come padded from the texts).
std::wstring CollapseSpaceRuns(const std::wstring& text);

}  // namespace frollin
