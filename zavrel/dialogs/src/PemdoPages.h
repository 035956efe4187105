// PemdoPages.h — the two pages of the Pemdo integration: whether to integrate, and the server's
// location and logon, stored under the Varkit property names. Each writes on Next only.
#pragma once

#include "ConnectionPage.h"

/// "SelectPemdoIntegrate.dialog" (template 6147): `ChoosePemdoIntegration` is "integrate" or
/// "nointegrate"; Next stays disabled until a button is checked.
class DlgPemdoSelect final : public frollin::TwoChoicePage {
public:
    static constexpr std::uint32_t kTemplateId = 6147;
    static constexpr int kIntegrateId = 7084;
    static constexpr int kNoIntegrateId = 7085;

    DlgPemdoSelect(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
};

/// "ChoosePemdoServer.dialog" (template 6146): host, port, user name and password. Next is
/// enabled exactly when host, port and password hold text (the user name may stay empty).
class DlgPemdoServer final : public frollin::ConnectionPage {
public:
    static constexpr std::uint32_t kTemplateId = 6146;
    static constexpr int kHostId = 7071;
    static constexpr int kPortId = 7072;
    static constexpr int kUserId = 7073;
    static constexpr int kPasswordId = 7075;

    DlgPemdoServer(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    /// The fields are filled from `Varkit_Loc`, `Varkit_Port`, `Varkit_Username` (trimmed) and
    /// `Varkit_Password` (as stored); Next writes them back as they stand, in this order.
    bool onInitDialog() override;
};
