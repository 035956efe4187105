// RemoteCMSPages.cpp — the remote CMS connection pages, their three templates and their makers.
#include "RemoteCMSPages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

#include <vector>

namespace {

using namespace platform::ui;
using frollin::EditField;
using frollin::GroupBox;
using frollin::StaticText;
using P = DlgSetRemoteCMSInfo;

// The fields of the three templates; `serverEditable` is false on 7128, where only the
// password can be changed. The user name is never editable. `top` moves the fields down on
// the add-on's layout.
std::vector<ControlTemplate> ConnectionFields(bool serverEditable, int top) {
    // Zero adds no style bit, so the fields stay editable. This value goes to the name and port
    // only: the user name is disabled in every template and the password in none.
    const std::uint32_t server = serverEditable ? 0 : kStyleDisabled;
    // Every row is placed relative to `top`, so one number moves both groups together. With 60 the
    // first box spans 60 to 110 and the second 118 to 168; with 70 they end at 120 and 178. The
    // literal ids 6001 to 6009 are the boxes and labels that onInitDialog fills, so a change here
    // must be made there too.
    return {
        GroupBox(6001, {20, top, 290, 50}),
        StaticText(6002, {30, top + 14, 90, 10}),
        EditField(P::kNameId, {125, top + 12, 175, 12}, server),
        StaticText(6004, {30, top + 32, 90, 10}),
        EditField(P::kPortId, {125, top + 30, 60, 12}, kEditNumber | server),
        GroupBox(6006, {20, top + 58, 290, 50}),
        StaticText(6007, {30, top + 72, 90, 10}),
        EditField(P::kUserId, {125, top + 70, 175, 12}, kStyleDisabled),
        StaticText(6009, {30, top + 90, 90, 10}),
        EditField(P::kPasswordId, {125, top + 88, 175, 12}, kEditPassword),
    };
}

// Next starts out disabled in all three templates, so an incomplete page cannot be left by it
// before the fields have been looked at.
const frollin::TemplateRegistration kTemplate7110(
    frollin::WizardPageTemplateNextDisabled(DlgSetRemoteCMSInfo::kTemplateId, ConnectionFields(true, 60)));
const frollin::TemplateRegistration kTemplate7135(
    frollin::WizardPageTemplateNextDisabled(DlgTenvarkAddonSetRemoteCMSInfo::kTemplateId, ConnectionFields(true, 70)));
const frollin::TemplateRegistration kTemplate7128(
    frollin::WizardPageTemplateNextDisabled(DlgTenvarkSetRemoteCMSInfo::kTemplateId, ConnectionFields(false, 60)));

}  // namespace

DlgSetRemoteCMSInfo::DlgSetRemoteCMSInfo(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgSetRemoteCMSInfo(std::move(dialogId), std::move(context), kTemplateId) {}

// All three pages share this field table; only the template differs. Each row ties a control to
// the property it is loaded from and written to, in row order, and the `true` marks the password.
// The second list names the fields that must hold text before Next is enabled. The user name is
// among them although it cannot be typed, so an empty `RemoteCMSAdminName` keeps Next disabled.
DlgSetRemoteCMSInfo::DlgSetRemoteCMSInfo(std::wstring dialogId, std::shared_ptr<IProductContext> context,
                                         std::uint32_t templateId)
    : ConnectionPage(std::move(dialogId), std::move(context), templateId,
                     {{kNameId, L"RemoteCMSName"},
                      {kPortId, L"RemoteCMSPort"},
                      {kUserId, L"RemoteCMSAdminName"},
                      {kPasswordId, L"RemoteCMSAdminPassword", true}},
                     {kNameId, kPortId, kUserId, kPasswordId}) {}

bool DlgSetRemoteCMSInfo::onInitDialog() {
    DlgBase2::onInitDialog();
    // The flag is false until LoadValues has read the property, so the values must be loaded
    // before this line for Back to become available.
    EnableControl(kBackButtonId, backEnabled_);
    // These are keys of UI texts, not properties. `RemoteCMSName` and `RemoteCMSPort` also name
    // properties in the constructor's table, but here they give the captions of labels 6002 and
    // 6004.
    SetControlTextsFromUIText({{L"ConfigureRemoteCMS", kTitleId},
                               {L"SpecifyRemoteCMS", kSubtitleId},
                               {L"RemoteCMSConnectionInfo", 6001},
                               {L"RemoteCMSName", 6002},
                               {L"RemoteCMSPort", 6004},
                               {L"RemoteCMSAdminLogonInfo", 6006},
                               {L"RemoteCMSUser", 6007},
                               {L"RemoteCMSPassword", 6009}});
    SetControlFontBold(kTitleId);
    return true;
}

void DlgSetRemoteCMSInfo::LoadValues() {
    // The four fields are loaded by the base class; only the Back flag is added here, and
    // onInitDialog applies it to the button.
    ConnectionPage::LoadValues();
    backEnabled_ = BackButtonRequested();
}

// Inside this class kTemplateId is its own 7135, which hides the base's 7110. Without that
// constant the page would silently use the base template.
DlgTenvarkAddonSetRemoteCMSInfo::DlgTenvarkAddonSetRemoteCMSInfo(std::wstring dialogId,
                                                                 std::shared_ptr<IProductContext> context)
    : DlgSetRemoteCMSInfo(std::move(dialogId), std::move(context), kTemplateId) {}

// Passes 7128 in the same way. Name and port are disabled only by the template; they remain in the
// inherited field table and so are still loaded and stored.
DlgTenvarkSetRemoteCMSInfo::DlgTenvarkSetRemoteCMSInfo(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgSetRemoteCMSInfo(std::move(dialogId), std::move(context), kTemplateId) {}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgSetRemoteCMSInfo(const std::wstring& dialogId,
                                                    const std::shared_ptr<IProductContext>& context) {
    // The id is handed on as the caller spelled it, since the factory's lookup ignores letter case
    // but passes the original text to the maker.
    return std::make_shared<DlgSetRemoteCMSInfo>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkAddonSetRemoteCMSInfo(const std::wstring& dialogId,
                                                                const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkAddonSetRemoteCMSInfo>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkSetRemoteCMSInfo(const std::wstring& dialogId,
                                                           const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkSetRemoteCMSInfo>(dialogId, context);
}
