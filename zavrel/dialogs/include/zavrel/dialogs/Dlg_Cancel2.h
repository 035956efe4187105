// Dlg_Cancel2.h — the modal question whether to quit setup or resume, which every Cancel of a
// page goes through (template 4100).
#pragma once

#include <platform/PageModel.h>

#include <string>

class Dlg_Cancel2 final : public platform::ui::Dialog {
public:
    static constexpr std::uint32_t kTemplateId = 4100;
    static constexpr int kMessageId = 4101;
    static constexpr int kResumeButtonId = 4004;
    static constexpr int kExitButtonId = 4006;

    /// The dialog of template 4100 of the current resources, without a parent.
    Dlg_Cancel2();

    /// Filled by the caller before the dialog runs; an empty field keeps the template's text.
    /// Every two-character sequence backslash-n becomes a line break.
    std::wstring caption;
    std::wstring message;
    std::wstring resumeText;
    std::wstring exitText;

    /// Runs the dialog modally: kIdOk when the user chose Exit setup (a confirmed cancel),
    /// kIdCancel for Resume and for every other way of closing it.
    int Run();

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void onOK() override;
};
