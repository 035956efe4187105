// ValidatorFrame.h — what every validator of the library shares: reading arguments, building the
// pass and fail results, the guard that keeps exceptions inside, and the text and number rules
// the validators are written in.
#pragma once

#include <zavrel/core/validation/ValidatorResult.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace graxen {

/// The value of an argument (or of a special property named "$..."), copied; the empty text
/// when the context answers nothing.
std::wstring Argument(IValidatorContext& context, const std::wstring& name);

/// Code 0, all texts empty.
ValidatorResult Pass();
/// Code 1, all texts empty: the engine shows the declaration's message.
ValidatorResult Fail();
/// Code 1 with only the message set (a UI text id between number signs).
ValidatorResult Fail(std::wstring message);
/// Pass when `accepted`, else the plain fail.
ValidatorResult Verdict(bool accepted);

/// Runs one validator's rule on the context and releases the context before it returns. Any
/// exception the rule lets out is logged at Error with the validator's name and rejects the
/// input (plain fail): a page is never let through by a validator that could not finish.
ValidatorResult Guarded(const char* name, std::shared_ptr<IValidatorContext> context,
                        const std::function<ValidatorResult(IValidatorContext&)>& rule);

/// Both texts lower-cased through UTF-8 (simple Unicode case mapping), then compared.
bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b);

/// Splits `text` at `separator` into pieces trimmed of blanks (U+0020 only): a piece between two
/// separators is kept even when empty; the rest after the last separator only when it is not
/// empty after trimming. An empty text gives nothing.
std::vector<std::wstring> SplitAndTrim(const std::wstring& text, const std::wstring& separator);

/// A whole decimal number: an optional sign, then one or more ASCII digits, nothing else (no
/// blanks, no group separators) and within the type's range; nothing otherwise.
std::optional<std::int32_t> ParseInt32(std::wstring_view text);
std::optional<std::int64_t> ParseInt64(std::wstring_view text);

/// The value as the C library's atoi reads a UTF-8 text: leading white space, an optional sign
/// and the leading digits; 0 without digits. Wraps like a 32-bit register on overflow.
std::int32_t AtoiValue(std::wstring_view text);

}  // namespace graxen
