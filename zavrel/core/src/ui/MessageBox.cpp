// MessageBox.cpp — turns message dialog options into a platform message box: icon, focused
// button, button texts, and the explanatory lines for what a box cannot express.
#include <zavrel/core/ui/MessageBox.h>

#include <platform/MessageBox.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <string>
#include <vector>

namespace {

// A box has one to three buttons; the default value indexes them (up to four on the host
// this design comes from, where a fourth button exists for help).
constexpr int kMaxButtons = 3;
constexpr int kMaxDefaultValue = 3;

}  // namespace

int ShowMessageBox(const IMessageDialogOptions& options) {
    std::wstring text = options.GetMessage();
    const std::wstring caption = options.GetTitle();

    platform::MessageBoxIcon icon = platform::MessageBoxIcon::None;
    switch (options.GetType()) {
        case 0:
        case 3: icon = platform::MessageBoxIcon::Information; break;
        case 1: icon = platform::MessageBoxIcon::Warning; break;
        case 2: icon = platform::MessageBoxIcon::Error; break;
        default: text = L"Additional error - unhandled message type!\n" + text; break;
    }

    const int defaultValue = options.GetDefaultValue();
    if (defaultValue < 0 || defaultValue > kMaxDefaultValue) {
        text = L"Additional error - unhandled initial selection value: " + std::to_wstring(defaultValue) + L"\n" + text;
    }

    const std::vector<std::wstring> values = options.GetValues();
    std::vector<std::string> buttons;
    if (values.empty() || static_cast<int>(values.size()) > kMaxButtons) {
        text = L"Additional error - can only handle 1 - 3 buttons, got: " + std::to_wstring(values.size()) + L"\n" + text;
        buttons.emplace_back("OK");
    } else {
        for (const std::wstring& value : values) buttons.push_back(PocoWrapper::toNarrow(value));
    }

    const int answer = platform::askMessageBox(PocoWrapper::toNarrow(caption), PocoWrapper::toNarrow(text), icon,
                                               buttons, defaultValue);
    if (answer < -1 || answer >= static_cast<int>(buttons.size())) {
        InstallLog::Error("Unexpected return value from call to Win32 MessageBox() : " + std::to_string(answer));
        return defaultValue;
    }
    return answer;
}
