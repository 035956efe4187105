// ActionFrame.h — what every action of the library does at its boundary: reading arguments,
// turning texts into switches, logging, user errors and the guard that keeps exceptions inside.
#pragma once

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sketto {

/// The argument's value; a name the declaration does not give (and a null answer) reads as "".
std::wstring ReadArgument(IActionContext& context, const std::wstring& name);
/// The values of `names` in their order, each as ReadArgument reads it: in one exchange where the
/// context answers batches (the action agent's), one at a time elsewhere.
std::vector<std::wstring> ReadArguments(IActionContext& context, const std::vector<std::wstring>& names);

/// The five truth tests of the actions' switch arguments.
bool IsTrueText(const std::wstring& text);            ///< trimmed, lower-cased: true yes on 1
bool IsFalseText(const std::wstring& text);           ///< trimmed, lower-cased: false no off 0
bool IsInTrueSet(const std::wstring& text);           ///< "true", "yes" or "1", any case, untrimmed
inline bool IsExactlyOne(const std::wstring& text) { return text == L"1"; }
inline bool IsExactlyTrue(const std::wstring& text) { return text == L"true"; }

void LogInfo(IActionContext& context, const std::wstring& text);
void LogError(IActionContext& context, const std::wstring& text);

/// Hands a user error to the engine through the context's error handler; logs at Error when the
/// context has none.
void RaiseUserError(IActionContext& context, const std::wstring& id, std::vector<std::wstring> texts, std::int32_t flags);

/// Runs one action's body. The context is released before the entry returns, on every path.
/// An exception is logged "<name> crashed" at Error and gives result 3 (unsupported), so no
/// exception ever reaches the executor.
template <typename Body>
std::int32_t RunAction(const wchar_t* name, std::shared_ptr<IActionContext>& context, Body&& body) {
    std::int32_t result = ActionResult::Failed;
    try {
        if (!context) return ActionResult::Failed;
        result = body(*context);
    } catch (...) {
        try {
            LogError(*context, std::wstring(name) + L" crashed");
        } catch (...) {
        }
        result = ActionResult::UnsupportedType;
    }
    context.reset();
    return result;
}

}  // namespace sketto
