// PageText.cpp — the text rules every page and the cancel confirmation share.
#include "PageText.h"

namespace frollin {

std::wstring WithLineBreaks(std::wstring text) {
    for (std::size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
        text.replace(at, 2, L"\n");
    return text;
}

std::wstring CollapseSpaceRuns(const std::wstring& text) {
    std::wstring collapsed;
    collapsed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        collapsed += text[i];
        if (text[i] == L' ')
            while (i + 1 < text.size() && text[i + 1] == L' ') ++i;
    }
    return collapsed;
}

}  // namespace frollin
