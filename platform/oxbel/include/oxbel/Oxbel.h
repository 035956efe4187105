// Oxbel.h — the stand-in for the maker's second dialog framework: its one shared "validating"
// window, which the dispatch build of the product pages hides while a page is up and captions
// and shows when a page ends with Next, and its windowless progress monitor, which the engine
// binds when no shared dialogs library lies in the UI binary folder.
//
// Nothing is drawn on this platform. The validating window is state (shown, caption) and every
// call of its four operations is recorded in order, so a test can follow what a page library did
// with it (ValidatingDialogCalls). All of it may be called from any thread.
#pragma once

#include <oxbel/OxbelExport.h>

#include <zavrel/core/progress/IProgressMonitor.h>

#include <memory>
#include <string>
#include <vector>

class IStringResolver;

/// The shared validating window. The slot order of the four operations is the framework's
/// contract: page libraries call them across the library boundary by slot. The window belongs to
/// the framework (DeleteValidatingDialog removes it); callers never delete it.
class IValidatingDialog {
public:
    /// Slot 1: makes the window again after it was hidden for good (nothing when it exists).
    virtual void Create() = 0;
    /// Slot 2: shows the window over the screen.
    virtual void Show() = 0;
    /// Slot 3: hides the window.
    virtual void Hide() = 0;
    /// Slot 4: sets the window's caption.
    virtual void SetCaption(std::wstring caption) = 0;

protected:
    ~IValidatingDialog() = default;
};

/// The process's validating window, made hidden on first use; null never (the stand-in always
/// has one until DeleteValidatingDialog).
extern "C" OXBEL_API IValidatingDialog* GetValidatingDialog() noexcept;
/// Removes the validating window (a later GetValidatingDialog makes a new, hidden one).
extern "C" OXBEL_API void DeleteValidatingDialog() noexcept;

/// A windowless progress monitor with the signature of the engine's progress factory: it keeps
/// the task name, the work and the cancel state and shows nothing. No exception leaves it.
extern "C" OXBEL_API std::shared_ptr<IProgressMonitor> GetProgressMonitor(
    const std::wstring& title, const std::wstring& uiResourceFolder, const std::wstring& billboardFile,
    const std::wstring& cancelButtonText, const std::wstring& cancelCaption, const std::wstring& cancelMessage,
    const std::wstring& cancelAndResumeText, const std::wstring& cancelAndExitText,
    std::shared_ptr<IStringResolver> stringResolver, int style) noexcept;

namespace oxbel {

/// The validating window as it stands.
struct ValidatingDialogState {
    bool exists = false;
    bool visible = false;
    std::wstring caption;
};

/// The calls made so far, in order: "GetValidatingDialog", "Create", "Show", "Hide",
/// "SetCaption <caption>", "DeleteValidatingDialog".
OXBEL_API std::vector<std::wstring> ValidatingDialogCalls();
/// Forgets the recorded calls (the window's state stays).
OXBEL_API void ClearValidatingDialogCalls();
OXBEL_API ValidatingDialogState ValidatingDialog();

}  // namespace oxbel
