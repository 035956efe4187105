// SScopeTrace.cpp — the three scope-trace classes over the trace library's timed scopes.
#include <corvak/SScopeTrace.h>

#include "HostText.h"
#include "TraceBridge.h"
#include "WideText.h"

#include <tralvo/EventInfo.h>
#include <tralvo/scope/Builder.h>
#include <tralvo/scope/Scope.h>

namespace CORVAK_NAMESPACE {

// The timed scope, made in place: it opens here and closes when the holder goes.
struct ScopeTraceHolder {
    ScopeTraceHolder(const Tralvo400::Scope::Builder& builder, const std::string& title) : scope(builder, title) {}
    Tralvo400::Scope::TimedScope scope;
};

namespace {

using namespace Tralvo400;

const TraceLevelRow& rowOf(int level) { return kTraceLevelTable[static_cast<unsigned>(level) <= 18u ? level : 19]; }

EventInfo levelEvent(int level, const char* file, int line) {
    const TraceLevelRow& row = rowOf(level);
    return EventInfo(static_cast<Imp>(row.importance), static_cast<Sev>(row.severity), At(file, line));
}

// Library start-up for scopes made before any trace question.
void ensureLibrary() { static const TralvoInitExit library; }

Scope::Builder described(const EventInfo& event, const std::string& name, int mode) {
    Scope::Builder builder(event);
    builder.name(name);
    builder.exception_severity(static_cast<Sev>(mode));
    builder.do_architect(std::string());
    builder.do_developer(std::string());
    builder.step(std::string(), std::string());
    return builder;
}

std::string text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

} // namespace

SScopeTrace::SScopeTrace(bool enabled, int level, const char* file, int line, const char* name) {
    if (!enabled)
        return;
    ensureLibrary();
    Scope::Builder builder(levelEvent(level, file, line));
    builder.name(text(name));
    m_scope = std::make_unique<ScopeTraceHolder>(builder, text(name));
}
SScopeTrace::~SScopeTrace() = default;

InstrumentScopeTrace::InstrumentScopeTrace(const char* name) {
    ensureLibrary();
    m_scope = std::make_unique<ScopeTraceHolder>(described(Tralvo400::XL, text(name), 0), text(name));
}

InstrumentScopeTrace::InstrumentScopeTrace(const char* name, const char* operation) {
    ensureLibrary();
    Scope::Builder builder = described(Tralvo400::XL, text(name), 0);
    builder.do_arg("Operation", text(operation));
    m_scope = std::make_unique<ScopeTraceHolder>(builder, text(name));
}

InstrumentScopeTrace::InstrumentScopeTrace(int level, const char* name, const char* file, int line) {
    ensureLibrary();
    m_scope = std::make_unique<ScopeTraceHolder>(
        described(levelEvent(level, file, line), text(name), rowOf(level).severity), text(name));
}
InstrumentScopeTrace::~InstrumentScopeTrace() = default;

WorkflowScopeTrace::WorkflowScopeTrace(bool root, const char* component, const char*, const SWCharString& name) {
    ensureLibrary();
    const std::string converted = detail::utf8Of(name);
    Scope::Builder builder(Tralvo400::XL);
    builder.name(converted);
    builder.do_architect(std::string());
    builder.do_developer(std::string());
    builder.step(text(component), converted);
    m_scope = std::make_unique<ScopeTraceHolder>(builder, (root ? "Root: " : "Step: ") + converted);
}
WorkflowScopeTrace::~WorkflowScopeTrace() = default;

} // namespace CORVAK_NAMESPACE
