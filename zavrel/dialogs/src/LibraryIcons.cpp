// LibraryIcons.cpp — the library's icon resources that several pages share: the status icons of
// the prerequisite and message pages and the check icons of the feature trees. Each stands in
// for a file of the package's UI resources that is missing, or is shown as it is.
#include "FrollinModule.h"

namespace {

using platform::ui::ImageLook;

// Shown in 16 x 16 image lists; the message page's icon static shows the same picture.
constexpr int kIconSize = 16;

const frollin::IconRegistration kIcons[]{
    {5165, kIconSize, kIconSize},  // warning
    {5166, kIconSize, kIconSize},  // error
    {5167, kIconSize, kIconSize},  // information
    // The feature check icons look like the system's check box in the state they stand for.
    {7036, kIconSize, kIconSize, ImageLook::CheckBoxUnchecked},      // feature not chosen
    {7037, kIconSize, kIconSize, ImageLook::CheckBoxDisabled},       // feature that cannot be changed
    {7038, kIconSize, kIconSize, ImageLook::CheckBoxChecked},        // feature chosen with all its parts
    {7039, kIconSize, kIconSize, ImageLook::CheckBoxPartlyChecked},  // feature chosen with some of its parts
};

}  // namespace
