// TestPemsa.cpp — a stand-in for the outside statistics library, built for the bridge's tests.
//
// Records every call as one line of text ("name(arg,arg,...)") that the tests read back with
// TestPemsa_calls(). Built twice: with all entry points, and without Pemsa_getTraceLevel2.
#include "PemsaApi.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Implements the Pemsa entry points as a recorder with canned answers. Most entry points format
// their arguments through utf8() and key() and hand one line to record(), which appends it to
// g_calls; the two passport calls leave no line and answer through copy_out() instead.
// TestPemsa_reset() empties the log and sets the results to be returned, the code under test then
// makes its calls, and TestPemsa_calls() hands back the log. The log and the settings are
// process-wide, so a test that doesn't reset first still sees the lines of the one before.
std::mutex g_lock;
std::string g_calls;
int g_procInitResult = 0;
int g_traceLevel = 0;
int g_passportAnswer = 0;  // 0: the real size; otherwise the size the passport calls claim

std::string utf8(const PemsaChar* text) {
    std::string out;
    if (text == nullptr) return "(null)";
    for (; *text != 0; ++text) {
        const char16_t c = *text;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A backslash, the u, four hex digits and the terminator take 7 bytes; a char16_t
            // never needs more than four digits.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Takes g_lock itself, and std::mutex is not recursive, so it must not be called with the lock
// held. Callers build the whole line beforehand, which keeps lines from different threads from
// mixing.
void record(const std::string& line) {
    std::lock_guard guard(g_lock);
    g_calls += line;
    g_calls += '\n';
}

// Calls the getter during the recorded call, on the calling thread, so the log shows the key as it
// was at that moment. A null getter gives "key=?", while a getter that returns null gives
// "key=(null)".
std::string key(PemsaRecordGetter getter) { return getter != nullptr ? "key=" + utf8(getter()) : "key=?"; }

// Follows a two-step protocol: a null buffer or a length of 0 asks for the size, counted without
// the terminator; otherwise at most length - 1 units are copied and terminated. "P:AB" reports 4
// and needs a buffer of 5; with length 3 it yields "P:" and returns 2.
int copy_out(const std::string& text, PemsaChar* buffer, int length) {
    // Only the size query is answered with the claimed size. The copying call still returns the
    // real count, so a caller can be given two figures that disagree. As 0 means "off", a size of
    // 0 cannot be claimed.
    if (g_passportAnswer != 0 && buffer == nullptr) return g_passportAnswer;
    if (buffer == nullptr || length == 0) return static_cast<int>(text.size());
    int n = 0;
    for (; n + 1 < length && n < static_cast<int>(text.size()); ++n) buffer[n] = static_cast<PemsaChar>(text[n]);
    buffer[n] = 0;
    return n;
}

}  // namespace

// C linkage keeps the names unmangled, so they can be looked up by their plain text, and default
// visibility exports them even if the build hides symbols.
#define TEST_PEMSA_API extern "C" __attribute__((visibility("default")))

TEST_PEMSA_API const char* TestPemsa_calls() {
    std::lock_guard guard(g_lock);
    // The static copy keeps the returned pointer valid after the lock is released, and later
    // records don't change it. The next call of this function overwrites it.
    static std::string copy;
    copy = g_calls;
    return copy.c_str();
}

// Also ends a claimed passport size, so TestPemsa_passport_answer() has to come after the reset.
TEST_PEMSA_API void TestPemsa_reset(int procInitResult, int traceLevel) {
    std::lock_guard guard(g_lock);
    g_calls.clear();
    g_procInitResult = procInitResult;
    g_traceLevel = traceLevel;
    g_passportAnswer = 0;
}

/// Makes the passport calls claim `size` units when asked for the size.
TEST_PEMSA_API void TestPemsa_passport_answer(int size) {
    std::lock_guard guard(g_lock);
    g_passportAnswer = size;
}

// Records before it answers, so an initialization that is set to fail still leaves its line.
TEST_PEMSA_API int Pemsa_ProcInit(const PemsaChar* name, int mode) {
    record("ProcInit(" + utf8(name) + "," + std::to_string(mode) + ")");
    return g_procInitResult;
}

TEST_PEMSA_API void Pemsa_ProcExitNestable() { record("ProcExitNestable()"); }

TEST_PEMSA_API void Pemsa_initContextEx(PemsaRecordGetter getter, const PemsaChar* passport) {
    record("initContextEx(" + key(getter) + "," + utf8(passport) + ")");
}

// The answer is derived from the input, "AB" giving "P:AB", so a test can tell which passport was
// passed although no line is recorded.
TEST_PEMSA_API int Pemsa_getPassport2(const PemsaChar* passport, PemsaChar* buffer, int length) {
    return copy_out("P:" + utf8(passport), buffer, length);
}

TEST_PEMSA_API void Pemsa_appendContextInfoEx(PemsaRecordGetter getter, const PemsaChar* name, const PemsaChar* value) {
    record("appendContextInfoEx(" + key(getter) + "," + utf8(name) + "," + utf8(value) + ")");
}

TEST_PEMSA_API void Pemsa_appendUserIDEx(PemsaRecordGetter getter, const PemsaChar* user) {
    record("appendUserIDEx(" + key(getter) + "," + utf8(user) + ")");
}

TEST_PEMSA_API void Pemsa_appendInfoEx(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* name,
                                       const PemsaChar* value) {
    record("appendInfoEx(" + key(getter) + "," + std::to_string(timing) + "," + utf8(name) + "," + utf8(value) + ")");
}

TEST_PEMSA_API void Pemsa_appendInfoToListEx(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* list,
                                             const PemsaChar* item) {
    record("appendInfoToListEx(" + key(getter) + "," + std::to_string(timing) + "," + utf8(list) + "," + utf8(item) +
           ")");
}

TEST_PEMSA_API void Pemsa_appendParameterInfoEx(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* name,
                                                const PemsaChar* value) {
    record("appendParameterInfoEx(" + key(getter) + "," + std::to_string(timing) + "," + utf8(name) + "," +
           utf8(value) + ")");
}

TEST_PEMSA_API void Pemsa_initializeResource(const PemsaChar* name, std::int64_t value, std::int16_t kind) {
    record("initializeResource(" + utf8(name) + "," + std::to_string(value) + "," + std::to_string(kind) + ")");
}

TEST_PEMSA_API void Pemsa_increaseResource(const PemsaChar* name, std::int64_t amount) {
    record("increaseResource(" + utf8(name) + "," + std::to_string(amount) + ")");
}

TEST_PEMSA_API void Pemsa_decreaseResource(const PemsaChar* name, std::int64_t amount) {
    record("decreaseResource(" + utf8(name) + "," + std::to_string(amount) + ")");
}

TEST_PEMSA_API std::int64_t Pemsa_startTimingEx(PemsaRecordGetter getter, const PemsaChar* prefix,
                                                const PemsaChar* name, std::int16_t level) {
    record("startTimingEx(" + key(getter) + "," + utf8(prefix) + "," + utf8(name) + "," + std::to_string(level) + ")");
    // A fixed handle that tests can look for in later lines, such as "endTimingEx(key=...,42)".
    return 42;
}

TEST_PEMSA_API void Pemsa_endTimingEx(PemsaRecordGetter getter, std::int64_t timing) {
    record("endTimingEx(" + key(getter) + "," + std::to_string(timing) + ")");
}

TEST_PEMSA_API void Pemsa_terminateTimingEx(PemsaRecordGetter getter, std::int64_t timing) {
    record("terminateTimingEx(" + key(getter) + "," + std::to_string(timing) + ")");
}

TEST_PEMSA_API void Pemsa_appendReturnInfoEx(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* result) {
    record("appendReturnInfoEx(" + key(getter) + "," + std::to_string(timing) + "," + utf8(result) + ")");
}

TEST_PEMSA_API void Pemsa_appendExceptionInfoEx(PemsaRecordGetter getter, std::int64_t timing, const PemsaChar* error) {
    record("appendExceptionInfoEx(" + key(getter) + "," + std::to_string(timing) + "," + utf8(error) + ")");
}

// The element number becomes part of the answer: element 3 of "AB" gives "E3:AB".
TEST_PEMSA_API int Pemsa_getPassportElement2(const PemsaChar* passport, int element, PemsaChar* buffer, int length) {
    return copy_out("E" + std::to_string(element) + ":" + utf8(passport), buffer, length);
}

#ifndef TEST_PEMSA_WITHOUT_TRACE_LEVEL
// Absent when TEST_PEMSA_WITHOUT_TRACE_LEVEL is defined, so a lookup of this name finds nothing in
// that build.
TEST_PEMSA_API std::int16_t Pemsa_getTraceLevel2(const PemsaChar* passport) {
    record("getTraceLevel2(" + utf8(passport) + ")");
    return static_cast<std::int16_t>(g_traceLevel);
}
#endif
