// CorvakBuild.h — which of the two builds a translation unit belongs to: its namespace, its
// export macro and the unit type of its general string.
//
// The library is built twice from the same sources. The 16-bit build (corvakw-5-0) defines
// CORVAK_WIDE_UNITS and lives in namespace Corvak500; the 8-bit build (corvak-5-0) defines
// CORVAK_NARROW_UNITS and lives in namespace CorvakA500. Each CMake target passes its define to
// its users, so a consumer of either library includes these headers unchanged.
#pragma once

#if defined(CORVAK_WIDE_UNITS) && defined(CORVAK_NARROW_UNITS)
#error "A translation unit belongs to one build of the library only."
#elif defined(CORVAK_WIDE_UNITS)
#include <corvak/CorvakWExport.h>
#define CORVAK_API CORVAKW_API
#define CORVAK_NAMESPACE Corvak500
#elif defined(CORVAK_NARROW_UNITS)
#include <corvak/CorvakAExport.h>
#define CORVAK_API CORVAKA_API
#define CORVAK_NAMESPACE CorvakA500
#else
#error "Link corvakw-5-0 or corvak-5-0; the target says which build this is."
#endif
