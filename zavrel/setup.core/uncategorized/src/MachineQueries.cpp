// MachineQueries.cpp — the registry value search and the version windows of the detection actions.
#include "MachineQueries.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/windows/InstallRegistry.h>

#include <platform/WindowsErrors.h>

#include <cwchar>
#include <vector>

namespace uncategorized {
namespace {

/// The number of the text's leading decimal digits modulo 65536 (none: 0), as a 16-bit part keeps it.
std::uint32_t LeadingNumber16(const std::wstring& text) {
    std::uint32_t number = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        // Masking after each digit gives the same result as reducing the whole number at the end,
        // and keeps the sum far from 32-bit overflow: "65537" reaches 6553, then 65537, which is
        // cut to 1.
        number = (number * 10 + static_cast<std::uint32_t>(c - L'0')) & 0xFFFFu;
    }
    return number;
}

}  // namespace

long LeadingNumber(const std::wstring& text) {
    long number = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        // Tested before the multiplication, so a 32-bit long cannot overflow: "1234567890" holds
        // 123456789 when the tenth digit arrives and answers 999999999. Leading zeros do not count
        // towards the limit.
        if (number > 99999999) return 999999999;
        number = number * 10 + (c - L'0');
    }
    return number;
}

std::uint32_t SearchRegistryValue(const CString& keyPath, const CString& valueName, const CString& searchType,
                                  CString& value) {
    // Cleared first, so that each early return leaves an empty text and not the caller's old one.
    value = CString();
    const long type = std::wcstol(searchType.GetString(), nullptr, 10);
    const DWORD access = (type & CInstallRegistry::RegistrySearchType_64bit) != 0 ? KEY_READ | KEY_WOW64_64KEY : KEY_READ;
    CInstallRegistry registry;
    try {
        if (!registry.OpenKey(keyPath, access)) {
            const DWORD error = GetLastError();
            // A missing key is no failure: the caller sees 0 with an empty text, the same answer
            // as for a value that exists but is empty.
            return error == platform::kErrorFileNotFound ? 0 : error;
        }
    } catch (long code) {
        // The registry class throws the error of a key that withholds access.
        return static_cast<std::uint32_t>(code);
    }
    CString data;
    DWORD valueType = 0;
    DWORD size = 0;
    if (!registry.GetValue(valueName, &data, &valueType, &size)) {
        const DWORD error = GetLastError();
        return error == platform::kErrorFileNotFound ? 0 : error;
    }
    if (valueType == REG_DWORD) {
        DWORD number = 0;
        if (!registry.GetDWord(valueName, &number)) return GetLastError();
        // The signed cast decides the text: 0xFFFFFFFF becomes "-1", not "4294967295".
        value = CString(std::to_wstring(static_cast<std::int32_t>(number)));
        return 0;
    }
    value = data;
    return 0;
}

std::optional<MajorMinor> ParseMajorMinor(const std::wstring& text) {
    std::vector<std::wstring> parts;
    StringUtil::Tokenize(text, parts, L".");
    if (parts.size() < 2) return std::nullopt;
    return MajorMinor{LeadingNumber(parts[0]), LeadingNumber(parts[1])};
}

bool InMajorMinorWindow(const MajorMinor& min, const MajorMinor& max, const MajorMinor& product) {
    // With one shared major both minor bounds must hold; without this case, 4.9 would pass the
    // window 4.5 to 4.8 on the lower bound alone.
    if (min.major == max.major) return product.major == min.major && min.minor <= product.minor && product.minor <= max.minor;
    if (product.major == min.major) return product.minor >= min.minor;
    if (product.major == max.major) return product.minor <= max.minor;
    return min.major < product.major && product.major < max.major;
}

FileVersion ParseFileVersion(const std::wstring& text) {
    FileVersion version;
    std::size_t start = 0;
    // Empty parts keep their place here, unlike in ParseMajorMinor: "1..3" gives 1.0.3.0. After a
    // trailing dot, start equals the length, which substr still accepts. Parts beyond the fourth
    // are ignored.
    for (std::size_t i = 0; i < version.parts.size() && start <= text.size(); ++i) {
        const std::size_t dot = text.find(L'.', start);
        const std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        version.parts[i] = LeadingNumber16(part);
        if (dot == std::wstring::npos) break;
        start = dot + 1;
    }
    return version;
}

std::wstring FileVersion::text() const {
    return std::to_wstring(parts[0]) + L"." + std::to_wstring(parts[1]) + L"." + std::to_wstring(parts[2]) + L"." +
           std::to_wstring(parts[3]);
}

}  // namespace uncategorized
