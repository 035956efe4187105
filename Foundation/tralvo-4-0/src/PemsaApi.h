// PemsaApi.h — the entry points of the outside statistics library, as the bridge calls them
// (internal; also compiled into the test libraries that stand in for the statistics library).
//
// Texts are NUL-terminated UTF-16. Calls about a statistics record get the record getter,
// which answers the calling thread's current record key.
#pragma once

#include <cstdint>

extern "C" {

using PemsaChar = char16_t;
using PemsaRecordGetter = const PemsaChar* (*)();

using Pemsa_ProcInit_t = int (*)(const PemsaChar* processName, int mode);
using Pemsa_ProcExitNestable_t = void (*)();
using Pemsa_initContextEx_t = void (*)(PemsaRecordGetter getter, const PemsaChar* passport);
using Pemsa_getPassport2_t = int (*)(const PemsaChar* passport, PemsaChar* buffer, int length);
using Pemsa_appendContextInfoEx_t = void (*)(PemsaRecordGetter getter, const PemsaChar* name, const PemsaChar* value);
using Pemsa_appendUserIDEx_t = void (*)(PemsaRecordGetter getter, const PemsaChar* user);
using Pemsa_appendInfoEx_t = void (*)(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* name,
                                      const PemsaChar* value);
using Pemsa_appendInfoToListEx_t = void (*)(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* list,
                                            const PemsaChar* item);
using Pemsa_appendParameterInfoEx_t = void (*)(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* name,
                                               const PemsaChar* value);
using Pemsa_initializeResource_t = void (*)(const PemsaChar* name, std::int64_t value, std::int16_t kind);
using Pemsa_increaseResource_t = void (*)(const PemsaChar* name, std::int64_t amount);
using Pemsa_decreaseResource_t = void (*)(const PemsaChar* name, std::int64_t amount);
using Pemsa_startTimingEx_t = std::int64_t (*)(PemsaRecordGetter getter, const PemsaChar* prefix,
                                               const PemsaChar* name, std::int16_t level);
using Pemsa_endTimingEx_t = void (*)(PemsaRecordGetter getter, std::int64_t timing);
using Pemsa_terminateTimingEx_t = void (*)(PemsaRecordGetter getter, std::int64_t timing);
using Pemsa_appendReturnInfoEx_t = void (*)(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* result);
using Pemsa_appendExceptionInfoEx_t = void (*)(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* error);
using Pemsa_getPassportElement2_t = int (*)(const PemsaChar* passport, int element, PemsaChar* buffer, int length);
using Pemsa_getTraceLevel2_t = std::int16_t (*)(const PemsaChar* passport);

}  // extern "C"

/// The entry points in the order they are bound.
#define TRALVO_PEMSA_ENTRY_POINTS(X) \
    X(Pemsa_ProcInit)                \
    X(Pemsa_ProcExitNestable)        \
    X(Pemsa_initContextEx)           \
    X(Pemsa_getPassport2)            \
    X(Pemsa_appendContextInfoEx)     \
    X(Pemsa_appendUserIDEx)          \
    X(Pemsa_appendInfoEx)            \
    X(Pemsa_appendInfoToListEx)      \
    X(Pemsa_appendParameterInfoEx)   \
    X(Pemsa_initializeResource)      \
    X(Pemsa_increaseResource)        \
    X(Pemsa_decreaseResource)        \
    X(Pemsa_startTimingEx)           \
    X(Pemsa_endTimingEx)             \
    X(Pemsa_terminateTimingEx)       \
    X(Pemsa_appendReturnInfoEx)      \
    X(Pemsa_appendExceptionInfoEx)   \
    X(Pemsa_getPassportElement2)     \
    X(Pemsa_getTraceLevel2)
