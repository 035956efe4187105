// EventInfo.h — trace events: importance, severity, log level, source position and target.
//
// An event is a small immutable value. Construction normalises every scale: an importance
// outside -1..4 becomes M, a severity outside -1..3 none, a log level outside -1..3 Info, a
// scope tag outside 0..3 a plain record, a feature outside 0..2 FeatureRegular. The exported
// constants are constant-initialised, so they may be used at any time.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <iosfwd>

namespace Tralvo400 {

class Logger;

namespace Admin {
class Device;
class DevInfo;
}

/// Importance; -1 means not set.
enum class Imp : std::int32_t { None = -1, XS = 0, S = 1, M = 2, L = 3, XL = 4 };
/// Severity; -1 means not set.
enum class Sev : std::int32_t { None = -1, Success = 0, Warning = 1, Error = 2, Assert = 3 };
/// Level on the log scale.
enum class QuenexLogLevel : std::int32_t { None = -1, Fatal = 0, Error = 1, Warning = 2, Info = 3 };
/// Level on the trace scale.
enum class QuenexTraceLevel : std::int32_t { None = -1, Error = 0, Info = 1, Path = 2, Debug = 3 };
/// What kind of record an event describes.
enum ScopeTag : std::int32_t { ScopeBody = 0, ScopeOpen = 1, ScopeClose = 2, ScopePath = 3 };
/// Which family of messages an event belongs to; the bit number in a feature mask.
enum Feature : std::int32_t { FeatureRegular = 0, FeatureContext = 1, FeatureAdmin = 2 };
/// The activation level of a device configuration.
enum class LogLevel : std::int32_t { None = 0, Low = 1, Medium = 2, High = 3 };

/// Marks of the scales; a value outside its scale prints "??" (importance) or "?".
TRALVO_API const char* imp_text(std::int32_t importance);
TRALVO_API const char* sev_text(std::int32_t severity);
TRALVO_API const char* scope_tag_text(std::int32_t tag);
TRALVO_API const char* feature_text(std::int32_t feature);

/// A source position; none of the texts is owned.
struct TRALVO_API At {
    constexpr At() = default;
    constexpr At(const char* f, int l, const char* fn = nullptr, const char* u = nullptr)
        : file(f), line(l), func(fn), unit(u) {}

    /// "-" without file, func and unit; else file ":" line ":" func, or in the Java format
    /// "at " func "(" file ":" line ")"; a missing text prints "-", a line below 1 prints 0.
    void print(std::ostream& os) const;

    const char* file = nullptr;
    int line = 0;
    const char* func = nullptr;
    const char* unit = nullptr;
};

class TRALVO_API EventInfo {
public:
    constexpr EventInfo(Imp importance, Sev severity, const At& at = At())
        : EventInfo(importance, severity, QuenexLogLevel::None, at, nullptr, true, false, ScopeBody, FeatureRegular,
                    nullptr) {}
    constexpr EventInfo(QuenexLogLevel logLevel, const At& at = At())
        : EventInfo(Imp::None, Sev::None, logLevel, at, nullptr, true, false, ScopeBody, FeatureRegular, nullptr) {}
    constexpr EventInfo(Imp importance, Sev severity, QuenexLogLevel logLevel, const At& at, const char* text,
                        bool active, bool alert, std::int32_t scopeTag, std::int32_t feature, Admin::Device* device)
        : importance_(normal(static_cast<std::int32_t>(importance), -1, 4, 2)),
          severity_(normal(static_cast<std::int32_t>(severity), -1, 3, -1)),
          logLevel_(normal(static_cast<std::int32_t>(logLevel), -1, 3, 3)),
          at_(at),
          text_(text),
          active_(active),
          alert_(alert),
          scopeTag_(normal(scopeTag, 0, 3, 0)),
          feature_(normal(feature, 0, 2, 0)),
          device_(device) {}
    /// A copy at another source position.
    constexpr EventInfo(const EventInfo& e, const At& at) : EventInfo(e) { at_ = at; }
    /// A copy with another label.
    constexpr EventInfo(const EventInfo& e, const char* text) : EventInfo(e) { text_ = text; }

