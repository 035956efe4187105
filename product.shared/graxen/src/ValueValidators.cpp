// ValueValidators.cpp — the six value rules: accepted and unaccepted values, exact matches,
// number and length ranges, regular expressions. They log nothing; the declaration supplies the
// message of a rejection.
#include <product/graxen/Graxen.h>

#include "ValidatorFrame.h"

#include <zavrel/shared/StringConversion.h>

#include <Poco/RegularExpression.h>

#include <cstdint>
#include <utility>

namespace graxen {
namespace {

/// Whether the value equals a token of the list: tokens separated by ";" when the list holds
/// one, else by ","; tokens trimmed of blanks; the value as given.
bool IsValueInList(const std::wstring& value, const std::wstring& list, bool ignoreCase) {
    const std::wstring separator = list.find(L';') != std::wstring::npos ? L";" : L",";
    for (const auto& token : SplitAndTrim(list, separator))
        if (ignoreCase ? EqualsIgnoreCase(value, token) : value == token) return true;
    return false;
}

ValidatorResult ListRule(IValidatorContext& context, bool ignoreCase) {
    const std::wstring value = Argument(context, L"valueToCheck");
    const std::wstring list = Argument(context, L"delimitedOkayValues");
    return Verdict(IsValueInList(value, list, ignoreCase));
}

/// The inclusive bounds of a range text: "N" (exactly N) or "low;high", either side empty for
/// its default; each part read as atoi does and compared as an unsigned 32-bit number.
std::pair<std::uint32_t, std::uint32_t> Bounds(const std::wstring& range, std::uint32_t upperDefault) {
    const std::size_t split = range.find(L';');
    if (split == std::wstring::npos) {
        const auto exact = static_cast<std::uint32_t>(AtoiValue(range));
        return {exact, exact};
    }
    const std::wstring low = range.substr(0, split);
    const std::wstring high = range.substr(split + 1);
    return {low.empty() ? 0u : static_cast<std::uint32_t>(AtoiValue(low)),
            high.empty() ? upperDefault : static_cast<std::uint32_t>(AtoiValue(high))};
}

bool InRange(std::uint32_t value, const std::pair<std::uint32_t, std::uint32_t>& bounds) {
    return bounds.first <= value && value <= bounds.second;
}

}  // namespace
}  // namespace graxen

using namespace graxen;

ValidatorResult ValidateAcceptedValues(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateAcceptedValues", std::move(context),
                   [](IValidatorContext& c) { return ListRule(c, true); });
}

ValidatorResult ValidateMatchString(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateMatchString", std::move(context), [](IValidatorContext& c) { return ListRule(c, false); });
}

ValidatorResult ValidateUnacceptedValues(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateUnacceptedValues", std::move(context),
                   [](IValidatorContext& c) { return Verdict(ListRule(c, true).code != 0); });
}

ValidatorResult ValidateLengthChecking(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateLengthChecking", std::move(context), [](IValidatorContext& c) {
        const std::wstring value = Argument(c, L"ValueToCheck");
        const std::wstring range = Argument(c, L"Range");
        // The length in UTF-16 code units: a character beyond the basic plane counts twice.
        std::uint32_t units = 0;
        for (wchar_t ch : value) units += static_cast<std::uint32_t>(ch) > 0xFFFF ? 2 : 1;
        return Verdict(InRange(units, Bounds(range, 9999)));
    });
}

ValidatorResult ValidateNumbersRange(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateNumbersRange", std::move(context), [](IValidatorContext& c) {
        const std::wstring value = Argument(c, L"ValueToCheck");
        const std::wstring range = Argument(c, L"Range");
        for (wchar_t ch : value)
            if (ch < L'0' || ch > L'9') return Fail();
        return Verdict(InRange(static_cast<std::uint32_t>(AtoiValue(value)), Bounds(range, 999999)));
    });
}

ValidatorResult ValidateRegularExpression(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateRegularExpression", std::move(context), [](IValidatorContext& c) {
        const std::string value = PocoWrapper::toNarrow(Argument(c, L"ValueToCheck"));
        const std::string pattern = PocoWrapper::toNarrow(Argument(c, L"RegEx"));
        // A pattern that does not compile throws; the guard logs it and rejects the input.
        const Poco::RegularExpression expression(pattern, 0, true);
        return Verdict(expression.match(value, 0));
    });
}
