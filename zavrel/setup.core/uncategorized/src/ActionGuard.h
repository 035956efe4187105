// ActionGuard.h — the boundary every action of the library runs behind: reading arguments and
// the guard that keeps exceptions inside the action.
#pragma once

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace uncategorized {

/// The argument's value; a name the declaration does not give (and a null answer) reads as "".
std::wstring ReadArgument(IActionContext& context, const std::wstring& name);

/// The exception's own text, or "" when it carries none we can read.
std::wstring DescribeCurrentException();

/// Runs one action's body with its own reference to the context, which is released before the
/// entry returns on every path. An exception is logged at Error as `crashLine`, followed by ": "
/// and what the exception says when it says anything, and the action fails (1): a crash is never
/// reported as success.
template <typename Body>
std::int32_t RunGuarded(const wchar_t* crashLine, std::shared_ptr<IActionContext>& context, Body&& body) {
    std::int32_t result = ActionResult::Failed;
    if (!context) return result;
    try {
        result = body(context);
    } catch (...) {
        const std::wstring why = DescribeCurrentException();
        try {
            context->LogMessage(Severity::Error, why.empty() ? std::wstring(crashLine) : std::wstring(crashLine) + L": " + why);
        } catch (...) {
            // The context cannot log: the failed result is all that is left to report.
        }
        result = ActionResult::Failed;
    }
    context.reset();
    return result;
}

}  // namespace uncategorized
