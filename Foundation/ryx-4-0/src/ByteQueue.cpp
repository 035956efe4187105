// ByteQueue.cpp — the chunked byte queue.
#include "ByteQueue.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Ryx400 {

// The survivor is the last chunk, which is also the largest, so a queue that is reset and refilled
// starts with the room it had already grown to.
void ByteQueue::reset() {
    // Only one chunk may stay: size() counts every chunk but the last as full.
    if (chunks_.size() > 1) chunks_.erase(chunks_.begin(), std::prev(chunks_.end()));
    if (chunks_.empty()) chunks_.emplace_back(256);
    readOffset_ = 0;
    fill_ = 0;
}

unsigned char* ByteQueue::writePosition() {
    if (chunks_.empty()) reset();
    return chunks_.back().data() + fill_;
}

std::size_t ByteQueue::writeRoom() const { return chunks_.empty() ? 0 : chunks_.back().size() - fill_; }

// Needs an existing chunk and n no larger than writeRoom(). Filling the 256-byte chunk exactly
// adds one of 512 and sets fill_ to 0, so there is room again after each commit.
void ByteQueue::commitWrite(std::size_t n) {
    fill_ += n;
    if (fill_ >= chunks_.back().size()) {
        chunks_.emplace_back(chunks_.back().size() * 2);
        fill_ = 0;
    }
}

std::size_t ByteQueue::size() const {
    if (chunks_.empty()) return 0;
    // With chunks of 256 and 512, fill_ 10 and readOffset_ 6, the result is 10 + 256 - 6 = 260.
    std::size_t total = fill_;
    for (auto it = chunks_.begin(); it != std::prev(chunks_.end()); ++it) total += it->size();
    return total - readOffset_;
}

std::size_t ByteQueue::read(unsigned char* buffer, std::size_t n) {
    std::size_t copied = 0;
    while (copied < n && !chunks_.empty()) {
        const bool last = chunks_.size() == 1;
        const std::size_t end = last ? fill_ : chunks_.front().size();
        const std::size_t count = std::min(n - copied, end - readOffset_);
        std::memcpy(buffer + copied, chunks_.front().data() + readOffset_, count);
        copied += count;
        readOffset_ += count;
        // The last chunk stays even when drained, because the next write goes on in it at fill_.
        if (last) break;
        if (readOffset_ == chunks_.front().size()) {
            chunks_.pop_front();
            readOffset_ = 0;
        }
    }
    return copied;
}

}  // namespace Ryx400