    constexpr Imp importance() const { return static_cast<Imp>(importance_); }
    constexpr Sev severity() const { return static_cast<Sev>(severity_); }
    constexpr QuenexLogLevel log_level() const { return static_cast<QuenexLogLevel>(logLevel_); }
    constexpr const At& at() const { return at_; }
    constexpr const char* text() const { return text_; }
    constexpr bool active() const { return active_; }
    constexpr bool alert() const { return alert_; }
    constexpr ScopeTag scope_tag() const { return static_cast<ScopeTag>(scopeTag_); }
    constexpr Feature feature() const { return static_cast<Feature>(feature_); }
    constexpr Admin::Device* device() const { return device_; }

    /// The event's level on the trace scale: none without importance and severity (unless a
    /// path record); Path for a path record; Error for severity Error or Assert; Debug for
    /// importance XS or S; Info otherwise.
    QuenexTraceLevel traceSeverity() const;
    /// A copy whose importance, severity and scope tag come from the constant of `level`
    /// (a level outside -1..3 counts as Error); the other fields stay.
    EventInfo traceSeverity(QuenexTraceLevel level) const;

    /// Copy modes: replace always, only when the given value is higher, only when lower.
    enum Mode : int { OnlyLower = 0, Always = 1, OnlyHigher = 2 };
    /// A copy whose importance is replaced by `importance` under `mode`.
    EventInfo with_importance(Imp importance, int mode) const;
    /// A copy whose severity is replaced by `severity` under `mode`.
    EventInfo with_severity(Sev severity, int mode) const;
    EventInfo as_xl(int mode) const { return with_importance(Imp::XL, mode); }
    EventInfo as_error(int mode) const { return with_severity(Sev::Error, mode); }
    EventInfo as_assert(int mode) const { return with_severity(Sev::Assert, mode); }
    /// Raises the severity to at least Error in place.
    void raise_to_error();

    /// Whether the event passes the filters of its device: the device it names, else the
    /// calling thread's current device. False before the library has a main device.
    bool would_trace() const;
    bool would_trace(const Admin::DevInfo& devInfo) const;

    /// A record of this event in `feature` (include <tralvo/Logger.h>). A scope open or close
    /// event, or one of another feature, is written as a plain record of `feature`; a scope path
    /// event is written as it is.
    Logger logger(Feature feature = FeatureRegular) const;

    /// [At ": "] "{" "'" importance "'" ["/'" severity "'"] ["/'" text "'"] ["/'{'" or "/'}'"]
    /// ["/" feature] "}": the Warning constant prints {'>='/'W'}.
    void print(std::ostream& os) const;

private:
    static constexpr std::int32_t normal(std::int32_t v, std::int32_t lo, std::int32_t hi, std::int32_t fallback) {
        return v < lo || v > hi ? fallback : v;
    }

    std::int32_t importance_;
    std::int32_t severity_;
    std::int32_t logLevel_;
    At at_;
    const char* text_;
    bool active_;
    bool alert_;
    std::int32_t scopeTag_;
    std::int32_t feature_;
    Admin::Device* device_;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const EventInfo& e);
TRALVO_API std::ostream& operator<<(std::ostream& os, const At& at);

TRALVO_API extern const EventInfo XS;
TRALVO_API extern const EventInfo S;
TRALVO_API extern const EventInfo M;
TRALVO_API extern const EventInfo L;
TRALVO_API extern const EventInfo XL;
TRALVO_API extern const EventInfo Success;
TRALVO_API extern const EventInfo Warning;
TRALVO_API extern const EventInfo Error;
TRALVO_API extern const EventInfo Assert;
TRALVO_API extern const EventInfo Quenex_Trace_Debug;
TRALVO_API extern const EventInfo Quenex_Trace_Path;
TRALVO_API extern const EventInfo Quenex_Trace_Info;
TRALVO_API extern const EventInfo Quenex_Trace_Error;
TRALVO_API extern const EventInfo Quenex_Log_Fatal;
TRALVO_API extern const EventInfo Quenex_Log_Error;
TRALVO_API extern const EventInfo Quenex_Log_Warning;
TRALVO_API extern const EventInfo Quenex_Log_Info;

}  // namespace Tralvo400
