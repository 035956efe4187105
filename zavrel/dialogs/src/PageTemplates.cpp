// PageTemplates.cpp — the frame that every wizard page template of the library shares.
#include "PageTemplates.h"

#include <utility>

namespace frollin {

using namespace platform::ui;

namespace {
// Lays out what the wizard pages have in common, so that a page supplies only its own controls.
// WizardPageTemplate places two text lines, then the page's controls, then the separator and the
// three buttons, while the small helpers build single texts and radio buttons.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;
}  // namespace

ControlTemplate StaticText(int id, Rect rect, std::uint32_t extraStyle) {
    return ControlTemplate{id, L"Static", kChild | extraStyle, L"", rect};
}

ControlTemplate AutoRadio(int id, Rect rect, bool startsGroup, std::uint32_t extraStyle) {
    // Pass startsGroup for the first radio of a set only: the group style marks where one mutually
    // exclusive set ends and the next begins.
    return ControlTemplate{id, L"Button",
                           kChild | kStyleTabStop | kButtonAutoRadio | (startsGroup ? kStyleGroup : 0u) | extraStyle,
                           L"", rect};
}

DialogTemplate WizardPageTemplate(std::uint32_t id, std::vector<ControlTemplate> pageControls) {
    DialogTemplate page{id, L"", kStylePopup | kStyleSysMenu, {0, 0, 331, 283}, L"Tahoma 8", {}};
    page.controls.push_back(StaticText(4010, {10, 8, 300, 12}));
    page.controls.push_back(StaticText(4011, {20, 22, 290, 20}));
    // Their place in the list sets the tab order, so the page's controls come before the buttons.
    for (auto& control : pageControls) page.controls.push_back(std::move(control));
    page.controls.push_back(StaticText(4013, {0, 252, 331, 1}, kStaticEtchedHorizontal));
    page.controls.push_back({4001, L"Button", kChild | kStyleTabStop | kButtonPush, L"< Back", {150, 262, 55, 14}});
    page.controls.push_back(
        {4000, L"Button", kChild | kStyleTabStop | kButtonDefaultPush, L"Next >", {207, 262, 55, 14}});
    page.controls.push_back({4002, L"Button", kChild | kStyleTabStop | kButtonPush, L"Cancel", {268, 262, 55, 14}});
    return page;
}

}  // namespace frollin
