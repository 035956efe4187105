// DlgBase.h — the modal page base of the product pages' dispatch build: a page the engine's
// old-style dialog runtime runs with DialogDispatch on its UI session thread, reading and
// writing properties through the engine's IUIContext, validating itself before it ends with
// Next, and keeping the engine's page position.
//
// States: made (result 6, the validating window hidden) → modal (onInitDialog: moved to the
// given position, texts, values, banner) → ended by Next once its values passed validation
// (result 0), by Back (1) or by Exit setup in the cancel confirmation (2); the position is saved
// whenever a button ends it. A page whose values fail validation stays up with its previous
// values back in the properties: what it wrote for the refused attempt is undone, so a refused
// value never outlives the page. The destructor captions and shows the validating window after
// Next and removes it after Cancel.
#pragma once

#include <zavrel/core/ui/UIContext.h>

#include <platform/PageModel.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// What DialogDispatch hands a page: its dialog id, the engine's page position (a negative
/// value leaves the window where its template puts it) and the engine's context.
struct PageArguments {
    std::wstring dialogId;
    int left = -1;
    int top = -1;
    std::shared_ptr<IUIContext> context;
};

class DlgBase : public platform::ui::Dialog {
public:
    // Control ids every page template has.
    static constexpr int kNextButtonId = 4000;
    static constexpr int kBackButtonId = 4001;
    static constexpr int kCancelButtonId = 4002;
    static constexpr int kTitleId = 4010;
    static constexpr int kSubtitleId = 4011;

    // Results: the exit states of DialogDispatch.
    static constexpr int kResultNext = 0;
    static constexpr int kResultBack = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kResultNone = 6;  ///< no button ended the page

    /// The page of the template in the current resources, without a parent, named by its
    /// dialog id; the validating window is hidden (its third operation) while the page is up.
    DlgBase(std::uint32_t templateId, PageArguments arguments);
    /// After Next: the validating window captioned with the page's caption and shown; after
    /// Cancel: the validating window removed. Releases the context.
    ~DlgBase() override;

    /// The exit state: 6 until a button ends the page.
    int result() const { return result_; }
    /// The page's screen position as given, and as saved when a button ended it.
    std::pair<int, int> position() const { return {left_, top_}; }

protected:
    /// Writes the page's values through the context; called by Next before validation.
    virtual void StoreValues() = 0;
    /// Fills the controls from the context; called by onInitDialog.
    virtual void LoadValues() = 0;

    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void onSysCommand(std::uint32_t command) override;
    /// The page ends only through its buttons: both do nothing.
    void onOK() override;
    void onCancel() override;
    /// Escape (key down) runs the cancel handling; anything else goes to the dialog's keys.
    bool preTranslateMessage(const platform::ThreadMessage& message) override;

    // Helpers on the page's own controls: a missing control does nothing or reads empty / 0.
    void SetControlText(int controlId, const std::wstring& text);
    std::wstring GetControlText(int controlId) const;
    void SetCheckState(int controlId, int state);
    int GetCheckState(int controlId) const;
    void EnableControl(int controlId, bool enable);
    void SetControlFontBold(int controlId);
    /// "#key#" through the context's FormatString, every backslash-n a line break.
    std::wstring LoadUIText(const std::wstring& key) const;
    /// For each pair: the looked-up text, trimmed, on the control unless it is empty.
    void SetControlTextsFromUIText(std::initializer_list<std::pair<const wchar_t*, int>> texts);
    /// The property's value as the context's property reader gives it (empty when missing).
    std::wstring GetPropertyValue(const std::wstring& name) const;
    /// Writes through the context's SetValue; the value the property had is kept until the
    /// page's values pass validation, so a refused attempt can be undone.
    void SetPropertyValue(const std::wstring& name, const std::wstring& value);
    void SetControlTextFromProperty(int controlId, const std::wstring& name);
    void CheckIfPropertyEquals(int controlId, const std::wstring& name, const std::wstring& text);

private:
    void OnNext();
    void OnBack();
    void OnCancelCommand();
    void SavePosition();
    /// Runs the dialog's validators over what StoreValues wrote and tells the user what they
    /// found. True when the page may end with Next.
    bool Validate();
    /// Puts back the values the properties had before this attempt's writes, newest first.
    void UndoWrites();
    void LoadBanner();

    int result_ = kResultNone;
    std::wstring dialogId_;
    int left_;
    int top_;
    std::shared_ptr<IUIContext> context_;
    platform::ui::Image bannerImage_;
    bool cancelDeclined_ = false;
    /// The library's resources the page was made under; the cancel confirmation comes from them.
    std::shared_ptr<const platform::ui::ResourceSet> resources_;
    /// The writes of the current Next, each with the value it replaced.
    std::vector<std::pair<std::wstring, std::wstring>> previousValues_;
};
