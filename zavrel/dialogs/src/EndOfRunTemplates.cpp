// EndOfRunTemplates.cpp — the frame of the end-of-run page templates.
#include "EndOfRunTemplates.h"

#include "PageTemplates.h"

#include <utility>

namespace frollin {

using namespace platform::ui;

DialogTemplate EndOfRunPageTemplate(std::uint32_t id, std::vector<ControlTemplate> pageControls, bool backDisabled) {
    constexpr std::uint32_t kButton = kStyleChild | kStyleVisible | kStyleTabStop;
    // The caller's controls are moved in first and the frame's are appended, so the frame always
    // comes last in the list: line, Back, Next, Cancel.
    DialogTemplate page{id, L"", kStylePopup | kStyleSysMenu, {0, 0, 331, 283}, L"Tahoma 8", std::move(pageControls)};
    page.controls.push_back(StaticText(4013, {2, 256, 332, 1}, kStaticEtchedHorizontal));
    // Back keeps its place and id when disabled; only the extra style bit differs, so a page can
    // enable it later.
    page.controls.push_back({4001, L"Button", kButton | kButtonPush | (backDisabled ? kStyleDisabled : 0u), L"< Back",
                             {141, 263, 55, 14}});
    page.controls.push_back({4000, L"Button", kButton | kButtonDefaultPush, L"Next >", {201, 263, 55, 14}});
    page.controls.push_back({4002, L"Button", kButton | kButtonPush, L"Cancel", {263, 263, 55, 14}});
    return page;
}

}  // namespace frollin
