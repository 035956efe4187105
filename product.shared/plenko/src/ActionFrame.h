// ActionFrame.h — what every Plenko action shares: the exception guard at the entry point, the
// argument read, the log shorthands and the C runtime's leading-number reads.
#pragma once

#include <zavrel/core/action/IActionContext.h>
#include <zavrel/core/util/StringUtil.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plenko {

/// Runs `body` on the context. An exception that leaves it is logged at Error as `action` +
/// " crashed" (with its text when it has one) and answers 1; `onCrash`, when given, runs first
/// (an action that must leave a flag property behind sets it there). The context is released
/// when the call ends, as the entry convention asks.
std::int32_t Guarded(const wchar_t* action, std::shared_ptr<IActionContext> context,
                     const std::function<std::int32_t(IActionContext&)>& body,
                     const std::function<void(IActionContext&)>& onCrash = {});

/// The argument's value; the empty text when the context has none.
std::wstring Argument(IActionContext& context, const std::wstring& name);

inline void LogInfo(IActionContext& context, const std::wstring& text) { context.LogMessage(Severity::Info, text); }
inline void LogWarning(IActionContext& context, const std::wstring& text) { context.LogMessage(Severity::Warning, text); }
inline void LogError(IActionContext& context, const std::wstring& text) { context.LogMessage(Severity::Error, text); }

/// The items of a ";"-separated list argument, as the string tokenizer splits them.
inline std::vector<std::wstring> SemicolonList(const std::wstring& list) {
    std::vector<std::wstring> items;
    StringUtil::Tokenize(list, items, L";");
    return items;
}

/// The leading decimal number of a text as the C runtime reads it (blanks, then an optional
/// sign, then digits; 0 when there are none), clamped to the 64-bit range.
std::int64_t LeadingNumber(std::wstring_view text);

}  // namespace plenko
