// SourceTree.h — test support: folders of the source tree that tests read (sample packages).
#pragma once

#include <filesystem>

namespace testsupport {

/// The root of the source tree.
std::filesystem::path sourceTreeFolder();

/// The sample product package (samples/package) of the source tree.
std::filesystem::path samplePackageFolder();

}  // namespace testsupport
