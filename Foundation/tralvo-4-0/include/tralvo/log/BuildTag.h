// BuildTag.h — the description of this build that log file headers carry.
#pragma once

#include <tralvo/TralvoExport.h>

#include <iosfwd>

namespace Tralvo400 {

struct TRALVO_API BuildTag {
    /// The text between the groups.
    const char* separator = " ";
};

/// "Build{release date='..' time='..'}" OS{..} Compiler{..}, the groups separated.
TRALVO_API std::ostream& operator<<(std::ostream& os, const BuildTag& tag);

}  // namespace Tralvo400
