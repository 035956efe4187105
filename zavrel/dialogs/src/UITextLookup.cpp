// UITextLookup.cpp — the translation-or-fallback rule of the pages that show codes and ids.
#include "UITextLookup.h"

namespace {

// The form the page lookup gives an untranslated key: "#key#", backslash-n as a line break.
std::wstring UntranslatedForm(const std::wstring& key) {
    std::wstring form = L"#" + key + L"#";
    for (std::size_t at = form.find(L"\\n"); at != std::wstring::npos; at = form.find(L"\\n", at + 1)) {
        form.replace(at, 2, L"\n");
    }
    return form;
}

}  // namespace

std::wstring TranslationOr(const UITextLookup& lookUp, const std::wstring& key, const std::wstring& fallback) {
    if (key.empty()) return fallback;
    std::wstring text = lookUp(key);
    if (text.empty() || text == UntranslatedForm(key)) return fallback;
    return text;
}
