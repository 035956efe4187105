// MessageDialogProviders.cpp — the box-showing and the silent message dialog providers, the
// log lines they share, and the factory that picks one by the run's silent flag.
#include <zavrel/core/ui/MessageDialogProvider.h>

#include <zavrel/core/ui/UISession.h>

#include <zavrel/shared/InstallLog.h>

#include <string>

namespace {

constexpr MessageDialogType kHighestKnownType = 3;

void LogAt(MessageDialogType type, const std::wstring& line) {
    switch (type) {
        case 1: InstallLog::Warn(line); break;
        case 2: InstallLog::Error(line); break;
        default: InstallLog::Info(line); break;
    }
}

std::wstring TitleLine(const IMessageDialogOptions& options) { return L"MessageDialog title:   " + options.GetTitle(); }
std::wstring MessageLine(const IMessageDialogOptions& options) {
    return L"MessageDialog message: " + options.GetMessage();
}

// An unrecognised type: the whole dialog goes to the log at Error, whichever provider shows
// it, so that the mistake is found in the log even when nobody reads the box.
void LogUnrecognisedType(const IMessageDialogOptions& options) {
    InstallLog::Error(TitleLine(options));
    InstallLog::Error(MessageLine(options));
    InstallLog::Error(std::wstring());
    InstallLog::Error(L"Note! Unrecognized message dialog message type. ");
}

}  // namespace

int GuiMessageDialogProvider::DisplayMessage(const IMessageDialogOptions& options) {
    const MessageDialogType type = options.GetType();
    if (type > kHighestKnownType) {
        LogUnrecognisedType(options);
    } else {
        // The user sees the title; the log keeps only the text.
        LogAt(type, options.GetMessage());
    }
    // The box is shown on the calling thread by a session made for it alone, which starts no
    // thread: it works before the run's UI thread exists and after it has ended.
    const auto session = CreateMFCUISession(false);
    if (!session) {
        InstallLog::Error("Could not get UI Session.");
        return -1;
    }
    return session->ShowMessageBox(options);
}

int SilentMessageDialogProvider::DisplayMessage(const IMessageDialogOptions& options) {
    const MessageDialogType type = options.GetType();
    if (type > kHighestKnownType) {
        LogUnrecognisedType(options);
    } else {
        LogAt(type, TitleLine(options));
        LogAt(type, MessageLine(options));
    }
    return options.GetDefaultValue();
}

std::shared_ptr<IMessageDialogProvider> CreateMessageDialogProvider(bool silent) {
    if (silent) return std::make_shared<SilentMessageDialogProvider>();
    return std::make_shared<GuiMessageDialogProvider>();
}
