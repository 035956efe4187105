// MessageDialogProvider.h — the one interface through which the engine tells the user about
// errors and asks its few questions, and its two implementations: one that shows a message
// box, one for silent runs that only logs and takes the default choice.
//
// Both log every message first, at the level its type gives (see MessageDialogType). Neither
// needs a started UI session. Message boxes use process-wide state, so two dialogs must not
// be shown at the same time (callers run on the engine's main thread).
#pragma once

#include <zavrel/core/ui/MessageDialogOptions.h>

#include <memory>

class IMessageDialogProvider {
public:
    virtual ~IMessageDialogProvider() = default;
    /// Shows the options and returns the index of the chosen value, or -1 when the box was
    /// closed without a choice or no box could be shown.
    virtual int DisplayMessage(const IMessageDialogOptions& options) = 0;
};

/// Logs the message (its text at the type's level; title and text as four Error lines for
/// an unrecognised type) and shows it as a message box (ShowMessageBox).
class GuiMessageDialogProvider : public IMessageDialogProvider {
public:
    int DisplayMessage(const IMessageDialogOptions& options) override;
};

/// Logs the title and the text at the type's level (four Error lines for an unrecognised
/// type) and answers the default value; no user is asked.
class SilentMessageDialogProvider : public IMessageDialogProvider {
public:
    int DisplayMessage(const IMessageDialogOptions& options) override;
};

/// The run's provider: the silent one when `silent` is set, else the one that shows boxes.
std::shared_ptr<IMessageDialogProvider> CreateMessageDialogProvider(bool silent);
