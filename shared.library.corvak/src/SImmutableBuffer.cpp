// SImmutableBuffer.cpp — read-only views sharing one counted owner.
#include <corvak/SImmutableBuffer.h>
#include <corvak/SInterlocked.h>

#include "LibAssert.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace CORVAK_NAMESPACE {

// Bookkeeping shared by all views of one block. It keeps the start of the block and how to free
// it, because a subset view's m_data may point further in.
struct SImmutableBuffer::Owner {
    SInterlockedInt32s count{1};
    unsigned char* block;
    AdoptionType adoption;
};

SImmutableBuffer::SImmutableBuffer(const unsigned char* bytes, uint32_t size, AdoptionType adoption)
    : m_data(nullptr), m_size(size), m_owner(nullptr) {
    if (bytes == nullptr && size != 0) {
        CORVAK_REPORT("ptr || sz==0");
        m_size = 0;
    }
    unsigned char* block = const_cast<unsigned char*>(bytes);
    if (adoption == Copy) {
        // At least one byte is allocated, so an empty copy still has a block of its own.
        block = new unsigned char[m_size > 0 ? m_size : 1];
        if (m_size > 0)
            std::memcpy(block, bytes, m_size);
    }
    try {
        m_owner = new Owner{SInterlockedInt32s(1), block, adoption};
    } catch (...) {
        // Only the private copy is freed here. An adopted block stays with the caller when the
        // constructor throws.
        if (adoption == Copy)
            delete[] block;
        throw;
    }
    m_data = block;
}

SImmutableBuffer::SImmutableBuffer(const SImmutableBuffer& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_owner(other.m_owner) {
    m_owner->count.exchangeInc();
}

SImmutableBuffer::SImmutableBuffer(const SImmutableBuffer& other, uint32_t offset, uint32_t length)
    : m_data(nullptr), m_size(0), m_owner(nullptr) {
    // Added in 64 bits, so offset 4294967295 with length 2 gives 4294967297 and is refused instead
    // of wrapping to 1.
    if (uint64_t(offset) + length > other.m_size)
        throw std::logic_error("SImmutableBuffer subset operation out of range");
    m_data = other.m_data + offset;
    m_size = length;
    m_owner = other.m_owner;
    m_owner->count.exchangeInc();
}

SImmutableBuffer::~SImmutableBuffer() {
    // exchangeDec returns the count before the decrement, so 1 marks the last view, which frees
    // the block and then the owner.
    if (m_owner->count.exchangeDec() != 1)
        return;
    switch (m_owner->adoption) {
    case Copy:
    case AdoptArray:
        delete[] m_owner->block;
        break;
    case AdoptMalloc:
        std::free(m_owner->block);
        break;
    default:
        CORVAK_REPORT("0");
    }
    delete m_owner;
}

unsigned char SImmutableBuffer::at(uint32_t index) const {
    if (index >= m_size)
        throw std::logic_error("out-of-bounds SImmutableBuffer access");
    return m_data[index];
}

int32_t SImmutableBuffer::refcount() const noexcept { return m_owner->count.read(); }

// Size decides before content: two bytes 9 9 sort before three bytes 1 1 1. Bytes are compared
// only at equal size.
int SImmutableBuffer::compare(const SImmutableBuffer& other) const noexcept {
    if (m_data == other.m_data && m_size == other.m_size)
        return 0;
    if (m_size != other.m_size)
        return m_size < other.m_size ? -1 : 1;
    if (m_size == 0)
        return 0;
    const int r = std::memcmp(m_data, other.m_data, m_size);
    return r == 0 ? 0 : (r < 0 ? -1 : 1);
}

} // namespace CORVAK_NAMESPACE
