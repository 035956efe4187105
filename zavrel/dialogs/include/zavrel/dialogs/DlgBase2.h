// DlgBase2.h — the base of every wizard page of the shared dialogs library: a modeless page of
// the page model that is also the engine's IMFCDialog.
//
// The engine drives a page in this order, on its UI thread (GetResult alone comes from its
// main thread, after the completion event was set, and the result is written before the event
// is set, so the event is the only synchronisation):
//   made (factory) → shown (SetCompletionEvent, Show) → completed by Next, Back or Cancel (the
//   result set, the completion event set and forgotten) → greyed (DisableControls) → either
//   re-armed after a failed validation (EnableControls, SetCompletionEvent) or closed (Close:
//   hidden, destroyed, the close event set) → deleted when the engine drops its last pointer.
// The completion and close events belong to the engine; each is kept at most once until it is
// used. A page never ends itself: Enter and the dialog manager's cancel do nothing.
//
// Texts come from the setup language's UI texts: a key is wrapped in number signs and formatted
// through the context's FormatString, and every backslash-n becomes a line break.
//
// Background disk costing (StartDiskCosting): one worker thread per call calls the context's
// GetDiskCost on a copy of the context and posts message 1132, carrying its request, to the
// page's window; apart from the window handle it touches nothing of the page. A page closed
// meanwhile never receives the result: the model drops a message whose window is gone and
// releases its request. The library joins every worker before it is unloaded.
#pragma once

#include <zavrel/dialogs/IMFCDialog.h>
#include <zavrel/dialogs/WaitLoopStaticCtrl.h>

#include <platform/PageModel.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Poco {
class Event;
}

class DlgBase2 : public platform::ui::Dialog, public IMFCDialog {
public:
    // Control ids every page template has.
    static constexpr int kNextButtonId = 4000;
    static constexpr int kBackButtonId = 4001;
    static constexpr int kCancelButtonId = 4002;
    static constexpr int kTitleId = 4010;
    static constexpr int kSubtitleId = 4011;
    /// The message carrying a disk-cost result to the page (WM_USER + 108).
    static constexpr std::uint32_t kDiskCostMessage = 1132;

    // Results of GetResult.
    static constexpr int kResultBack = 0;
    static constexpr int kResultNext = 1;
    static constexpr int kResultCancel = 2;

    // Banner styles: which banner bitmap the page shows.
    static constexpr int kBannerFull = 0;         ///< "\dialogFull.bmp"
    static constexpr int kBannerTop = 1;          ///< "\dialogTop.bmp" (the default)
    static constexpr int kBannerProgressBar = 2;  ///< "\dialogProgressBar.bmp"
    static constexpr int kBannerNone = 3;

    /// Keeps the dialog id (also the page's name for the scripted user) and the context; the
    /// template is looked up in the current resources (the library's module state). The parent
    /// is accepted and not used: every page is made without one.
    DlgBase2(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId,
             platform::ui::Dialog* parent = nullptr);
    /// Releases the context; the events are not owned. Runs without a window after Close.
    ~DlgBase2() override;

    // IMFCDialog.
    /// Makes the modeless window (a failure is the fatal assertion "ret != 0"), brings it to the
    /// front and shows it.
    void Show() override;
    /// Keeps `closed` unless an event is kept; hides and destroys the window (a failure is the
    /// fatal assertion "ret != 0"); the destroy handler sets the kept event and forgets it.
    void Close(Poco::Event* closed) override;
    /// Enables every control that DisableControls disabled (not "Static" ones, not the ones that
    /// were disabled before) and stops the wait picture.
    void EnableControls() override;
    /// Disables every enabled control but "Static" ones, remembering those already disabled;
    /// `wait` arms the wait picture (shown after 500 ms).
    void DisableControls(bool wait) override;
    /// Keeps the event that Next, Back or Cancel will set, unless one is kept.
    void SetCompletionEvent(Poco::Event* completion) override;
    /// 1 Next, 0 Back, 2 Cancel; meaningless before the page completed.
    int GetResult() override;
    /// A box over the page titled `caption`: "ValidationWarning" (Yes/No, exclamation) or
    /// "ValidationError" (OK, error) and the text, as "%s\n\n%s". True only for a warning
    /// answered No. A greyed page's wait picture stops for the box and restarts at once after.
    bool ShowValidationMessage(const std::wstring& caption, const std::wstring& text, bool isWarning) override;
    /// Escape (key down) runs the cancel handling and is consumed; any other message goes to the
    /// dialog's own pre-translation.
    bool PreTranslateMessage(const platform::ThreadMessage& message) override;
    /// The same look for keys the model routes to the page itself.
    bool preTranslateMessage(const platform::ThreadMessage& message) override;

    /// The dialog id the page was made for.
    const std::wstring& dialogId() const { return dialogId_; }
    const std::shared_ptr<IProductContext>& productContext() const { return context_; }
    int bannerStyle() const { return bannerStyle_; }
    /// The banner picture loaded by onInitDialog; not loaded when the file is missing or the
    /// style is kBannerNone.
    const platform::ui::Image& bannerImage() const { return bannerImage_; }
    bool controlsDisabled() const { return controlsDisabled_; }
    const WaitLoopStaticCtrl& waitControl() const { return waitControl_; }

