// DUID.cpp — the id base, the id ordering and the number functions of the id module.
#include <zavrel/core/model/DUID.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/NumberParser.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// The next dotted part of a revision text; `rest` keeps what follows the first '.'.
std::wstring TakeRevisionPart(std::wstring& rest) {
    const auto dot = rest.find(L'.');
    // Without a dot, find gives npos and substr takes the whole text, so the last part empties
    // rest. "1.20.3" returns "1" and leaves "20.3".
    std::wstring part = rest.substr(0, dot);
    rest = (dot == std::wstring::npos) ? std::wstring() : rest.substr(dot + 1);
    return part;
}

// An empty part is 0 without reaching intFromString, which would log an error for it.
int RevisionPartValue(const std::wstring& part) { return part.empty() ? 0 : DUID::intFromString(part); }

}  // namespace

std::wstring DUID::CoreID() const { return PartAt(0, coreCount_); }

std::wstring DUID::w_str() const { return text_; }

bool DUID::IsEmpty() const { return text_.empty(); }

std::wstring DUID::PartFrom(std::size_t offset) const {
    // substr throws when offset is past the end, so that case returns an empty text, as does an id
    // without a core.
    if (coreCount_ == 0 || offset > text_.size()) return {};
    return text_.substr(offset);
}

std::wstring DUID::PartAt(std::size_t offset, std::size_t count) const {
    if (coreCount_ == 0 || offset > text_.size()) return {};
    return text_.substr(offset, count);
}

// Each failure is logged and returns 0, so a caller cannot tell a bad number from a real "0".
int DUID::intFromString(const std::wstring& text) {
    const std::string narrow = PocoWrapper::toNarrow(text);
    const char* begin = narrow.c_str();
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old error has to be cleared before the call.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    const int error = errno;

    if (error != 0 && value == 0) {
        InstallLog::Error(L"DUID::intFromString() : could not parse number: " + text);
        return 0;
    }
    // `long` is 64-bit on this platform, so strtol reports no range error for values that a
    // 32-bit int cannot hold; the 32-bit range is checked here so both platforms agree.
    if (error == ERANGE || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        InstallLog::Error(L"DUID::intFromString() : over/underflow in number: " + text);
        return 0;
    }
    if (end == begin) {
        InstallLog::Error(L"DUID::intFromString() : No digits were found in number: " + text);
        return 0;
    }
    // strtol stops at the first character it cannot use: "12a" parses as 12 with end at the "a",
    // and is rejected here.
    if (*end != '\0') {
        InstallLog::Error(L"DUID::intFromString() : invalid characters in number: " + text);
        return 0;
    }
    return static_cast<int>(value);
}

// Text that does not parse counts as 0 and, unlike in intFromString, is not logged.
int DUID::CompareNumbers(const std::wstring& a, const std::wstring& b) {
    int valueA = 0;
    int valueB = 0;
    if (!Poco::NumberParser::tryParse(PocoWrapper::toNarrow(a), valueA)) valueA = 0;
    if (!Poco::NumberParser::tryParse(PocoWrapper::toNarrow(b), valueB)) valueB = 0;
    if (valueA < valueB) return -1;
    return valueA > valueB ? 1 : 0;
}

bool IsDottedRevision(const std::wstring& revision) {
    std::size_t digits = 0;
    for (const wchar_t c : revision) {
        if (c == L'.') {
            if (digits == 0) return false;
            // The count restarts at each dot, so "1..2" and ".1" fail above, and "1." fails at the
            // final return. At most nine digits per part keeps values up to 999999999, within a
            // 32-bit int.
            digits = 0;
        } else if (c >= L'0' && c <= L'9' && digits < 9) {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0;
}

int CompareRevisions(const std::wstring& a, const std::wstring& b) {
    std::wstring restA = a;
    std::wstring restB = b;
    // Runs until both texts are used up; the shorter one supplies 0 for its absent parts. "2" and
    // "2.0" compare 2 with 2, then 0 with 0, and are equal, while "10" beats "9" as a number.
    while (!restA.empty() || !restB.empty()) {
        const int valueA = RevisionPartValue(TakeRevisionPart(restA));
        const int valueB = RevisionPartValue(TakeRevisionPart(restB));
        if (valueA != valueB) return valueA < valueB ? -1 : 1;
    }
    return 0;
}
