// DisplayConfig.cpp — display mask and widths with their clamps, the two cut texts.
#include <tralvo/Debug.h>
#include <tralvo/DisplayConfig.h>

#include "Echo.h"

#include <cstring>

namespace Tralvo400 {
DisplayConfig::DisplayConfig() = default;

// Outside the free-variables test mode, bits outside the constant are dropped and the default bits
// forced on, so a mask of 0 gives kDefaultMask.
void DisplayConfig::display_mask(FieldMask mask) {
    mask_ = Debug::is_test_freevars() ? mask : (mask & 0x0F7FFF02u) | kDefaultMask;
}

// The unsigned comparison catches negative widths too, as they turn into huge values: 80 stays 80,
// while 200 and -1 both give 127. In the free-variables test mode the width is only cast, so 200
// ends up as -56.
signed char DisplayConfig::dw(int width) {
    if (Debug::is_test_freevars()) return static_cast<signed char>(width);
    return static_cast<unsigned>(width) < 128u ? static_cast<signed char>(width) : static_cast<signed char>(127);
}

void DisplayConfig::administrator(const std::string& text) { Echo::store_cut(administrator_, text); }
void DisplayConfig::console(const std::string& text) { Echo::store_cut(console_, text); }

bool DisplayConfig::operator==(const DisplayConfig& other) const {
    return mask_ == other.mask_ && majorSteps_ == other.majorSteps_ && minorSteps_ == other.minorSteps_ &&
           workflowNames_ == other.workflowNames_ && workflowIds_ == other.workflowIds_ && actors_ == other.actors_ &&
           std::strcmp(administrator_, other.administrator_) == 0 && std::strcmp(console_, other.console_) == 0;
}

}  // namespace Tralvo400
