// ActionFrame.cpp — argument reading, truth tests, logging and user errors of the actions.
#include "ActionFrame.h"

#include <zavrel/core/action/IArgumentBatch.h>
#include <zavrel/core/util/StringUtil.h>

#include <algorithm>
#include <cwctype>
#include <list>

namespace sketto {

// Reads action arguments as plain strings, turns switch texts into booleans, and passes log lines
// and user errors on to the context. Batch answers and user error handling are optional abilities,
// looked up with dynamic_cast, so a context without them still works: ReadArguments falls back to
// ReadArgument, and RaiseUserError to an Error line.
std::wstring ReadArgument(IActionContext& context, const std::wstring& name) {
    const std::shared_ptr<std::wstring> value = context.GetArgument(name);
    return value ? *value : std::wstring();
}

std::vector<std::wstring> ReadArguments(IActionContext& context, const std::vector<std::wstring>& names) {
    std::vector<std::wstring> values;
    values.reserve(names.size());
    if (auto* batch = dynamic_cast<IArgumentBatch*>(&context)) {
        const auto answers = batch->GetArguments(names);
        // A short answer list or a null entry reads as "", so the result has one value per name
        // and callers can index it by the position of the name.
        for (std::size_t i = 0; i < names.size(); ++i)
            values.push_back(i < answers.size() && answers[i] ? *answers[i] : std::wstring());
        return values;
    }
    for (const auto& name : names) values.push_back(ReadArgument(context, name));
    return values;
}

bool IsTrueText(const std::wstring& text) { return StringUtil::IsTrue(text); }
bool IsFalseText(const std::wstring& text) { return StringUtil::IsFalse(text); }

bool IsInTrueSet(const std::wstring& text) {
    std::wstring lower = text;
    // Lower-casing is the sole clean-up: "Yes" matches, while " yes" and "on" do not, although
    // IsTrueText accepts both.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    return lower == L"true" || lower == L"yes" || lower == L"1";
}

void LogInfo(IActionContext& context, const std::wstring& text) { context.LogMessage(Severity::Info, text); }
void LogError(IActionContext& context, const std::wstring& text) { context.LogMessage(Severity::Error, text); }

void RaiseUserError(IActionContext& context, const std::wstring& id, std::vector<std::wstring> texts, std::int32_t flags) {
    auto* handler = dynamic_cast<IUserErrorHandler*>(&context);
    if (handler == nullptr) {
        LogError(context, L"No user error handler for error " + id);
        return;
    }
    handler->RaiseUserError(id, std::make_shared<std::list<std::wstring>>(texts.begin(), texts.end()), flags);
}

}  // namespace sketto
