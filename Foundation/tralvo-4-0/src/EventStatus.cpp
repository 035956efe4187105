/*
 * Decides whether one event passes the trace and log thresholds of a device, and lets an event ask
 * that question itself. The constructor fixes the thresholds from the configuration; a context
 * level set afterwards can change the effective thresholds each time they are asked for. The trace
 * test then also requires the event's feature bit and, in scope-only mode, a scope tag.
 * EventInfo::would_trace finds the device and leaves the decision to its admin object.
 */
#include "EventStatus.h"

#include "Echo.h"

#include <tralvo/admin/DeviceAdmin.h>
#include <tralvo/admin/Device.h>
#include <tralvo/admin/DevInfo.h>

#include "Data.h"
#include "PemsaBridge.h"

#include <algorithm>

namespace Tralvo400 {

namespace {

const char* trace_name(std::int32_t level) {
    switch (level) {
        case -1: return "NONE";
        case 0: return "ERROR";
        case 1: return "INFO";
        case 2: return "PATH";
        case 3: return "DEBUG";
        default: return "UNKNOWN VALUE";
    }
}

const char* log_name(std::int32_t level) {
    switch (level) {
        case -1: return "NONE";
        case 0: return "FATAL";
        case 1: return "ERROR";
        case 2: return "WARN";
        case 3: return "INFO";
        default: return "UNKNOWN VALUE";
    }
}

// Maps a context level to a trace threshold; 0 becomes -1, which cannot raise a threshold when the
// larger of two is taken.
std::int32_t on_trace_scale(std::int32_t contextLevel) {
    switch (contextLevel) {
        case 0: return -1;
        case 2: return 2;
        case 3: return 3;
        default: return 0;
    }
}

// Context levels 2 and 3 both open the log up to INFO, while 1 and unexpected values open it up to
// ERROR.
std::int32_t on_log_scale(std::int32_t contextLevel) {
    switch (contextLevel) {
        case 0: return -1;
        case 2:
        case 3: return 3;
        default: return 1;
    }
}

}  // namespace

// Keeps a pointer to the event, so the event must outlive the status. The null test on holds comes
// first, which makes each conditional level count as not met when no evaluator is given.
EventStatus::EventStatus(const EventInfo& event, const ActivationConfig& config, Holds holds)
    : event_(&event),
      featureMask_(config.feature_mask()),
      traceThreshold_(config.trace_severity().level([&](const ActivationConfig::Predicate* p) {
          return holds != nullptr && holds(p, event);
      })),
      logThreshold_(config.log_severity().level([&](const ActivationConfig::Predicate* p) {
          return holds != nullptr && holds(p, event);
      })),
      scopeOnly_(config.scope_only()) {
    if (Echo::echo_flag()) {  // one look at the switch on the path of every trace decision
        Echo::echo(__LINE__, std::string("Derod::EventStatus:traceSeverity: ") + trace_name(traceThreshold_));
        Echo::echo(__LINE__, std::string("Derod::EventStatus::logSeverity: ") + log_name(logThreshold_));
    }
}

std::int32_t EventStatus::trace_threshold() const {
    if (contextLevel_ == -1) return traceThreshold_;
    // The context level is set only for a thread that carries a passport.
    if (contextLevel_ == 1 || contextLevel_ == 2) return 0;
    return std::max(traceThreshold_, on_trace_scale(contextLevel_));
}

std::int32_t EventStatus::log_threshold() const {
    if (contextLevel_ == -1) return logThreshold_;
    // The context can raise the threshold but not lower it: a configured 2 with context level 1
    // stays 2, with context level 3 it becomes 3.
    return std::max(logThreshold_, on_log_scale(contextLevel_));
}

bool EventStatus::log_test() const {
    const std::int32_t threshold = log_threshold();
    if (threshold == -1) return false;
    return static_cast<std::int32_t>(event_->log_level()) <= threshold;
}

// A path tag does not count as a scope here; in scope-only mode just opening and closing events
// pass.
bool EventStatus::scope_test() const {
    return !scopeOnly_ || event_->scope_tag() == ScopeOpen || event_->scope_tag() == ScopeClose;
}

// A larger threshold lets more through: 1 admits errors (0) and infos (1) but holds back path (2)
// and debug (3). The -1 test must come first, since an event of level -1 would otherwise pass a
// switched-off trace.
bool EventStatus::trace_test() const {
    const std::int32_t threshold = trace_threshold();
    if (threshold == -1) return false;
    if (threshold < static_cast<std::int32_t>(event_->traceSeverity())) return false;
    return feature_test() && scope_test();
}

// The statistics record is dereferenced only after both the context and its passport are known to
// exist.
std::int32_t EventStatus::thread_context_level() {
    const Context::Data* data = Context::get_data();
    if (data == nullptr || data->passport().empty()) return -1;
    return Pemsa::trace_level(*data->statistics_record());
}

bool EventInfo::would_trace() const {
    static const Admin::DummyDevInfo dummy;
    return would_trace(dummy);
}

// An event bound to a device asks that device; otherwise the device of the calling thread's
// context is asked, and without one the answer is false.
bool EventInfo::would_trace(const Admin::DevInfo& devInfo) const {
    const Admin::DeviceAdmin* admin = nullptr;
    if (device_ != nullptr)
        admin = &device_->device_admin();
    else
        admin = Context::get_derod(Context::get_data());
    return admin != nullptr && admin->would_trace(*this, devInfo);
}

}  // namespace Tralvo400
