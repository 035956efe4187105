// SScopeTrace.h — timed scopes of the trace library: the scope opens when the object is made
// and closes (with the elapsed time) when it goes; the trace library decides what it writes.
// Objects belong to the thread that made them and nest as they nest on its stack.
#pragma once

#include <corvak/SStringClasses.h>

#include <memory>

namespace CORVAK_NAMESPACE {

struct ScopeTraceHolder;

// A scope at a trace level (levels outside 0-18 have neither importance nor severity);
// nothing at all when `enabled` is false. `file` must stay valid while the scope is open.
class CORVAK_API SScopeTrace {
public:
    SScopeTrace(bool enabled, int level, const char* file, int line, const char* name);
    ~SScopeTrace();
    SScopeTrace(const SScopeTrace&) = delete;
    SScopeTrace& operator=(const SScopeTrace&) = delete;

private:
    std::unique_ptr<ScopeTraceHolder> m_scope;
};

// An instrumented operation: a scope of importance XL, optionally with the argument
// "Operation", or at a trace level and source position.
class CORVAK_API InstrumentScopeTrace {
public:
    explicit InstrumentScopeTrace(const char* name);
    InstrumentScopeTrace(const char* name, const char* operation);
    InstrumentScopeTrace(int level, const char* name, const char* file, int line);
    ~InstrumentScopeTrace();
    InstrumentScopeTrace(const InstrumentScopeTrace&) = delete;
    InstrumentScopeTrace& operator=(const InstrumentScopeTrace&) = delete;

private:
    std::unique_ptr<ScopeTraceHolder> m_scope;
};

// A root ("Root: name") or a step ("Step: name") of a workflow of `component`; the third
// argument is not used.
class CORVAK_API WorkflowScopeTrace {
public:
    WorkflowScopeTrace(bool root, const char* component, const char* text, const SWCharString& name);
    ~WorkflowScopeTrace();
    WorkflowScopeTrace(const WorkflowScopeTrace&) = delete;
    WorkflowScopeTrace& operator=(const WorkflowScopeTrace&) = delete;

private:
    std::unique_ptr<ScopeTraceHolder> m_scope;
};

} // namespace CORVAK_NAMESPACE
