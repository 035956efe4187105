// GrytPages.h — the two pages of the Gryt integration: whether to install a new Gryt
// repository or use an existing one, and the repository's connection with its password typed
// twice. Each writes its properties on Next only.
#pragma once

#include "ConnectionPage.h"

/// "SelectGryt.dialog" (template 4601): `NewOrExistingGryt` is "new" or "existing"; Next stays
/// disabled until a button is checked.
class DlgGrytSelect final : public frollin::TwoChoicePage {
public:
    static constexpr std::uint32_t kTemplateId = 4601;
    static constexpr int kNewId = 7043;
    static constexpr int kExistingId = 7045;

    DlgGrytSelect(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
};

/// "SetGrytConfig.dialog" (template 6000): repository name and user name (not editable), port,
/// password and its repetition. Next is enabled exactly when the port, the password and the
/// repetition hold text, and stores only when the two passwords are equal (with case);
/// otherwise the error "#Mismatch_GrytPassword#" is shown and the page stays as typed.
class DlgGrytConfig final : public frollin::ConnectionPage {
public:
    static constexpr std::uint32_t kTemplateId = 6000;
    static constexpr int kNameId = 6003;
    static constexpr int kPortId = 6005;
    static constexpr int kUserId = 6008;
    static constexpr int kPasswordId = 6010;
    static constexpr int kConfirmationId = 6012;

    DlgGrytConfig(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    /// The fields from `GrytName`, `GrytPort`, `GrytUserName` (trimmed) and both password
    /// fields from `GrytPassword` (as stored), then `EnableBackButton`. Next writes 6003, 6005,
    /// 6008 and 6010 back as they stand, in this order.
    void LoadValues() override;

private:
    /// The password check before the base's Next.
    void OnNext();

    bool backEnabled_ = false;
};
