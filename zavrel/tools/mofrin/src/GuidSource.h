// GuidSource.h — where newGuidString takes its GUIDs from; tests put a failing source in.
#pragma once

#include <platform/Guid.h>

using GuidSource = bool (*)(platform::Guid&);

/// Sets the source (null: the platform's generator) and answers the previous one.
GuidSource setGuidSource(GuidSource source);
