// MessageBox.h — message boxes owned by the desktop window.
//
// No renderer is attached on this platform: a box is written to standard error as its
// caption, text and buttons and returns at once, never waiting for a user. Without a
// scripted user a box answers its default button, so an unattended run can never hang on a
// box. Tests (or a harness driving a whole run) script the user through the environment
// variable ZAVREL_MESSAGE_BOX_ANSWER (see askMessageBox).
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
/// the first one. Without a scripted user the default button is pressed; with one, the
/// scripted number is returned as it stands (see kMessageBoxAnswerVariable).
[[nodiscard]] PLATFORM_API int askMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxIcon icon,
                                const std::vector<std::string>& buttonsUtf8, int defaultButton);

}  // namespace platform
