// MessageBox.cpp — Linux: message boxes go to standard error. The answer comes from the
// scripted user (ZAVREL_MESSAGE_BOX_ANSWER), else from the person at an attached renderer
// (Renderer.h), else it is the default button; without a renderer nobody is waited for.
#include <platform/MessageBox.h>
#include <platform/Renderer.h>

#include "pages/ModelInternal.h"

#include <platform/ScriptedUser.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace platform {
namespace {

const char* iconName(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::Error: return "error";
        case MessageBoxIcon::Warning: return "warning";
        case MessageBoxIcon::Information: return "information";
        case MessageBoxIcon::None: break;
    }
    return "message";
}

void writeBox(std::string_view caption, std::string_view text, MessageBoxIcon icon) {
    std::fprintf(stderr, "[%s box] %.*s: %.*s\n", iconName(icon), static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

// The scripted answer, when the variable holds a whole decimal number that fits an int.
// Anything else is reported once per box and ignored, so a typo never passes for a choice.
std::optional<int> scriptedAnswer() {
    const char* value = std::getenv(kMessageBoxAnswerVariable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || number < INT_MIN || number > INT_MAX) {
        std::fprintf(stderr, "  %s=%s is not a number; the default button answers\n", kMessageBoxAnswerVariable,
                     value);
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// Whether a script answers this run's boxes: a scripted user (a test's, or the one of
// ZAVREL_UI_SCRIPT) or the answer variable.
bool scriptAnswers() {
    ui::ensureScriptedUser();
    const char* value = std::getenv(kMessageBoxAnswerVariable);
    return ui::ScriptedUser::installed() != nullptr || (value != nullptr && *value != '\0');
}

}  // namespace

void showMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxIcon icon) {
    writeBox(captionUtf8, textUtf8, icon);
    std::fflush(stderr);
    // A person at the display reads the box before the program goes on (a fatal error aborts
    // right after it); a run that a script answers is never held by it.
    if (auto presenter = ui::boxPresenter(); presenter && !scriptAnswers()) {
        (void)presenter->askBox(std::string(captionUtf8), std::string(textUtf8), icon, {"OK"}, 0);
    }
    ui::recordBox(captionUtf8, textUtf8, icon, {"OK"}, 0, 0);
}

int askMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxIcon icon,
                  const std::vector<std::string>& buttonsUtf8, int defaultButton) {
    static const std::vector<std::string> kOkOnly{"OK"};
    const std::vector<std::string>& buttons = buttonsUtf8.empty() ? kOkOnly : buttonsUtf8;
    const int buttonCount = static_cast<int>(buttons.size());
    if (defaultButton < 0 || defaultButton >= buttonCount) defaultButton = 0;

    writeBox(captionUtf8, textUtf8, icon);
    std::fprintf(stderr, "  buttons:");
    for (int i = 0; i < buttonCount; ++i) {
        std::fprintf(stderr, " [%s]%s", buttons[static_cast<std::size_t>(i)].c_str(),
                     i == defaultButton ? "*" : "");
    }
    std::fprintf(stderr, "\n");
    // The page model's scripted user answers first; then the variable; then the default.
    std::optional<int> answered = ui::scriptedBoxAnswer();
    if (!answered) answered = scriptedAnswer();
    if (!answered) {
        if (auto presenter = ui::boxPresenter()) {
            std::fflush(stderr);
            answered = presenter->askBox(std::string(captionUtf8), std::string(textUtf8), icon, buttons, defaultButton);
        }
    }
    const int answer = answered.value_or(defaultButton);
    ui::recordBox(captionUtf8, textUtf8, icon, buttons, defaultButton, answer);
    if (answer == -1) {
        std::fprintf(stderr, "  answer: closed\n");
    } else if (answer >= 0 && answer < buttonCount) {
        std::fprintf(stderr, "  answer: %d [%s]\n", answer, buttons[static_cast<std::size_t>(answer)].c_str());
    } else {
        std::fprintf(stderr, "  answer: %d\n", answer);
    }
    std::fflush(stderr);
    return answer;
}

}  // namespace platform
