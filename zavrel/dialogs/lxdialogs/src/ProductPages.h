// ProductPages.h — the three product pages (install folders, install type, privacy statement),
// their templates' ids and controls. The same classes are built on either page base
// (ProductPageBase.h).
#pragma once

#include "ProductPageBase.h"

#include <cstdint>

/// The install folder, with the client and server folders shown beside it (template 4504).
class DlgInstallDir final : public ProductPageBase {
public:
    static constexpr std::uint32_t kTemplateId = 4504;
    static constexpr int kFolderId = 5021;
    static constexpr int kBrowseId = 5020;
    static constexpr int kFolderGroupId = 5022;
    static constexpr int kClientGroupId = 7019;
    static constexpr int kClientFolderId = 7059;
    static constexpr int kServerGroupId = 7020;
    static constexpr int kServerFolderId = 7058;

    explicit DlgInstallDir(PageArguments arguments);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    /// The folder field from InstallDir, the two display-only folders from QyCLIENTDIR and QySERVERDIR.
    void LoadValues() override;
    /// InstallDir from the folder field (normalised by the wizard page, with its separator by the
    /// modal page).
    void StoreValues() override;

private:
    void OnBrowse();
    /// Next only with a folder in the field: an empty field is never stored.
    void UpdateNextButton();
};

/// Full or custom install (template 4505); writes InstallType "default" or "custom".
class DlgInstallType final : public ProductPageBase {
public:
    static constexpr std::uint32_t kTemplateId = 4505;
    static constexpr int kFullId = 5030;
    static constexpr int kCustomId = 5031;

    explicit DlgInstallType(PageArguments arguments);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;
};

/// The privacy statement of the setup language and the web update opt-out (template 4502);
/// writes DISABLEWEBUPDATESERVICE "1" or "0".
class DlgPrivacy final : public ProductPageBase {
public:
    static constexpr std::uint32_t kTemplateId = 4502;
    static constexpr int kStatementId = 5002;
    static constexpr int kDisableWebUpdateId = 7024;

    explicit DlgPrivacy(PageArguments arguments);

protected:
    bool onInitDialog() override;
    void LoadValues() override;
    void StoreValues() override;

private:
    void ShowStatement();
};
