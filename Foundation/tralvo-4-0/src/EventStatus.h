// EventStatus.h — the activation status of one event on one device (internal).
//
// Built on the calling thread for one filter question from the device's activation
// configuration; the device's filter sets the context level from the thread's statistics
// record when the thread carries a passport.
#pragma once

#include <tralvo/ActivationConfig.h>
#include <tralvo/EventInfo.h>

#include <cstdint>

namespace Tralvo400 {

class EventStatus {
public:
    /// Evaluates a conditional level's predicate for the event.
    using Holds = bool (*)(const ActivationConfig::Predicate* predicate, const EventInfo& event);

    /// Takes feature mask, thresholds and scope_only from `config`; a threshold is the level of
    /// the latest conditional entry whose predicate `holds` (none hold without `holds`).
    EventStatus(const EventInfo& event, const ActivationConfig& config, Holds holds = nullptr);
    /// The status from values read before (a configuration without conditional levels); no
    /// echo lines.
    EventStatus(const EventInfo& event, std::int32_t featureMask, std::int32_t traceThreshold,
                std::int32_t logThreshold, bool scopeOnly)
        : event_(&event),
          featureMask_(featureMask),
          traceThreshold_(traceThreshold),
          logThreshold_(logThreshold),
          scopeOnly_(scopeOnly) {}

    /// The trace level of the thread's statistics record (0 none .. 3 high); -1 unsets it.
    void context_level(std::int32_t level) { contextLevel_ = level; }
    std::int32_t context_level() const { return contextLevel_; }

    std::int32_t trace_threshold() const;
    std::int32_t log_threshold() const;
    bool log_test() const;
    bool trace_test() const;
    bool feature_test() const { return (featureMask_ >> event_->feature() & 1) != 0; }
    bool scope_test() const;

    const EventInfo& event() const { return *event_; }

    /// The context level of the calling thread: -1 without a context record or passport, else
    /// the level the statistics bridge reports for the thread's record.
    static std::int32_t thread_context_level();

private:
    const EventInfo* event_;
    std::int32_t contextLevel_ = -1;
    std::int32_t featureMask_;
    std::int32_t traceThreshold_;
    std::int32_t logThreshold_;
    bool scopeOnly_;
};

}  // namespace Tralvo400
