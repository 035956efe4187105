// EndOfRunTemplates.h — internal: the frame of the end-of-run page templates (completion and
// post-install pages): 331 x 283 dialog units, Tahoma 8, a popup with system menu, the page's
// own controls, then the etched line and Back, Next, Cancel, placed lower than on the wizard
// frame of the other pages.
#pragma once

#include <platform/PageModel.h>

#include <cstdint>
#include <vector>

namespace frollin {

/// The template `id`: `pageControls`, then control 4013 (the etched line), Back (4001, disabled
/// when `backDisabled`), Next (4000, the default button) and Cancel (4002).
platform::ui::DialogTemplate EndOfRunPageTemplate(std::uint32_t id, std::vector<platform::ui::ControlTemplate> pageControls,
                                                  bool backDisabled = false);

}  // namespace frollin
