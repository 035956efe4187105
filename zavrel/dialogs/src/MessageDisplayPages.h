// MessageDisplayPages.h — five small pages that show texts and take little or no input: the
// upgrade confirmation, the message that ends the setup, the notice that the product is already
// installed, the welcome page and the confirmation before a removal. None writes a property.
#pragma once

#include "MessagePages.h"

/// "ShowUpgradeConfirmation.dialog" (template 6145, top banner): "Message1" in bold on 4010,
/// "Message2" on 4011.
class DlgGenericDisplayMessage2 final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 6145;

    DlgGenericDisplayMessage2(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    void StoreValues() override {}
    void LoadValues() override {}
};

/// "ShowMessageDialog.dialog" and "SharedAlwaysFailure.dialog" (template 7109, no banner): a
/// message and its details over one button, Exit setup, which ends the page with result 2 at
/// once. Escape and the Close command still ask for confirmation first. The page can only end
/// with Cancel, so the run ends.
class DlgShowMessageDialog final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 7109;
    static constexpr int kIconId = 5166;
    static constexpr int kDetailsId = 7093;
    static constexpr int kExitButtonId = 4006;

    DlgShowMessageDialog(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void StoreValues() override {}
    void LoadValues() override {}
};

// Controls of template 4501 (full banner) beside the frame's: the hyperlink line.
inline constexpr std::uint32_t kTextPageTemplateId = 4501;
inline constexpr int kLinkCaptionId = 4106;
inline constexpr int kLinkId = 4105;

/// "ShowProductInstalledNew.dialog" and "ShowProductInstalledOld.dialog": the product is there
/// already. Back and Cancel are disabled; Next ends the page with result 2 (the run ends)
/// without asking. The texts follow `$InstallMode`: "InstalledNew..." for "uninstall" or
/// "maintenance" (any case), "InstalledOld..." otherwise.
class DlgShowProductInstalled final : public DlgGenericDisplayMessage3 {
public:
    DlgShowProductInstalled(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
};

/// "ShowWelcomeScreen.dialog": the welcome texts and a link to the supported platforms of the
/// product family (an address set when the library is built).
class DlgWelcome final : public DlgGenericDisplayMessage3 {
public:
    DlgWelcome(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// The address the welcome page's link opens.
    static const wchar_t* SupportedPlatformsAddress();
    const CStaticLink& link() const { return link_; }

protected:
    bool onInitDialog() override;

private:
    CStaticLink link_;
};

/// "VerifyToRemove.dialog": the confirmation before a removal. Back is enabled when the property
/// `EnableBackButton` is "yes", "1" or "true" (any case), except when `DialogArgument` is
/// "ARPRemove" (any case).
class DlgVerifyToRemove final : public DlgGenericDisplayMessage3 {
public:
    DlgVerifyToRemove(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;

private:
    bool backEnabled_ = false;
};