    /// Lower-cased, true for "1", "true", "good" and "yes"; false otherwise.
    static bool IsTrueText(const std::wstring& text);
    /// The non-empty runs of `text` between any of the separator characters, in order.
    static std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& separators);

protected:
    /// Writes the page's control values into properties; called by Next before the result.
    virtual void StoreValues() = 0;
    /// Fills the page's controls from properties; called at the end of onInitDialog.
    virtual void LoadValues() = 0;
    /// The background disk costing's result: bytes per drive root ("C:\"). Ignored here.
    virtual void OnDiskCostResult(std::map<std::wstring, std::uint64_t> bytesByDrive);

    /// The default initialisation, the wait picture, caption, button texts, LoadValues, the
    /// banner. Pages that override it call it first.
    bool onInitDialog() override;
    /// Next (4000), Back (4001) and Cancel (4002); pages with own commands call it for the rest.
    bool onCommand(int id, int code) override;
    /// The system menu's Close runs the cancel handling.
    void onSysCommand(std::uint32_t command) override;
    /// A page never ends itself: both do nothing.
    void onOK() override;
    void onCancel() override;
    /// Stops the wait picture; the close event is set once the window is gone.
    void onDestroy() override;
    /// Message 1132: a disk-cost result (see StartDiskCosting).
    bool onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                   const std::shared_ptr<void>& payload) override;

    // The three buttons' handlers.
    /// StoreValues, result 1, the completion event set and forgotten.
    void OnNext();
    /// Result 0, the completion event set and forgotten; nothing stored.
    void OnBack();
    /// The cancel handling: unless skipped, the cancel confirmation with Next, Back, Cancel and
    /// Close greyed meanwhile; Resume leaves the page as it was (cancel declined), Exit setup
    /// (or a skipped confirmation) ends the page with result 2.
    void OnCancelCommand();

    void SetBannerStyle(int style) { bannerStyle_ = style; }
    /// Cancel ends the page at once (message pages, the language page).
    void SetSkipCancelConfirmation(bool skip) { skipCancelConfirmation_ = skip; }
    bool cancelDeclined() const { return cancelDeclined_; }

    // Helpers on the page's own controls: a missing control does nothing or reads empty / 0.
    void SetControlText(int controlId, const std::wstring& text);
    std::wstring GetControlText(int controlId) const;
    void SetCheckState(int controlId, int state);
    int GetCheckState(int controlId) const;
    void EnableControl(int controlId, bool enable);
    bool IsControlEnabled(int controlId) const;
    /// Checks the button of `selectedId` among `controlIds` (ended by -1) and unchecks the others.
    void CheckRadioInGroup(const int* controlIds, int selectedId);
    /// A bold copy of the control's font (weight 700).
    void SetControlFontBold(int controlId);
    /// Removes the Close item of the window's system menu.
    void RemoveCloseCommand();
    /// The page text lookup: "#key#" (the key as it stands when `raw`) through FormatString,
    /// every backslash-n a line break.
    std::wstring LoadUIText(const std::wstring& key, bool raw = false) const;
    /// The looked-up text, trimmed, on the control; nothing when it is empty.
    void SetControlTextFromUIText(const std::wstring& key, int controlId);
    /// SetControlTextFromUIText for each pair of text key and control id, in order.
    void SetControlTextsFromUIText(std::initializer_list<std::pair<const wchar_t*, int>> texts);
    /// The context's FormatString of the text as it stands.
    std::wstring FormatText(const std::wstring& text) const;
    /// The property's value as the context gives it; empty when it has none.
    std::wstring GetPropertyValue(const std::wstring& name) const;
    void SetPropertyValue(const std::wstring& name, const std::wstring& value);
    /// The property's value, trimmed, on the control; nothing when it is empty.
    void SetControlTextFromProperty(int controlId, const std::wstring& name);
    /// When the property has a value: the button checked if the trimmed value equals `text`
    /// exactly (with case), unchecked otherwise.
    void CheckIfPropertyEquals(int controlId, const std::wstring& name, const std::wstring& text);
    /// Greys the page with the wait picture and starts the background disk costing; the result
    /// ungreys the page and reaches OnDiskCostResult.
    void StartDiskCosting();

private:
    void SetCompleted(int result);
    void WalkChildrenForDisable();
    void WalkChildrenForEnable();
    void LoadBanner();
    void TakeDiskCostResult(const std::shared_ptr<void>& payload);

    int bannerStyle_ = kBannerTop;
    bool cancelDeclined_ = false;
    int result_ = kResultCancel;  // read only after the page completed
    std::wstring dialogId_;
    std::shared_ptr<IProductContext> context_;
    platform::ui::Image bannerImage_;
    bool skipCancelConfirmation_ = false;
    std::uint32_t templateId_;
    /// The library's resources the page was made under; the cancel confirmation comes from them.
    std::shared_ptr<const platform::ui::ResourceSet> resources_;
    Poco::Event* completionEvent_ = nullptr;
    Poco::Event* closeEvent_ = nullptr;
    WaitLoopStaticCtrl waitControl_;
    bool controlsDisabled_ = false;
    bool waitRequested_ = false;
    /// Controls that were disabled before DisableControls ran; EnableControls leaves them.
    std::vector<platform::ui::WindowHandle> alreadyDisabled_;
};
