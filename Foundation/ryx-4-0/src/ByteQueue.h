// ByteQueue.h — a first-in first-out byte queue of growing chunks (the obfuscator streams queue
// their output in it).
//
// Invariants: at least one chunk after reset; bytes are read from the first chunk at the read
// offset and written into the last chunk at its fill level; each new chunk is twice the size of
// the one before.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

namespace Ryx400 {

class ByteQueue {
public:
    /// Empties the queue: keeps one chunk (adds one of 256 bytes if there is none); read offset
    /// and fill level to 0.
    void reset();
    /// Where the next bytes are to be written (room up to the end of the last chunk).
    unsigned char* writePosition();
    /// Room left in the last chunk.
    std::size_t writeRoom() const;
    /// Marks n written bytes; a full last chunk gets a successor of twice its size.
    void commitWrite(std::size_t n);
    std::size_t size() const;
    /// Copies up to n bytes in order; returns the count copied.
    std::size_t read(unsigned char* buffer, std::size_t n);

private:
    std::list<std::vector<unsigned char>> chunks_;
    std::size_t readOffset_ = 0;
    std::size_t fill_ = 0;
};

}  // namespace Ryx400
