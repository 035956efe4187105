// PropertyText.cpp — the property text utilities.
#include <zavrel/core/properties/PropertyText.h>

#include <array>

namespace StringUtil {
namespace {

// Turns loose property text into usable values: truth words, trimmed strings, tokens, list lookups
// and normalized paths. The two truth tests share one matcher and differ in the word table they
// pass to it, while the path code builds on the tokenizer and the space trimmer. Nothing here
// keeps state between calls.
constexpr std::array<const wchar_t*, 4> kTrueWords{L"true", L"yes", L"on", L"1"};
constexpr std::array<const wchar_t*, 4> kFalseWords{L"false", L"no", L"off", L"0"};

bool IsOneOf(const std::wstring& text, const std::array<const wchar_t*, 4>& words) {
    const std::wstring prepared = PocoWrapper::toLower(PocoWrapper::trim(text));
    for (const wchar_t* word : words) {
        if (prepared == word) return true;
    }
    return false;
}

}  // namespace

std::wstring Trim(const std::wstring& text) {
    // Strips the space character alone; tabs and line breaks at the ends stay.
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    const auto last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

bool IsTrue(const std::wstring& text) { return IsOneOf(text, kTrueWords); }

// Text found in neither table, such as L"maybe", is neither true nor false, so a failed IsTrue
// does not imply IsFalse.
bool IsFalse(const std::wstring& text) { return IsOneOf(text, kFalseWords); }

bool IsTrueText(const std::wstring& text) { return IsTrue(text); }

std::wstring BoolToString(bool flag) { return flag ? L"true" : L"false"; }

void Tokenize(const std::wstring& text, std::vector<std::wstring>& tokens, const std::wstring& separators) {
    // Tokens are appended, so whatever the caller's vector already holds stays. Runs of separators
    // give no empty tokens: L"a;;b;" split at L";" adds L"a" and L"b".
    std::size_t start = text.find_first_not_of(separators);
    while (start != std::wstring::npos) {
        const std::size_t end = text.find_first_of(separators, start);
        tokens.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = text.find_first_not_of(separators, end);
    }
}

bool ListContains(const std::wstring& item, const std::wstring& list) {
    if (item.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = list.find(L';', start);
        const std::wstring entry =
            PocoWrapper::trim(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        // Spaces around a list entry are ignored but the item is compared as given: L"b" is found
        // in L"a; B", while L" b" is not.
        if (PocoWrapper::icompare(item, entry) == 0) return true;
        if (end == std::wstring::npos) return false;
        start = end + 1;
    }
}

std::wstring ToLowerAscii(const std::wstring& text) {
    std::wstring result = text;
    for (auto& c : result) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + (L'a' - L'A'));
    }
    return result;
}

std::wstring ToWString(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

std::wstring GetInfix(const std::wstring& text, const std::wstring& prefix, const std::wstring& suffix) {
    // Also keeps the unsigned subtractions below from wrapping around, and keeps prefix and suffix
    // from overlapping.
    if (text.size() < prefix.size() + suffix.size()) return {};
    if (text.compare(0, prefix.size(), prefix) != 0) return {};
    // The first occurrence of the suffix must be the one that ends the text, so a suffix that
    // also stands earlier in the text gives no infix.
    const std::size_t suffixStart = text.size() - suffix.size();
    // With prefix L"${" and suffix L"}", L"${id}" gives L"id", while L"${a}b}" gives nothing
    // because its first L"}" is at 3, not at 5.
    if (!suffix.empty() && text.find(suffix) != suffixStart) return {};
    return text.substr(prefix.size(), suffixStart - prefix.size());
}

}  // namespace StringUtil

namespace PathUtil {

std::wstring NormalizeSlashes(const std::wstring& path) {
    std::wstring slashed = path;
    for (auto& c : slashed) {
        if (c == L'\\') c = L'/';
    }
    std::vector<std::wstring> segments;
    StringUtil::Tokenize(slashed, segments, L"/");
    // Without a segment the text is empty or slashes alone and is returned as it is; past this
    // point find_first_not_of must find a character.
    if (segments.empty()) return slashed;

    const std::size_t leadingSlashes = slashed.find_first_not_of(L'/');
    // Leading slashes are kept in number, so a share keeps both of its own; repeated inner slashes
    // shrink to one and trailing ones go: L"\\\\srv\\\\a\\" becomes L"//srv/a".
    std::wstring result(leadingSlashes, L'/');
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) result += L'/';
        result += StringUtil::Trim(segments[i]);
    }
    return result;
}

}  // namespace PathUtil
