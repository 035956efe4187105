// StringUtil.cpp — case mapping, trimming, comparison and the StringUtil text functions.
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/StringConversion.h>

#include <Poco/NumberFormatter.h>
#include <Poco/UTF8String.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <cwctype>

namespace PocoWrapper {

// Strips whatever iswspace accepts, tabs and line breaks included, whereas StringUtil::Trim strips
// spaces only. A blank text moves first up to last and gives an empty result.
std::wstring trim(const std::wstring& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::iswspace(static_cast<wint_t>(text[first]))) ++first;
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

int icompare(const std::wstring& a, const std::wstring& b) {
    return Poco::UTF8::icompare(toNarrow(a), toNarrow(b));
}

// A null b is compared as an empty text.
int icompare(const std::wstring& a, const wchar_t* b) {
    return icompare(a, std::wstring(b != nullptr ? b : L""));
}

std::wstring toUpper(const std::wstring& text) { return toWide(Poco::UTF8::toUpper(toNarrow(text))); }

namespace {

// Lower-cases ASCII text in place and returns true, or returns false at the first character
// outside ASCII (the text then holds a partly lower-cased copy the caller discards). For ASCII
// the Unicode mapping is exactly A-Z to a-z.
bool toLowerAsciiOnly(std::wstring& text) {
    for (auto& c : text) {
        // The unsigned cast matters where wchar_t is signed: a negative value would otherwise pass
        // as smaller than 0x80.
        if (static_cast<std::uint32_t>(c) >= 0x80) return false;
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + (L'a' - L'A'));
    }
    return true;
}

}  // namespace

std::wstring toLower(const std::wstring& text) {
    std::wstring lower = text;
    if (toLowerAsciiOnly(lower)) return lower;
    // Starts again from text, because the ASCII pass may have left lower half mapped.
    return toWide(Poco::UTF8::toLower(toNarrow(text)));
}

void toLowerInPlace(std::wstring& text) {
    // The ASCII pass runs on a copy, since the slower mapping below still needs the untouched text
    // if the pass gives up midway.
    std::wstring lower = text;
    if (toLowerAsciiOnly(lower)) {
        text.swap(lower);
        return;
    }
    text = toWide(Poco::UTF8::toLower(toNarrow(text)));
}

}  // namespace PocoWrapper

namespace StringUtil {

namespace {

constexpr std::array<const wchar_t*, 4> kTrueWords{L"true", L"yes", L"on", L"1"};
constexpr std::array<const wchar_t*, 4> kFalseWords{L"false", L"no", L"off", L"0"};

// The text is trimmed and lower-cased before the comparison but the words are not, so the tables
// must hold lower-case words. " Yes " matches yes.
bool IsOneOf(const std::wstring& text, const std::array<const wchar_t*, 4>& words) {
    const std::wstring prepared = PocoWrapper::toLower(PocoWrapper::trim(text));
    for (const wchar_t* word : words) {
        if (prepared == word) return true;
    }
    return false;
}

}  // namespace

// Only spaces are stripped; a tab or line break at either end stays.
std::wstring Trim(const std::wstring& text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    const auto last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

// Not the opposite of IsFalse: an empty text or a word such as maybe is neither true nor false, so
// a caller that must tell them apart has to ask both.
bool IsTrue(const std::wstring& text) { return IsOneOf(text, kTrueWords); }

bool IsFalse(const std::wstring& text) { return IsOneOf(text, kFalseWords); }

bool IsTrueText(const std::wstring& text) { return IsTrue(text); }

std::wstring BoolToString(bool flag) { return flag ? L"true" : L"false"; }

// Appends to tokens without clearing it. Each character of separators splits on its own, and runs
// of them give no empty tokens: ",a,,b" split at "," gives a and b.
void Tokenize(const std::wstring& text, std::vector<std::wstring>& tokens, const std::wstring& separators) {
    std::size_t start = text.find_first_not_of(separators);
    while (start != std::wstring::npos) {
        const std::size_t end = text.find_first_of(separators, start);
        tokens.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = text.find_first_not_of(separators, end);
    }
}

// Compares whole entries, ignoring case and the white space around them: b is found in "A; B" but
// not in "ab;c". The item itself is not trimmed, so " b" is not found there.
bool ListContains(const std::wstring& item, const std::wstring& list) {
    // Without this check an empty item would match the empty entry in "a;;b", or the one that an
    // empty list yields.
    if (item.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = list.find(L';', start);
        const std::wstring entry =
            PocoWrapper::trim(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (PocoWrapper::icompare(item, entry) == 0) return true;
        if (end == std::wstring::npos) return false;
        start = end + 1;
    }
}

// Letters outside A-Z stay as they are, unlike in PocoWrapper::toLower, so the length cannot
// change.
void ToLowerAsciiInPlace(std::wstring& text) {
    for (auto& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + (L'a' - L'A'));
    }
}

std::wstring ToLowerAscii(const std::wstring& text) {
    std::wstring result = text;
    ToLowerAsciiInPlace(result);
    return result;
}

std::wstring ToWString(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// Returns what stands between prefix and suffix, compared with case: "file[abc].txt" with "file["
// and "].txt" gives abc. An empty result can mean either no match or nothing in between.
std::wstring GetInfix(const std::wstring& text, const std::wstring& prefix, const std::wstring& suffix) {
    // Prefix and suffix may not share characters: "aba" with "ab" and "ba" is refused, as 3 is
    // less than 4. This also keeps the subtraction below from wrapping around.
    if (text.size() < prefix.size() + suffix.size()) return {};
    if (text.compare(0, prefix.size(), prefix) != 0) return {};
    // The first occurrence of the suffix must be the one that ends the text, so a suffix that
    // also stands earlier in the text gives no infix.
    const std::size_t suffixStart = text.size() - suffix.size();
    // An empty suffix would be found at position 0 and not at the end, so it skips the check.
    if (!suffix.empty() && text.find(suffix) != suffixStart) return {};
    return text.substr(prefix.size(), suffixStart - prefix.size());
}


std::wstring ToWString(std::int32_t value) { return PocoWrapper::toWide(Poco::NumberFormatter::format(value)); }
std::wstring ToWString(std::uint32_t value) { return PocoWrapper::toWide(Poco::NumberFormatter::format(value)); }
std::wstring ToWString(long value) { return PocoWrapper::toWide(Poco::NumberFormatter::format(value)); }

std::string ToUtf8(const std::wstring& text) { return PocoWrapper::toNarrow(text); }
std::wstring FromUtf8(const std::string& text) { return PocoWrapper::toWide(text); }

std::wstring GetTimestampString() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[1024];
    // The fields run from year to second in fixed widths, so such texts sort by local time.
    std::size_t length = std::strftime(buffer, sizeof buffer, "%Y.%m.%d.%H.%M.%S", &local);
    return FromUtf8(std::string(buffer, length));
}

}  // namespace StringUtil
