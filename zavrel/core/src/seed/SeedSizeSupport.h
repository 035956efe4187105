// SeedSizeSupport.h — fitting a seed's 64-bit size into the 32-bit field the model keeps it in.
// Private to the seed readers.
#pragma once

#include <cstdint>
#include <limits>

namespace seedreader {

/// True when the model's 32-bit field cannot hold `size` as it is.
inline bool sizeExceedsModelField(std::int64_t size) { return size > std::numeric_limits<int>::max(); }

/// `size` held in the model's field: a size beyond the field's range is kept at the largest
/// value the field can carry, never wrapped into a smaller or negative one. Callers log
/// when `sizeExceedsModelField` holds.
inline int sizeForModelField(std::int64_t size) {
    if (sizeExceedsModelField(size)) return std::numeric_limits<int>::max();
    if (size < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(size);
}

}  // namespace seedreader
