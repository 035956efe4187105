// TraceBridge.h — the bridge from the library's trace calls to the trace library: the trace
// decision, records as trace-library events, the logger's options applied to the main
// device, and the "request" and "sdk" devices. One per process, made by the first trace
// question and never deleted. Internal.
#pragma once

#include <corvak/ParamLineArgs.h>
#include <corvak/STrace.h>

#include <tralvo/InitExit.h>
#include <tralvo/admin/Device.h>

#include <atomic>
#include <memory>
#include <string>

namespace CORVAK_NAMESPACE {

class TraceBridge {
public:
    TraceBridge();
    TraceBridge(const TraceBridge&) = delete;
    TraceBridge& operator=(const TraceBridge&) = delete;

    // Applies the logger's options to the trace library; always true.
    bool Initialize(CParamLineTracker& options);
    bool ShouldTrace(int level, const char* file, int line) const;
    bool Trace(int level, const SLibString& text, const char* file, int line, unsigned flags);
    void Terminate() {}

    // Call contexts (texts are the trace library's serialised contexts, passed unchanged).
    void BeforeOutgoingCall(const std::string& callName, std::string& context);
    bool BeforeIncomingCall(const std::string& callName, const std::string& context);
    void AfterIncomingCall(std::string& reply);
    bool AfterOutgoingCall(const std::string& reply);
    void AfterOutgoingCallNoResponse();
    // Whether the calling thread has a real call context, and whether it carries a passport.
    bool HasLogContext() const;
    bool HasPassport() const;

    // The log folder and the name of the current context's device.
    SLibString LogDir() const;
    SLibString DeviceName() const;

private:
    // Written by Initialize (under the logger's process lock), read by any tracing thread.
    Tralvo400::TralvoInitExit m_library;
    std::atomic<bool> m_verbose{false};
    std::atomic<bool> m_sdkTrace{false};
    std::atomic<bool> m_reqTrace{false};
    // Made by the first Initialize and kept: the atomic pointers are what tracing threads read.
    std::unique_ptr<Tralvo400::Admin::Device> m_sdkOwner;
    std::unique_ptr<Tralvo400::Admin::Device> m_requestOwner;
    std::atomic<Tralvo400::Admin::Device*> m_sdk{nullptr};
    std::atomic<Tralvo400::Admin::Device*> m_request{nullptr};
    std::string m_component;
};

// One row of the level table: level, importance, severity, trace severity, special.
struct TraceLevelRow {
    int level;
    int importance;
    int severity;
    int traceSeverity;
    bool special;
};
// Rows 0 to 18 and the closing row 19.
extern const TraceLevelRow kTraceLevelTable[20];

} // namespace CORVAK_NAMESPACE
