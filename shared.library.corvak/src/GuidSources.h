// GuidSources.h — lets the library's own tests replace the two sources a new GUID is drawn
// from: the system's GUID creation and the cryptographic random source of the fallback.
// Internal: not exported from the library.
#pragma once

#include <corvak/CorvakBuild.h>

#include <functional>

namespace CORVAK_NAMESPACE {

// Replaces (or, with an empty function, restores) the system's GUID creation: fills 16 bytes,
// false when it failed.
void setGuidCreatorForTests(std::function<bool(unsigned char (&bytes)[16])> creator);
// Replaces (or restores) the random source of the fallback: fills count bytes, false on failure.
void setGuidRandomSourceForTests(std::function<bool(unsigned char* bytes, unsigned count)> source);

} // namespace CORVAK_NAMESPACE
