// EngineVersion.h — the version of this engine build.
#pragma once

#include <string>

namespace zavrel {

/// The engine's version text ("major.minor.patch"), taken from the build.
std::wstring EngineVersion();

}  // namespace zavrel
