// MessageBox.h — the engine's message box for a message dialog, as the UI session shows it
// on the calling thread (no UI thread is needed).
#pragma once

#include <zavrel/core/ui/MessageDialogOptions.h>

/// Shows the options as a box and returns the index of the pressed button, or -1 when the
/// box was closed without a choice.
///
/// The type picks the icon (0 and 3 information, 1 exclamation, 2 error). One to three
/// values become that many buttons carrying their texts; the default value (0 to 3) focuses
/// a button. What the box cannot express is told inside its text, each on a line put before
/// it: an unrecognised type ("Additional error - unhandled message type!"), a default value
/// outside 0 to 3 ("Additional error - unhandled initial selection value: N") and a number
/// of values other than 1 to 3 ("Additional error - can only handle 1 - 3 buttons, got: N",
/// shown with one "OK" button). An answer that names no button is logged at Error and the
/// default value is returned in its place.
int ShowMessageBox(const IMessageDialogOptions& options);
