// PageTemplates.h — the frame that every wizard page template of the library shares: 331 x 283
// dialog units, Tahoma 8, a popup with title bar and system menu; the title (4010) and subtitle
// (4011) on the banner at the top, the page's own controls, then the etched line (4013) and
// Back (4001), Next (4000, the default button) and Cancel (4002) at the bottom.
#pragma once

#include <platform/PageModel.h>

#include <cstdint>
#include <string>
#include <vector>

namespace frollin {

/// The template `id` with `pageControls` between the frame's top and bottom controls.
platform::ui::DialogTemplate WizardPageTemplate(std::uint32_t id, std::vector<platform::ui::ControlTemplate> pageControls);

/// A static text at `rect`.
platform::ui::ControlTemplate StaticText(int id, platform::ui::Rect rect, std::uint32_t extraStyle = 0);
/// An automatic radio button at `rect`; `startsGroup` for the first of its group.
platform::ui::ControlTemplate AutoRadio(int id, platform::ui::Rect rect, bool startsGroup, std::uint32_t extraStyle = 0);

}  // namespace frollin
