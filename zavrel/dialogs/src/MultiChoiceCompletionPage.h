// MultiChoiceCompletionPage.h — the completion page with several follow-up choices (template
// 4606): the outcome of the run and the consolidated error log as on the one-box pages, and
// one check box per choice the product describes in `CheckBoxStringIDs` (labels) and
// `CheckBoxNames` (names). The names of the checked boxes, joined with "|", go into
// `CheckBoxSelection` on Next; the boxes start checked when their whole name is in it.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include "ErrorLogLink.h"

#include <string>
#include <vector>

class DlgInstallCompleteMultiCheckBox final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4606;
    static constexpr int kLinkId = 7139;

    DlgInstallCompleteMultiCheckBox(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// The consolidated error log the link opens; empty when there is none.
    const std::wstring& errorLogPath() const { return errorLog_.path(); }
    /// The link to the consolidated error log (subclassed only when there is a log).
    const CStaticLink& errorLogLink() const { return errorLog_.link(); }

protected:
    /// Reads the choices and the flags and makes the check boxes (none on an uninstall or
    /// after an error box).
    void LoadValues() override;
    /// Outcome texts, the link, the two lines appended to the error log, initial checks.
    bool onInitDialog() override;
    /// Writes `CheckBoxSelection` (empty when no box is checked or none was made).
    void StoreValues() override;
    /// Cancel (disabled anyway) does nothing on this page; Escape still runs the cancel handling.
    bool onCommand(int id, int code) override;

private:
    bool isUninstall_ = false;
    bool backEnabled_ = false;
    bool failed_ = false;
    std::vector<std::wstring> labels_;
    std::vector<std::wstring> names_;
    std::wstring selection_;
    /// The ids of the boxes made, in entry order (the page's window owns the controls).
    std::vector<int> checkBoxIds_;
    frollin::ErrorLogLink errorLog_{kLinkId};
};
