// PrerequisitePages.h — the pages that show the product's prerequisite results (computed by
// the engine before the page opens) as a report list: description with a status icon, type
// and status, and the selected row's failure reason below. A blocking prerequisite keeps Next
// disabled. The pages write nothing.
#pragma once

#include "PrerequisiteResults.h"

#include <zavrel/dialogs/DlgBase2.h>

#include <vector>

/// "CheckPreRequisites.dialog" (template 4516): every prerequisite; Next, Retry/Back (4005,
/// labelled Retry when `CheckPreRequisiteRetry` is exactly "true"; it ends the page as Back
/// does and the engine evaluates again) and Cancel.
class DlgPreRequisites : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4516;
    static constexpr int kDetailsId = 5160;
    static constexpr int kListId = 5164;
    static constexpr int kReasonId = 5168;
    static constexpr int kHintId = 5169;
    static constexpr int kRetryBackId = 4005;

    DlgPreRequisites(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    /// For the page that lists only the blocking prerequisites.
    DlgPreRequisites(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId,
                     bool blockingOnly);

    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    bool onNotify(platform::ui::Notification& notification) override;
    void LoadValues() override {}
    void StoreValues() override {}

    /// The selected row's reason, after "Failure_Reason", under the list.
    void ShowFailureReason();

private:
    void LoadStatusIcons(platform::ui::Control& list);
    void FillList(platform::ui::Control& list, const std::wstring& ids);
    std::wstring Text(const std::wstring& key) const { return LoadUIText(key); }

    bool blockingOnly_;
    int rowCount_ = 0;
    std::vector<std::wstring> reasons_;  // per row; empty for a passed row
    int firstFailure_ = -1;
};

/// "CheckQrbPreRequisites.dialog" (template 7127): only the blocking prerequisites, and one
/// button, Exit (7128), which ends the page as Cancel does, without the confirmation.
class DlgTenvarkPreRequisites final : public DlgPreRequisites {
public:
    static constexpr std::uint32_t kTemplateId = 7127;
    static constexpr int kExitId = 7128;

    DlgTenvarkPreRequisites(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
};
