// PackageImages.h — the pictures the pages read from the package's files (the banners), kept per
// Windows path for the library's lifetime and checked against their file on every use.
#pragma once

#include <platform/PageResources.h>

#include <string>

namespace frollin {

/// The picture at a Windows path, as platform::ui::loadImageAt reads it. A picture read before
/// is given again while the system root is the same and the host file it was read from is still
/// the same file, unchanged (device, inode, size, modification and change times); anything else
/// reads the file again. A missing or unreadable picture, or a relative path, is never kept.
platform::ui::Image LoadPackageImage(const std::wstring& windowsPath);

}  // namespace frollin
