// PostInstallPage.h — the post-install instructions page (template 4602): the steps the user
// still has to take, from `PostInstallMessage`, as an HTML list in the page's web browser
// (control 6151). The list is written to a private file of this showing; links in it are not
// followed inside the page: web addresses, folders and a few document types are handed to the
// system's default action, anything else is dropped.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include <string>

class DlgPostInstall final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4602;
    static constexpr int kBrowserId = 6151;

    DlgPostInstall(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// Where the page wrote its HTML; empty when it wrote none.
    const std::wstring& htmlFilePath() const { return htmlFilePath_; }

protected:
    bool onInitDialog() override;
    /// The browser's before-navigate event (see the file's head).
    bool onNotify(platform::ui::Notification& notification) override;
    void LoadValues() override {}
    void StoreValues() override {}

private:
    void ShowSteps();

    bool isUninstall_ = false;
    std::wstring htmlFilePath_;
    bool navigated_ = false;
};
