// ActivationConfig.cpp — conditional levels and the LogLevel mapping.
#include <tralvo/ActivationConfig.h>

#include <algorithm>

namespace Tralvo400 {

// A null predicate sets the unconditional level, drops all conditional entries and restarts the
// numbering. Otherwise predicates are matched by address, so one predicate has at most one entry.
void ActivationConfig::ConditionalLevel::set(std::int32_t level, const Predicate* predicate) {
    if (predicate == nullptr) {
        entries_.clear();
        sequence_ = 0;
        default_ = level;
        return;
    }
    // An update also takes a new number but keeps its place in the list: setting p, q, then p
    // again leaves p, q with sequences 3 and 2.
    const std::uint32_t sequence = ++sequence_;
    for (Entry& e : entries_) {
        if (e.predicate == predicate) {
            e.level = level;
            e.sequence = sequence;
            return;
        }
    }
    entries_.push_back({predicate, level, sequence});
}

std::int32_t ActivationConfig::ConditionalLevel::default_level(const Predicate* predicate) const {
    if (predicate != nullptr)
        for (const Entry& e : entries_)
            if (e.predicate == predicate) return e.level;
    return default_;
}

// Order and sequence numbers count too, so two configurations with equal levels that were set in a
// different order compare unequal.
bool ActivationConfig::ConditionalLevel::operator==(const ConditionalLevel& other) const {
    return default_ == other.default_ &&
           std::equal(entries_.begin(), entries_.end(), other.entries_.begin(), other.entries_.end(),
                      [](const Entry& a, const Entry& b) {
                          return a.predicate == b.predicate && a.level == b.level && a.sequence == b.sequence;
                      });
}

ActivationConfig::ActivationConfig() = default;

void ActivationConfig::log_level(LogLevel level) { log_level_with_pred(level, nullptr); }

void ActivationConfig::log_level_with_pred(LogLevel level, const Predicate* predicate) {
    std::int32_t traceLevel = 0, logLevel = 1;  // low, also for values outside the scale
    switch (level) {
        case LogLevel::None: traceLevel = -1; logLevel = -1; break;
        case LogLevel::Medium: traceLevel = 2; logLevel = 3; break;
        case LogLevel::High: traceLevel = 3; logLevel = 3; break;
        default: break;
    }
    trace_.set(traceLevel, predicate);
    log_.set(logLevel, predicate);
}

void ActivationConfig::trace_severity(std::int32_t level, const Predicate* predicate) {
    // The accepted range is -1 to 3. Anything else becomes 0, so 4 and -2 both give 0.
    trace_.set(level < -1 || level > 3 ? 0 : level, predicate);
}

void ActivationConfig::log_severity(std::int32_t level, const Predicate* predicate) {
    // Same range as for tracing, but the fallback is the top level: 4 and -2 both give 3.
    log_.set(level < -1 || level > 3 ? 3 : level, predicate);
}

}  // namespace Tralvo400
