// LibraryIcons.cpp — the library's icon resources that several pages share: the status icons of
// the prerequisite and message pages and the check icons of the feature trees. Each stands in
// for a file of the package's UI resources that is missing, or is shown as it is.
#include "FrollinModule.h"

namespace {

// Shown in 16 x 16 image lists; the message page's icon static shows the same picture.
constexpr int kIconSize = 16;

const frollin::IconRegistration kIcons[]{
    {5165, kIconSize, kIconSize},  // warning
    {5166, kIconSize, kIconSize},  // error
    {5167, kIconSize, kIconSize},  // information
    {7036, kIconSize, kIconSize},  // feature not chosen
    {7037, kIconSize, kIconSize},  // feature that cannot be changed
    {7038, kIconSize, kIconSize},  // feature chosen with all its parts
    {7039, kIconSize, kIconSize},  // feature chosen with some of its parts
};

}  // namespace
