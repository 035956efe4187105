// EventInfo.cpp — the event constants, trace levels, adjusted copies and print forms.
#include <tralvo/Debug.h>
#include <tralvo/EventInfo.h>

#include <ostream>

namespace Tralvo400 {

// constinit makes these constants ready before any dynamic initialisation, so static objects in
// other sources may use them whatever the start order.
constinit const EventInfo XS{Imp::XS, Sev::None};
constinit const EventInfo S{Imp::S, Sev::None};
constinit const EventInfo M{Imp::M, Sev::None};
constinit const EventInfo L{Imp::L, Sev::None};
constinit const EventInfo XL{Imp::XL, Sev::None};
constinit const EventInfo Success{Imp::M, Sev::Success};
constinit const EventInfo Warning{Imp::L, Sev::Warning};
constinit const EventInfo Error{Imp::XL, Sev::Error};
constinit const EventInfo Assert{Imp::XL, Sev::Assert};
constinit const EventInfo Quenex_Trace_Debug{Imp::XS, Sev::None};
// Importance and severity do not mark this event as a path event; the ScopePath tag does, and
// traceSeverity() looks at that tag before anything else.
constinit const EventInfo Quenex_Trace_Path{Imp::None,  Sev::None, QuenexLogLevel::None, At(), nullptr, true, false,
                                            ScopePath,  FeatureRegular, nullptr};
constinit const EventInfo Quenex_Trace_Info{Imp::M, Sev::None};
constinit const EventInfo Quenex_Trace_Error{Imp::M, Sev::Error};
constinit const EventInfo Quenex_Log_Fatal{QuenexLogLevel::Fatal};
constinit const EventInfo Quenex_Log_Error{QuenexLogLevel::Error};
constinit const EventInfo Quenex_Log_Warning{QuenexLogLevel::Warning};
constinit const EventInfo Quenex_Log_Info{QuenexLogLevel::Info};

namespace {

// The event of the trace level none: no importance, no severity.
constinit const EventInfo noTraceLevel{Imp::None, Sev::None};

// N is taken from the table, so adding a mark widens the accepted range. With first -1, value 2
// reads index 3; a value below first or past the last mark gives the outside text instead of
// reading beyond the array.
template <std::size_t N>
const char* markOf(const char* const (&marks)[N], std::int32_t v, std::int32_t first, const char* outside) {
    const std::int32_t index = v - first;
    return index < 0 || index >= static_cast<std::int32_t>(N) ? outside : marks[index];
}

const char* textOrDash(const char* text) { return text == nullptr || *text == '\0' ? "-" : text; }

}  // namespace

const char* imp_text(std::int32_t v) {
    static const char* const marks[] = {"  ", "<<", "<=", "==", ">=", ">>"};
    return markOf(marks, v, -1, "??");
}

const char* sev_text(std::int32_t v) {
    static const char* const marks[] = {" ", " ", "W", "E", "A"};
    return markOf(marks, v, -1, "?");
}

const char* scope_tag_text(std::int32_t v) {
    static const char* const marks[] = {" ", "{", "}", " "};
    return markOf(marks, v, 0, "?");
}

const char* feature_text(std::int32_t v) {
    static const char* const names[] = {"FeatureRegular", "FeatureContext", "FeatureAdmin"};
    return markOf(names, v, 0, "?");
}

void At::print(std::ostream& os) const {
    if (file == nullptr && func == nullptr && unit == nullptr) {
        os << '-';
        return;
    }
    const int shownLine = line < 1 ? 0 : line;
    if (Debug::is_java_at_format())
        os << "at " << textOrDash(func) << '(' << textOrDash(file) << ':' << shownLine << ')';
    else
        os << textOrDash(file) << ':' << shownLine << ':' << textOrDash(func);
}

// The order of the tests decides mixed cases: the path tag wins over an error severity, and an
// error severity wins over a low importance. Importance XS alone gives Debug, XS with severity
// Error gives Error, and a warning of importance L falls through to Info.
QuenexTraceLevel EventInfo::traceSeverity() const {
    if (scopeTag_ == ScopePath) return QuenexTraceLevel::Path;
    if (importance_ == -1 && severity_ == -1) return QuenexTraceLevel::None;
    if (severity() == Sev::Error || severity() == Sev::Assert) return QuenexTraceLevel::Error;
    if (importance() == Imp::XS || importance() == Imp::S) return QuenexTraceLevel::Debug;
    return QuenexTraceLevel::Info;
}

// Borrows importance, severity and scope tag from the constant that stands for the level, so that
// traceSeverity() on the copy gives this level back. Location, text, feature and log level stay as
// they were. Error, like any value without a case, uses the error constant.
EventInfo EventInfo::traceSeverity(QuenexTraceLevel level) const {
    const EventInfo* source = &Quenex_Trace_Error;
    switch (level) {
        case QuenexTraceLevel::None: source = &noTraceLevel; break;
        case QuenexTraceLevel::Info: source = &Quenex_Trace_Info; break;
        case QuenexTraceLevel::Path: source = &Quenex_Trace_Path; break;
        case QuenexTraceLevel::Debug: source = &Quenex_Trace_Debug; break;
        default: break;
    }
    EventInfo copy = *this;
    copy.importance_ = source->importance_;
    copy.severity_ = source->severity_;
    // The tag has to change too: a leftover ScopePath would keep the copy at Path whatever its
    // importance and severity.
    copy.scopeTag_ = source->scopeTag_;
    return copy;
}

namespace {

// Both comparisons are strict, so an equal value replaces nothing, and an unknown mode leaves the
// current value alone.
bool replaces(std::int32_t current, std::int32_t given, int mode) {
    switch (mode) {
        case EventInfo::Always: return true;
        case EventInfo::OnlyHigher: return given > current;
        case EventInfo::OnlyLower: return given < current;
        default: return false;
    }
}

}  // namespace

// The mode is tested against the value as given; normal is applied afterwards, and only to a value
// that is taken over. With OnlyHigher, 3 replaces 2 but 1 does not.
EventInfo EventInfo::with_importance(Imp importance, int mode) const {
    EventInfo copy = *this;
    const auto v = static_cast<std::int32_t>(importance);
    if (replaces(importance_, v, mode)) copy.importance_ = normal(v, -1, 4, 2);
    return copy;
}

EventInfo EventInfo::with_severity(Sev severity, int mode) const {
    EventInfo copy = *this;
    const auto v = static_cast<std::int32_t>(severity);
    if (replaces(severity_, v, mode)) copy.severity_ = normal(v, -1, 3, -1);
    return copy;
}

// Changes this event in place, unlike the with_ methods, which return a copy. A severity already
// at Error or above is kept.
void EventInfo::raise_to_error() {
    if (severity_ < static_cast<std::int32_t>(Sev::Error)) severity_ = static_cast<std::int32_t>(Sev::Error);
}

// Optional parts appear only when they say something: importance mark "==" with severity mark "E"
// and text "io" gives {'=='/'E'/'io'}, preceded by the location and a colon when a file is set.
void EventInfo::print(std::ostream& os) const {
    if (at_.file != nullptr) {
        at_.print(os);
        os << ": ";
    }
    os << "{'" << imp_text(importance_) << '\'';
    if (severity_ != static_cast<std::int32_t>(Sev::Success)) os << "/'" << sev_text(severity_) << '\'';
    if (text_ != nullptr && *text_ != '\0') os << "/'" << text_ << '\'';
    if (scopeTag_ == ScopeOpen || scopeTag_ == ScopeClose) os << "/'" << scope_tag_text(scopeTag_) << '\'';
    if (feature_ != FeatureRegular) os << '/' << feature_text(feature_);
    os << '}';
}

std::ostream& operator<<(std::ostream& os, const EventInfo& e) {
    e.print(os);
    return os;
}

std::ostream& operator<<(std::ostream& os, const At& at) {
    at.print(os);
    return os;
}

}  // namespace Tralvo400
