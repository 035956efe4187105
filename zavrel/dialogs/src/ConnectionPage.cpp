// ConnectionPage.cpp — field templates and helpers of the connection pages.
#include "ConnectionPage.h"

#include "PageTemplates.h"

#include <zavrel/core/util/StringUtil.h>

#include <utility>

namespace frollin {

using namespace platform::ui;

// Supplies what wizard pages bound to properties have in common: builders for their control
// templates and two base classes. ConnectionPage fills its fields in LoadValues, re-evaluates Next
// on each edit change that reaches onCommand, and writes the fields back in StoreValues.
// TwoChoicePage follows the same path with two radio buttons and one property. In both, the state
// of Next depends on what the controls hold, not on the properties.
ControlTemplate EditField(int id, Rect rect, std::uint32_t extraStyle) {
    return ControlTemplate{id, L"Edit", kStyleChild | kStyleVisible | kStyleTabStop | extraStyle, L"", rect};
}

ControlTemplate GroupBox(int id, Rect rect) {
    return ControlTemplate{id, L"Button", kStyleChild | kStyleVisible | kButtonGroupBox, L"", rect};
}

DialogTemplate WizardPageTemplateNextDisabled(std::uint32_t id, std::vector<ControlTemplate> pageControls) {
    DialogTemplate page = WizardPageTemplate(id, std::move(pageControls));
    // Next has to start disabled because UpdateNextButton runs only on an edit change. When the
    // properties are empty, no field is filled and no such change arrives.
    for (auto& control : page.controls)
        if (control.id == DlgBase2::kNextButtonId) control.style |= kStyleDisabled;
    return page;
}

bool IsBackButtonText(const std::wstring& value) {
    const std::wstring lowered = StringUtil::ToLowerAscii(value);
    return lowered == L"yes" || lowered == L"1" || lowered == L"true";
}

// Each Field keeps only a pointer to its property name, so the names must outlive the page, as
// string literals do.
ConnectionPage::ConnectionPage(std::wstring dialogId, std::shared_ptr<IProductContext> context,
                               std::uint32_t templateId, std::vector<Field> fields, std::vector<int> required)
    : DlgBase2(std::move(dialogId), std::move(context), templateId),
      fields_(std::move(fields)),
      required_(std::move(required)) {}

bool ConnectionPage::onCommand(int id, int code) {
    // The null test must precede className(), since a command may carry an id without a control.
    // Anything that is not a text change of an edit control goes to the base.
    if (code != kEditChange || item(id) == nullptr || item(id)->className() != L"Edit")
        return DlgBase2::onCommand(id, code);
    UpdateNextButton();
    return true;
}

void ConnectionPage::LoadValues() {
    for (const Field& field : fields_) {
        if (field.password)
            SetPasswordFromProperty(field.controlId, field.property);
        else
            SetControlTextFromProperty(field.controlId, field.property);
    }
}

// Passwords need no branch of their own here. A field the user has emptied overwrites its property
// with an empty text.
void ConnectionPage::StoreValues() {
    for (const Field& field : fields_) SetPropertyValue(field.property, GetControlText(field.controlId));
}

void ConnectionPage::SetPasswordFromProperty(int controlId, const std::wstring& name) {
    const std::wstring value = GetPropertyValue(name);
    if (!value.empty()) SetControlText(controlId, value);
}

bool ConnectionPage::BackButtonRequested() const { return IsBackButtonText(GetPropertyValue(L"EnableBackButton")); }

void ConnectionPage::UpdateNextButton() {
    // One empty required field is enough to disable Next, and the fields after it are no longer
    // read. With no required fields the flag stays true and Next is enabled.
    bool filled = true;
    for (const int id : required_) filled = filled && !GetControlText(id).empty();
    EnableControl(kNextButtonId, filled);
}

TwoChoicePage::TwoChoicePage(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId,
                             const wchar_t* property, Choice first, Choice second)
    : DlgBase2(std::move(dialogId), std::move(context), templateId), property_(property), first_(first), second_(second) {}

bool TwoChoicePage::onInitDialog() {
    DlgBase2::onInitDialog();
    // This follows the base's initialisation so that a choice loaded from the property counts. It
    // only disables Next; enabling it is left to onCommand.
    if (GetCheckState(first_.buttonId) != 1 && GetCheckState(second_.buttonId) != 1) EnableControl(kNextButtonId, false);
    return true;
}

bool TwoChoicePage::onCommand(int id, int code) {
    if (id != first_.buttonId && id != second_.buttonId) return DlgBase2::onCommand(id, code);
    // Both states are written on each choice, which keeps the buttons exclusive: choosing the
    // second sets the first to 0 and the second to 1.
    SetCheckState(first_.buttonId, id == first_.buttonId ? 1 : 0);
    SetCheckState(second_.buttonId, id == second_.buttonId ? 1 : 0);
    EnableControl(kNextButtonId, true);
    return true;
}

// With the property empty neither button changes, so neither is checked.
void TwoChoicePage::LoadValues() {
    CheckIfPropertyEquals(first_.buttonId, property_, first_.keyword);
    CheckIfPropertyEquals(second_.buttonId, property_, second_.keyword);
}

void TwoChoicePage::StoreValues() {
    // Only the second button is tested, so with neither checked the first keyword would be stored.
    // The disabled Next is what makes the user choose first.
    SetPropertyValue(property_, GetCheckState(second_.buttonId) == 1 ? second_.keyword : first_.keyword);
}

}  // namespace frollin
