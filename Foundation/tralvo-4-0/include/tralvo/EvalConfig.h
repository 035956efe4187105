// EvalConfig.h — which settings a configuration script may assign.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>

namespace Tralvo400 {

/// Bits: 0x1 trace level, 0x2 log level, 0x4 scope_only, 0x8 feature mask, 0x10 append.
using AssignMask = std::uint32_t;

class TRALVO_API EvalConfig {
public:
    /// All five assignments allowed.
    EvalConfig();
    /// Replaces the low 5 bits of the flags with those of `mask`; other bits stay.
    void assign_mask(AssignMask mask) { flags_ = (flags_ & ~0x1Fu) | (mask & 0x1Fu); }
    AssignMask assign_mask() const { return flags_ & 0x1Fu; }
    std::uint32_t flags() const { return flags_; }
    bool operator==(const EvalConfig& other) const = default;

private:
    std::uint32_t flags_ = 0x1F;
};

}  // namespace Tralvo400
