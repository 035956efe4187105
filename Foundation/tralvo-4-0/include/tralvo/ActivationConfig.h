// ActivationConfig.h — what a device traces: trace and log levels, scope_only, feature mask.
//
// Each level is a conditional level: a default plus entries bound to compiled predicates of
// the configuration language. The level for an event is that of the entry with the highest
// sequence number whose predicate holds for it, else the default. Entries are matched by the
// identity of their predicate; the records never evaluate or own a predicate themselves.
#pragma once

#include <tralvo/EventInfo.h>
#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <vector>

namespace Tralvo400 {

template <class T>
class Function;

/// The feature mask: bit n set lets events of Feature n through.
using FeatureMask = std::int32_t;

class TRALVO_API ActivationConfig {
public:
    using Predicate = Function<bool>;

    class TRALVO_API ConditionalLevel {
    public:
        struct Entry {
            const Predicate* predicate;
            std::int32_t level;
            std::uint32_t sequence;
        };

        explicit ConditionalLevel(std::int32_t level = 0) : default_(level) {}
        /// Without predicate: drops every entry, restarts the sequence and stores the default;
        /// with one: updates that predicate's entry or appends one, with the next sequence.
        void set(std::int32_t level, const Predicate* predicate);
        /// The level of the latest-set entry whose predicate `holds`, else the default.
        template <class Holds>
        std::int32_t level(Holds&& holds) const {
            const Entry* best = nullptr;
            for (const Entry& e : entries_)
                if ((best == nullptr || e.sequence > best->sequence) && holds(e.predicate)) best = &e;
            return best ? best->level : default_;
        }
        /// The level set for `predicate`, or the default (also for no predicate).
        std::int32_t default_level(const Predicate* predicate = nullptr) const;
        const std::vector<Entry>& entries() const { return entries_; }
        bool operator==(const ConditionalLevel& other) const;

    private:
        std::int32_t default_;
        std::vector<Entry> entries_;
        std::uint32_t sequence_ = 0;
    };

    /// Trace level Error (0), log level Error (1), scope_only off, feature mask FeatureRegular.
    ActivationConfig();

    /// Sets both levels for `predicate` (or as defaults) from one LogLevel: none -1/-1, low
    /// 0/1, medium 2/3, high 3/3; any other value counts as low.
    void log_level(LogLevel level);
    void log_level_with_pred(LogLevel level, const Predicate* predicate);
    /// A trace level outside -1..3 is stored as 0 (Error).
    void trace_severity(std::int32_t level, const Predicate* predicate = nullptr);
    /// A log level outside -1..3 is stored as 3 (Info).
    void log_severity(std::int32_t level, const Predicate* predicate = nullptr);
    const ConditionalLevel& trace_severity() const { return trace_; }
    const ConditionalLevel& log_severity() const { return log_; }

    bool scope_only() const { return (flags_ & 1) != 0; }
    void scope_only(bool on) { flags_ = on ? (flags_ | 1) : (flags_ & ~1); }
    /// The low 3 bits of `mask` become the feature mask.
    void feature_mask(FeatureMask mask) { flags_ = (flags_ & ~0xE) | ((mask & 0x7) << 1); }
    FeatureMask feature_mask() const { return (flags_ >> 1) & 0x7; }
    std::int32_t flags() const { return flags_; }

    bool operator==(const ActivationConfig& other) const = default;

private:
    ConditionalLevel trace_{0};
    ConditionalLevel log_{1};
    std::int32_t flags_ = 1 << 1;
};

}  // namespace Tralvo400
