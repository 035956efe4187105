// MessagePages.h — the pages that only tell the user something: the message page with its
// optional link, the windowless page that returns at once, and the base of the text-only
// wizard pages.
#pragma once

#include "StaticLink.h"

#include <zavrel/dialogs/DlgBase2.h>

#include <string>

/// A page without a window: Show completes it at once with result 0 (as Back).
class QuickReturnWithNoUserInput final : public IMFCDialog {
public:
    /// Sets the kept completion event (when one is kept).
    void Show() override;
    /// Sets the given event at once.
    void Close(Poco::Event* closed) override;
    void EnableControls() override {}
    void DisableControls(bool /*wait*/) override {}
    /// Keeps the event, replacing an earlier one.
    void SetCompletionEvent(Poco::Event* completion) override { completion_ = completion; }
    int GetResult() override { return DlgBase2::kResultBack; }
    /// Shows nothing; false.
    bool ShowValidationMessage(const std::wstring&, const std::wstring&, bool) override { return false; }
    bool PreTranslateMessage(const platform::ThreadMessage&) override { return false; }

private:
    Poco::Event* completion_ = nullptr;
};

/// The message page (template 7111, no banner): the icon and title of "DialogType", the text of
/// "UnformattedMessage", and a link: the web address in the text, else "Hyperlink" shown as
/// "HyperlinkName". OK ends it as Next; Cancel and Escape end it at once, without confirmation.
class DlgSimpleMessage final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 7111;
    static constexpr int kIconId = 7089;
    static constexpr int kMessageId = 7087;
    static constexpr int kSeparatorId = 7088;
    static constexpr int kLinkId = 7090;
    static constexpr int kOkButtonId = 1;

    DlgSimpleMessage(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// The link control over 7090 (its target, and its colour once opened).
    const CStaticLink& link() const { return link_; }

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void StoreValues() override {}
    void LoadValues() override {}

private:
    CStaticLink link_;
};

/// The base of the text-only wizard pages on the full banner (style 0): after the page base's
/// initialisation, the texts "Message" on 4010 and "Description" on 4011 (each only when not
/// empty). No values of its own.
class DlgGenericDisplayMessage3 : public DlgBase2 {
public:
    DlgGenericDisplayMessage3(std::wstring dialogId, std::shared_ptr<IProductContext> context,
                              std::uint32_t templateId, platform::ui::Dialog* parent = nullptr);

protected:
    bool onInitDialog() override;
    void StoreValues() override {}
    void LoadValues() override {}
};
