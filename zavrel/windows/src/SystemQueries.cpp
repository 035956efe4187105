// SystemQueries.cpp — version comparisons and the machine queries.
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/SystemQueries.h>

#include <platform/LocaleInfo.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <limits>
#include <string>
#include <vector>

namespace {

// The leading decimal number (optional sign; 0 without digits), saturating at the 64-bit range.
std::int64_t leadingNumber(const std::wstring& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = text[i] - L'0';
        // Tests before multiplying, so the signed value cannot overflow. Once at kMax it stays
        // there, because kMax also fails the test for each later digit.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    // The lower bound is therefore -kMax, which can always be negated without overflow.
    return negative ? -value : value;
}

// Reads at most depth parts and fills up with zeros, so "1.2" at depth 4 gives 1, 2, 0, 0.
// VersionCompare relies on both lists having equal length. The depth must not be negative;
// VersionCompare checks that first.
std::vector<std::int64_t> versionParts(const wchar_t* version, int depth) {
    std::vector<std::int64_t> parts;
    CString list(version);
    CString item;
    while (static_cast<int>(parts.size()) < depth && GetArg(list, item, L"."))
        parts.push_back(leadingNumber(item.str()));
    parts.resize(static_cast<std::size_t>(depth), 0);
    return parts;
}

// Runs of separators count as one and no empty token is produced: "1..2, 3" gives "1", "2", "3".
std::vector<std::wstring> tokens(const std::wstring& text) {
    static const std::wstring separators = L",.;:# ";
    std::vector<std::wstring> out;
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of(separators, i);
        if (i == std::wstring::npos)
            break;
        const std::size_t end = text.find_first_of(separators, i);
        out.push_back(text.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i));
        i = end == std::wstring::npos ? text.size() : end;
    }
    return out;
}

}  // namespace

// Returns the difference of the first unequal parts, so "1.10" against "1.9" at depth 2 gives 1.
// Parts beyond depth are ignored. A depth below 1 sets the last error and throws a long, which a
// handler for std::exception does not catch.
int VersionCompare(const wchar_t* first, const wchar_t* second, int depth) {
    if (depth < 1) {
        SetLastError(87);
        throw 87L;
    }
    const auto a = versionParts(first, depth);
    const auto b = versionParts(second, depth);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            // The difference, held to int (the parts may be far apart).
            const long double d = static_cast<long double>(a[i]) - static_cast<long double>(b[i]);
            // The floating-point difference is tested first because subtracting far-apart 64-bit
            // parts could overflow.
            if (d > INT_MAX)
                return INT_MAX;
            if (d < INT_MIN)
                return INT_MIN;
            return static_cast<int>(a[i] - b[i]);
        }
    return 0;
}

// Unlike VersionCompare, a missing part is not zero: "1.0" ranks above "1". Tokens without leading
// digits count as 0, and trailing letters are ignored, so "2b" equals "2".
int compareVersionStr(const CString& first, const CString& second) {
    const auto a = tokens(first.str());
    const auto b = tokens(second.str());
    for (std::size_t i = 0;; ++i) {
        const bool endA = i >= a.size();
        const bool endB = i >= b.size();
        if (endA && endB)
            return 0;
        if (endA)
            return -1;
        if (endB)
            return 1;
        const std::int64_t x = leadingNumber(a[i]);
        const std::int64_t y = leadingNumber(b[i]);
        if (x != y)
            return x > y ? 1 : -1;
    }
}

// A key or value that cannot be read gives false, the same answer as a version below 7.
bool isIIS7OrHigher() {
    CInstallRegistry reg;
    if (!reg.OpenKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters", KEY_READ))
        return false;
    DWORD major = 0;
    return reg.GetDWord(L"MajorVersion", &major) && major >= 7;
}

bool GetJavaFromReg(CString* command) {
    CInstallRegistry reg;
    const CString key = CString(L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0") + CString(L"\\Installer");
    // The 64-bit flag makes a 32-bit process read the 64-bit registry view too.
    if (!reg.OpenKey(HKEY_LOCAL_MACHINE, key, KEY_READ | KEY_WOW64_64KEY))
        return false;
    CString folder;
    // JDKPath is consulted only when JREPath cannot be read.
    if (!reg.GetString(L"JREPath", folder) && !reg.GetString(L"JDKPath", folder))
        return false;
    std::wstring path = folder.str();
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    path += L"bin\\java";
    // The quotes keep a folder with spaces together as one command word. With a null command the
    // function only reports whether a folder is registered.
    if (command != nullptr)
        *command = CString(L"\"" + path + L"\"");
    return true;
}

// Rejects passwords under six characters or containing the user name, compared case-sensitively.
// An empty user name is found in any string, so it always leads to false.
bool isStrongPassword(CString user, CString password) {
    const std::wstring& p = password.str();
    if (p.find(user.str()) != std::wstring::npos || p.size() < 6)
        return false;
    bool lower = false, upper = false, symbol = false, digit = false;
    for (wchar_t c : p) {
        if (std::iswlower(c))
            lower = true;
        else if (std::iswupper(c))
            upper = true;
        else if (!std::iswalnum(c) || std::iswalpha(c))
            symbol = true;
        else
            digit = true;
    }
    // Each flag adds one, so two kinds of character are enough: "abc123" passes, "abcdef" does
    // not. Letters without case count as symbols.
    return lower + upper + symbol + digit >= 2;
}

// The low ten bits hold the primary language, the rest the sublanguage. Primary 4 maps to one of
// two ids: 0x1004 (sub 4) gives 0x0804, 0x0C04 (sub 3) gives 0x0404. Others get sublanguage 1, so
// 0x0C07 becomes 0x0407.
std::uint16_t SupportedLanguageOf(std::uint16_t languageId) {
    const std::uint16_t primary = languageId & 0x3FF;
    if (primary == 4) {
        const std::uint16_t sub = languageId >> 10;
        return sub == 2 || sub == 4 ? 0x0804 : 0x0404;
    }
    return static_cast<std::uint16_t>(primary | 0x0400);
}

// The answer comes back through languageId, which is set on each path; the return value is false
// throughout.
bool GetSupportedLocale(std::uint16_t& languageId) {
    std::uint16_t id = 0x0409;
    auto text = platform::localeInfo(0x400, 9);
    if (!text)
        text = platform::localeInfo(0x400, 1);
    if (text && !text->empty()) {
        try {
            // The text is read as hexadecimal, so "0407" gives 0x0407. Text that is not a number
            // or is out of range makes stoul throw, and the default 0x0409 is used.
            id = static_cast<std::uint16_t>(std::stoul(*text, nullptr, 16));
        } catch (const std::exception&) {
            id = 0x0409;
        }
    }
    languageId = SupportedLanguageOf(id);
    return false;
}
