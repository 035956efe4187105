// SourceTree.cpp — where the source tree lies, fixed when the tests are configured. Kept in this
// one file so the other test sources compile alike in every checkout (and share the cache).
#include "SourceTree.h"

namespace testsupport {

std::filesystem::path sourceTreeFolder() { return ZAVREL_SOURCE_DIR; }

std::filesystem::path samplePackageFolder() { return sourceTreeFolder() / "samples" / "package"; }

}  // namespace testsupport
