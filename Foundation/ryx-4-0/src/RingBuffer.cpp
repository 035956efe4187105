// RingBuffer.cpp — the byte ring of packaged decryption.
#include "RingBuffer.h"

#include "Kit.h"

#include <ryx/Exception.h>

#include <algorithm>
#include <cstring>

namespace Ryx400 {
namespace {
// Holds bytes in arrival order in fixed storage: put fills up to the end of the storage and then
// continues at its front, and take hands out pointers into the storage without copying.
constexpr const char* kUnit = ".\\common";
}

void RingBuffer::resize(std::size_t capacity) {
    storage_.assign(capacity, 0);
    start_ = first_ = wrapped_ = 0;
}

void RingBuffer::put(const unsigned char* bytes, std::size_t n) {
    if (n > freeSpace())
        throw UnexpectedError("Ring buffer: Asking for more bytes than available" + kit::locationText(RYX_HERE(kUnit)));
    if (n == 0) return;
    std::size_t toEnd = 0;
    // With capacity 8, start_ 5 and first_ 2, putting 4 bytes stores 1 at the end and 3 at the
    // front: first_ 3, wrapped_ 3.
    if (wrapped_ == 0) {
        // The first segment may still grow up to the end of the storage.
        toEnd = std::min(n, storage_.size() - (start_ + first_));
        std::memcpy(storage_.data() + start_ + first_, bytes, toEnd);
        first_ += toEnd;
    }
    std::memcpy(storage_.data() + wrapped_, bytes + toEnd, n - toEnd);
    wrapped_ += n - toEnd;
}

const unsigned char* RingBuffer::take(std::size_t n) {
    if (n > first_)
        throw UnexpectedError("Ring buffer: Asking for more bytes than available" + kit::locationText(RYX_HERE(kUnit)));
    if (storage_.empty()) return nullptr;
    const unsigned char* taken = storage_.data() + start_;
    start_ += n;
    first_ -= n;
    // The wrapped bytes become the new first segment, so bytes spanning both need two takes.
    if (first_ == 0) {
        start_ = 0;
        first_ = wrapped_;
        wrapped_ = 0;
    }
    return taken;
}

}  // namespace Ryx400
