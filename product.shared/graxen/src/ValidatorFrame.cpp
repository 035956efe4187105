// ValidatorFrame.cpp — arguments, results, the exception guard and the text and number rules of
// the validators.
#include "ValidatorFrame.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <climits>
#include <limits>

namespace graxen {

// A missing argument and an empty one look the same to the callers, so a rule that must tell them
// apart cannot use this function.
std::wstring Argument(IValidatorContext& context, const std::wstring& name) {
    const std::shared_ptr<std::wstring> value = context.GetArgument(name);
    return value ? *value : std::wstring();
}

ValidatorResult Pass() { return {}; }

ValidatorResult Fail() {
    ValidatorResult result;
    result.code = 1;
    return result;
}

ValidatorResult Fail(std::wstring message) {
    ValidatorResult result = Fail();
    result.message = std::move(message);
    return result;
}

ValidatorResult Verdict(bool accepted) { return accepted ? Pass() : Fail(); }

ValidatorResult Guarded(const char* name, std::shared_ptr<IValidatorContext> context,
                        const std::function<ValidatorResult(IValidatorContext&)>& rule) {
    // The context is released on every path before the result goes back.
    const std::shared_ptr<IValidatorContext> held = std::move(context);
    const std::string prefix = std::string(name) + " could not check its input and rejects it: ";
    try {
        // Thrown inside the try block on purpose: a null context is then logged and rejected like
        // any other failure, and the rule is never called with it.
        if (!held) throw std::invalid_argument("no validator context");
        return rule(*held);
    } catch (const InstallException& e) {
        InstallLog::Error(prefix + "InstallException " + std::to_string(e.code()));
    } catch (const Poco::Exception& e) {
        InstallLog::Error(prefix + e.className() + ": " + e.displayText());
    } catch (const std::exception& e) {
        InstallLog::Error(prefix + e.what());
    } catch (...) {
        InstallLog::Error(prefix + "unknown exception");
    }
    // Reached only after one of the handlers, since a rule that finishes returns its own result
    // directly.
    return Fail();
}

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b) {
    // The lower-casing works in place, hence the copies; the caller's texts stay as they are.
    std::wstring left = a;
    std::wstring right = b;
    PocoWrapper::toLowerInPlace(left);
    PocoWrapper::toLowerInPlace(right);
    return left == right;
}

std::vector<std::wstring> SplitAndTrim(const std::wstring& text, const std::wstring& separator) {
    std::vector<std::wstring> pieces;
    if (text.empty()) return pieces;
    // An empty separator would be found at start again and again without moving forward, and the
    // loop below would never end. The text is therefore taken as one piece.
    if (separator.empty()) {
        std::wstring whole = StringUtil::Trim(text);
        if (!whole.empty()) pieces.push_back(std::move(whole));
        return pieces;
    }
    std::size_t start = 0;
    // "a;;b;" split at ";" gives "a", "" and "b": the gap is kept, the empty rest is dropped. A
    // lone ";" gives one empty piece.
    for (std::size_t at = text.find(separator); at != std::wstring::npos; at = text.find(separator, start)) {
        pieces.push_back(StringUtil::Trim(text.substr(start, at - start)));
        start = at + separator.size();
    }
    std::wstring rest = StringUtil::Trim(text.substr(start));
    if (!rest.empty()) pieces.push_back(std::move(rest));
    return pieces;
}

namespace {

template <typename Number>
std::optional<Number> ParseWhole(std::wstring_view text) {
    std::size_t at = 0;
    bool negative = false;
    // at moves past the sign only if there is one, so a second sign, as in "+-5", fails the digit
    // test below.
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    // Refuses the empty text and a sign standing alone, which would otherwise come out as 0.
    if (at == text.size()) return std::nullopt;
    // Accumulate towards the sign's side so the most negative value parses too.
    Number value = 0;
    for (; at < text.size(); ++at) {
        const wchar_t c = text[at];
        if (c < L'0' || c > L'9') return std::nullopt;
        const Number digit = static_cast<Number>(c - L'0');
        if (negative) {
            // The limit is tested before the multiplication, because signed overflow is undefined.
            // For 32 bits and value -214748364, digit 8 has the limit -214748364 and gives
            // -2147483648; digit 9 has the limit -214748363 and is refused.
            if (value < (std::numeric_limits<Number>::min() + digit) / 10) return std::nullopt;
            value = static_cast<Number>(value * 10 - digit);
        } else {
            // The mirror image for positive numbers: after 214748364 the digit 7 still fits, and 8
            // is refused.
            if (value > (std::numeric_limits<Number>::max() - digit) / 10) return std::nullopt;
            value = static_cast<Number>(value * 10 + digit);
        }
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::wstring_view text) { return ParseWhole<std::int32_t>(text); }
std::optional<std::int64_t> ParseInt64(std::wstring_view text) { return ParseWhole<std::int64_t>(text); }

// Unlike ParseInt32 this never refuses a text: it stops at the first character that does not fit,
// so "12ab" gives 12 and "ab" gives 0.
std::int32_t AtoiValue(std::wstring_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + (text[at] - L'0');
        // Leaving the loop here keeps the next multiplication within long long, however many
        // digits follow. The limit is one above INT_MAX so that the digits of -2147483648 are
        // still read in full before the sign is applied.
        if (value > static_cast<long long>(INT_MAX) + 1) break;  // saturates below
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace graxen
