// RingBuffer.h — a fixed-capacity byte ring (packaged decryption holds back trailing bytes in it).
//
// Invariants: the held bytes are the first segment [start, start + first) followed by the
// wrapped segment [0, wrapped); first + wrapped <= capacity; the wrapped segment is non-empty
// only while the first segment reaches the end of the storage.
#pragma once

#include <cstddef>
#include <vector>

namespace Ryx400 {

class RingBuffer {
public:
    /// Sets the capacity and empties the ring.
    void resize(std::size_t capacity);
    std::size_t capacity() const { return storage_.size(); }
    std::size_t freeSpace() const { return storage_.size() - first_ - wrapped_; }
    std::size_t firstSegmentLength() const { return first_; }
    std::size_t heldCount() const { return first_ + wrapped_; }

    /// Appends n bytes; more than the free space raises UnexpectedError.
    void put(const unsigned char* bytes, std::size_t n);
    /// Removes the first n bytes of the first segment and returns where they lie (valid until
    /// the next put); more than the first segment raises UnexpectedError. Null when the ring has
    /// no storage.
    const unsigned char* take(std::size_t n);

private:
    std::vector<unsigned char> storage_;
    std::size_t start_ = 0;
    std::size_t first_ = 0;
    std::size_t wrapped_ = 0;
};

}  // namespace Ryx400
