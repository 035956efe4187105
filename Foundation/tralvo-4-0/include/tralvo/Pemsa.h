// Pemsa.h — resource counters and the remote-call hook of the statistics bridge.
//
// The statistics library is optional: without it (or before the trace library has started
// its statistics manager) these calls do nothing.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <string>

namespace Tralvo400 {

/// False when no statistics manager exists; otherwise true, whether or not the library is bound.
TRALVO_API bool PemsaInitializeResource(const std::string& name, std::int64_t value, std::int16_t kind);
TRALVO_API bool PemsaIncreaseResource(const std::string& name, std::int64_t amount);
TRALVO_API bool PemsaDecreaseResource(const std::string& name, std::int64_t amount);

/// A remote-call client hook: connection, function name, buffer, buffer length, out length.
using KaspClientCallback = int (*)(void* connection, const char* function, unsigned char* buffer,
                                   unsigned long length, unsigned long* outLength);

/// The client-end hook: offers the reply's connection ids (the buffer as upper-case
/// hexadecimal text) to the calling thread's scopes, innermost first. Returns 0.
TRALVO_API extern KaspClientCallback KaspClientEndCallback;

}  // namespace Tralvo400
