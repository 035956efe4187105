// UITextLookup.h — how the language and prerequisite pages ask for a UI text without a
// page: a lookup function (the page's text lookup, which wraps the key in number signs) and
// the rule that tells a translation from an id the UI texts do not know.
#pragma once

#include <functional>
#include <string>

/// The page text lookup of a key: the key wrapped in "#" and formatted through the context,
/// with backslash-n turned into a line break. An id without translation comes back as it
/// went in ("#key#"), because the context's formatting leaves unknown ids unchanged.
using UITextLookup = std::function<std::wstring(const std::wstring& key)>;

/// The translation of `key`, or `fallback` when the key is empty, the lookup is empty, or the
/// lookup gave the key back unchanged (an id the UI texts do not hold). An empty key is not
/// looked up at all: "##" would format as a lone "#".
std::wstring TranslationOr(const UITextLookup& lookUp, const std::wstring& key, const std::wstring& fallback);
