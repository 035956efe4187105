// PageLibrary.h — the entries of the page libraries as the engine calls them: the page
// factories ("GetSharedDialog", "LxDialog") and the pages they make, the progress page factory
// ("GetProgressMonitor") and the UI controller factory of a library that keeps its own wizard.
//
// Every entry follows the C calling convention and returns its shared pointer through a
// hidden first pointer; the slot orders below are part of the contract, because libraries
// implement these interfaces and the engine calls them across the library boundary. No entry
// lets an exception out.
#pragma once

#include <zavrel/core/ui/UILayer.h>

#include <platform/ThreadMessages.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Poco {
class Event;
}

class IProgressMonitor;
class IStringResolver;

/// A wizard page made by a page factory, without its window until Show. Every operation but
/// GetResult runs on the UI thread that pumps the page's window messages. Owned through a
/// shared pointer made by the library for its concrete class.
class IMFCDialog {
public:
    /// Makes the page's window, brings it to the front and shows it.
    virtual void Show() = 0;
    /// Keeps `closed` when no event is kept yet, removes the window and sets the kept event
    /// once the window is gone.
    virtual void Close(Poco::Event* closed) = 0;
    /// Turns back on the controls DisableControls turned off and stops the wait animation.
    virtual void EnableControls() = 0;
    /// Turns off every enabled control but static texts; `wait` starts the wait animation.
    virtual void DisableControls(bool wait) = 0;
    /// Keeps the event that the page sets when the user ends it, when none is kept.
    virtual void SetCompletionEvent(Poco::Event* completion) = 0;
    /// The button that ended the page: 1 Next, 0 Back, 2 Cancel.
    virtual int GetResult() = 0;
    /// A box owned by the page; for a warning the answer is true when the user answers No.
    virtual bool ShowValidationMessage(const std::wstring& caption, const std::wstring& text, bool isWarning) = 0;
    /// Keyboard input of the UI thread reaches the shown page first (Escape cancels).
    virtual bool PreTranslateMessage(const platform::ThreadMessage& message) = 0;

protected:
    ~IMFCDialog() = default;
};

/// The UI controller of a page library that keeps its own wizard window and page sequence.
class IInstallUIControl {
public:
    virtual void Start() = 0;
    virtual void Finish() = 0;
    virtual void SetPageSequence(std::wstring pageSequence) = 0;
    virtual DialogResult ShowDialog(std::wstring dialogId, std::shared_ptr<IProductContext> context) = 0;
    virtual std::shared_ptr<IProgressMonitor> CreateProgressMonitor(std::shared_ptr<IProductContext> context) = 0;
    /// True: show the page again. `blocking` is set for a blocking failure.
    virtual bool ShowValidationMessage(std::wstring message, std::wstring dialogId, bool blocking) = 0;
    virtual DialogResult ShowDialogAgain(std::wstring dialogId, std::shared_ptr<IProductContext> context) = 0;

protected:
    ~IInstallUIControl() = default;
};

/// "GetSharedDialog" and "LxDialog": the page for an id, or null for an unknown id (after the
/// library's own message box). `goingBack` is the product sequence's back flag.
using PageFactoryFunction = std::shared_ptr<IMFCDialog> (*)(std::shared_ptr<std::wstring> dialogId,
                                                            std::shared_ptr<IProductContext> context,
                                                            std::int32_t goingBack);

/// "GetProgressMonitor": the progress page with its eight texts, in this order. Style 1 is the
/// small window (title and resolver only), any other the dialog with every text. The monitor's
/// beginTask makes its window and done removes it, so both run on the thread that pumps the
/// window; the other operations may come from any thread.
using ProgressMonitorFactoryFunction = std::shared_ptr<IProgressMonitor> (*)(
    const std::wstring& title, const std::wstring& uiResourceFolder, const std::wstring& billboardFile,
    const std::wstring& cancelButtonText, const std::wstring& cancelCaption, const std::wstring& cancelMessage,
    const std::wstring& cancelAndResumeText, const std::wstring& cancelAndExitText,
    std::shared_ptr<IStringResolver> stringResolver, int style);

/// The UI controller factory a "wxLib" declaration names; no arguments.
using UIControllerFactoryFunction = std::shared_ptr<IInstallUIControl> (*)();
