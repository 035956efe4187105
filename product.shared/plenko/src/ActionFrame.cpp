// ActionFrame.cpp — the exception guard and argument helpers of the Plenko actions.
#include "ActionFrame.h"

#include <platform/Utf8.h>

#include <exception>
#include <limits>

namespace plenko {

// A null context answers 1 at once, with neither `body` nor `onCrash` run. `context` is held by
// value, so the reference handed to both stays valid until the return.
std::int32_t Guarded(const wchar_t* action, std::shared_ptr<IActionContext> context,
                     const std::function<std::int32_t(IActionContext&)>& body,
                     const std::function<void(IActionContext&)>& onCrash) {
    if (!context) return 1;
    IActionContext& c = *context;
    std::wstring failure;
    try {
        return body(c);
    } catch (const std::exception& e) {
        // Copied here because the exception object may be gone once the handler ends, and the
        // logging happens after it.
        failure = platform::fromUtf8(e.what());
    } catch (...) {
    }
    // The context itself may be what threw; nothing more may leave the action.
    try {
        // Runs before the log line, so a logger that throws cannot keep the flag property from
        // being set.
        if (onCrash) onCrash(c);
        LogError(c, std::wstring(action) + L" crashed" + (failure.empty() ? L"" : L": " + failure));
    } catch (...) {
    }
    return 1;
}

std::wstring Argument(IActionContext& context, const std::wstring& name) {
    const auto value = context.GetArgument(name);
    return value ? *value : std::wstring();
}

std::int64_t LeadingNumber(std::wstring_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        const int digit = text[at] - L'0';
        // Tests for overflow before multiplying. With 922337203685477580 read so far, a 7 still
        // fits the maximum exactly, while an 8 lowers the bound to 922337203685477579 and clamps.
        if (value > (limit - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace plenko
