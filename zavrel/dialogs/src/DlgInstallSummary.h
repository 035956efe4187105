// DlgInstallSummary.h — the install summary page ("ShowInstallSummary.dialog", template 6145):
// the last page before the installation; Next costs the selection on a worker thread and ends
// the page only when every drive that receives files has room, otherwise it shows the disk
// costing dialog and stays. It writes no property.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include <string>

class DlgInstallSummary : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 6145;

    DlgInstallSummary(std::wstring dialogId, std::shared_ptr<IProductContext> context);
    ~DlgInstallSummary() override;

    /// The value of InstallDir as LoadValues read it.
    const std::wstring& installFolder() const { return installFolder_; }

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void onDestroy() override;
    void LoadValues() override;
    void StoreValues() override {}
    void OnDiskCostResult(std::map<std::wstring, std::uint64_t> bytesByDrive) override;

private:
    std::wstring installFolder_;
    /// A costing started by Next has not answered yet.
    bool costingRunning_ = false;
};
