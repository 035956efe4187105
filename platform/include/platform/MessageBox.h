// MessageBox.h — message boxes owned by the desktop window.
//
// A box is written to standard error as its caption, text and buttons. A scripted user answers
// first (the page model's, then the environment variable ZAVREL_MESSAGE_BOX_ANSWER, see
// askMessageBox); then, in a run that draws (Renderer.h), the person at the display, for whom
// the box is a real window the calling thread waits on; without either it answers its default
// button at once, so an unattended run can never hang on a box.
#pragma once

#include <platform/PlatformExport.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class MessageBoxIcon { None, Error, Warning, Information };

/// The environment variable that scripts the user of every box: a decimal number, handed
/// back by askMessageBox as the pressed button's index (-1: the box was closed without a
/// choice). The value is passed on unchecked, so a script can also pose as a box that
/// answers something unexpected. Unset or empty: nobody is there and the default answers.
inline constexpr const char* kMessageBoxAnswerVariable = "ZAVREL_MESSAGE_BOX_ANSWER";

/// Shows a box with an OK button; texts are UTF-8 and shown literally. Nothing is answered.
PLATFORM_API void showMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxIcon icon);

/// Shows a box whose buttons carry the given texts (UTF-8, in display order; none gives one
/// "OK" button)
/// with the button at `defaultButton` focused, and returns the index of the pressed button,
/// or -1 when the box was closed without a choice. A default outside the buttons focuses
/// the first one. A scripted number is returned as it stands (see kMessageBoxAnswerVariable);
/// without a script the person at an attached renderer answers, else the default button.
[[nodiscard]] PLATFORM_API int askMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxIcon icon,
                                const std::vector<std::string>& buttonsUtf8, int defaultButton);

}  // namespace platform
