// HostNameValidator.cpp — ValidateHostName: a DNS-style name of dot-separated labels, or a dotted
// IPv4 address, by syntax alone; nothing is looked up and nothing is logged.
#include <product/graxen/Graxen.h>

#include "ValidatorFrame.h"

#include <zavrel/core/util/StringUtil.h>

namespace graxen {
namespace {

inline constexpr std::size_t kLongestLabel = 63;
inline constexpr unsigned kLargestAddressPart = 255;

/// Digits only; the empty text counts as digits only.
bool IsAllDigits(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

/// The value of a digit text, or kLargestAddressPart + 1 when it is larger.
unsigned DigitValue(const std::wstring& digits) {
    unsigned value = 0;
    for (wchar_t c : digits) {
        value = value * 10 + static_cast<unsigned>(c - L'0');
        if (value > kLargestAddressPart) return kLargestAddressPart + 1;
    }
    return value;
}

bool IsValidHostName(const std::wstring& name) {
    if (name.empty()) return false;
    if (!StringUtil::IsAsciiAlnum(name[0])) return false;
    for (std::size_t at = 1; at < name.size(); ++at) {
        const wchar_t c = name[at];
        if (!StringUtil::IsAsciiAlnum(c) && c != L'-' && c != L'.') return false;
        if (c == L'.' && name[at - 1] == L'.') return false;
    }
    if (name.size() > 1 && (name.back() == L'-' || name.back() == L'.')) return false;

    const auto labels = SplitAndTrim(name, L".");
    for (const auto& label : labels)
        if (label.empty() || label.size() > kLongestLabel) return false;
    if (!IsAllDigits(labels.front())) return true;
    if (labels.size() != 4) return false;
    for (const auto& label : labels)
        if (!IsAllDigits(label) || DigitValue(label) > kLargestAddressPart) return false;
    return true;
}

}  // namespace
}  // namespace graxen

using namespace graxen;

ValidatorResult ValidateHostName(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateHostName", std::move(context),
                   [](IValidatorContext& c) { return Verdict(IsValidHostName(Argument(c, L"Hostname"))); });
}
