// ConnectionPage.cpp — field templates and helpers of the connection pages.
#include "ConnectionPage.h"

#include "PageTemplates.h"

#include <zavrel/core/util/StringUtil.h>

#include <utility>

namespace frollin {

using namespace platform::ui;

ControlTemplate EditField(int id, Rect rect, std::uint32_t extraStyle) {
    return ControlTemplate{id, L"Edit", kStyleChild | kStyleVisible | kStyleTabStop | extraStyle, L"", rect};
}

ControlTemplate GroupBox(int id, Rect rect) {
    return ControlTemplate{id, L"Button", kStyleChild | kStyleVisible | kButtonGroupBox, L"", rect};
}

DialogTemplate WizardPageTemplateNextDisabled(std::uint32_t id, std::vector<ControlTemplate> pageControls) {
    DialogTemplate page = WizardPageTemplate(id, std::move(pageControls));
    for (auto& control : page.controls)
        if (control.id == DlgBase2::kNextButtonId) control.style |= kStyleDisabled;
    return page;
}

bool IsBackButtonText(const std::wstring& value) {
    const std::wstring lowered = StringUtil::ToLowerAscii(value);
    return lowered == L"yes" || lowered == L"1" || lowered == L"true";
}

bool ConnectionPage::BackButtonRequested() const { return IsBackButtonText(GetPropertyValue(L"EnableBackButton")); }

void ConnectionPage::SetPasswordFromProperty(int controlId, const std::wstring& name) {
    const std::wstring value = GetPropertyValue(name);
    if (!value.empty()) SetControlText(controlId, value);
}

void ConnectionPage::EnableNextWhenFilled(std::initializer_list<int> required) {
    bool filled = true;
    for (const int id : required) filled = filled && !GetControlText(id).empty();
    EnableControl(kNextButtonId, filled);
}

}  // namespace frollin
