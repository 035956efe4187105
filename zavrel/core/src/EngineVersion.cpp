// EngineVersion.cpp — the version of this engine build, set by the build system.
#include <zavrel/core/EngineVersion.h>

#ifndef ZAVREL_ENGINE_VERSION
#error "ZAVREL_ENGINE_VERSION must be defined by the build"
#endif

#define ZAVREL_WIDEN2(x) L##x
#define ZAVREL_WIDEN(x) ZAVREL_WIDEN2(x)

namespace zavrel {

std::wstring EngineVersion() { return ZAVREL_WIDEN(ZAVREL_ENGINE_VERSION); }

}  // namespace zavrel
