// ActionGuard.cpp — argument reading and the description of a caught exception.
#include "ActionGuard.h"

#include <platform/Utf8.h>

namespace uncategorized {

std::wstring ReadArgument(IActionContext& context, const std::wstring& name) {
    const std::shared_ptr<std::wstring> value = context.GetArgument(name);
    return value ? *value : std::wstring();
}

std::wstring DescribeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return platform::fromUtf8(e.what());
    } catch (long code) {
        // The registry class throws the Windows error of a key that withholds access.
        return L"error " + std::to_wstring(code);
    } catch (...) {
        return std::wstring();
    }
}

}  // namespace uncategorized
