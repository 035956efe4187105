// RemoteCMSPages.h — the three pages that ask for the connection to the central management
// server of an existing deployment (name, port, administrator and password) and write it into
// four properties on Next only. They behave alike; their templates differ in which fields the
// user may edit.
#pragma once

#include "ConnectionPage.h"

/// "SetRemoteCMSInfo.dialog" (template 7110): name, port and password editable; the user name
/// always comes from `RemoteCMSAdminName`. Next is enabled exactly when all four fields hold
/// text; Back exactly when `EnableBackButton` is "yes", "1" or "true" in any letter case.
class DlgSetRemoteCMSInfo : public frollin::ConnectionPage {
public:
    static constexpr std::uint32_t kTemplateId = 7110;
    static constexpr int kNameId = 6003;
    static constexpr int kPortId = 6005;
    static constexpr int kUserId = 6008;
    static constexpr int kPasswordId = 6010;

    DlgSetRemoteCMSInfo(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    /// For the Tenvark pages: the same page on another template.
    DlgSetRemoteCMSInfo(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId);

    bool onInitDialog() override;
    /// The four fields from `RemoteCMSName`, `RemoteCMSPort`, `RemoteCMSAdminName` and
    /// `RemoteCMSAdminPassword` (trimmed; the password as stored), then `EnableBackButton`.
    /// Next writes them back as they stand, in this order.
    void LoadValues() override;

private:
    bool backEnabled_ = false;
};

/// "SetQrbAddonRemoteCMSInfo.dialog" (template 7135): the same fields editable as on 7110.
class DlgTenvarkAddonSetRemoteCMSInfo final : public DlgSetRemoteCMSInfo {
public:
    static constexpr std::uint32_t kTemplateId = 7135;
    DlgTenvarkAddonSetRemoteCMSInfo(std::wstring dialogId, std::shared_ptr<IProductContext> context);
};

/// "SetQrbRemoteCMSInfo.dialog" (template 7128): only the password is editable; Next writes the
/// loaded name, port and user name back unchanged.
class DlgTenvarkSetRemoteCMSInfo final : public DlgSetRemoteCMSInfo {
public:
    static constexpr std::uint32_t kTemplateId = 7128;
    DlgTenvarkSetRemoteCMSInfo(std::wstring dialogId, std::shared_ptr<IProductContext> context);
};
