// SImmutableBuffer.h — a read-only view of bytes with a shared, counted owner; copies and
// sub-ranges share the owner.
#pragma once

#include <corvak/CorvakBuild.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class CORVAK_API SImmutableBuffer {
public:
    enum AdoptionType { Copy = 0, AdoptArray = 1, AdoptMalloc = 2 };

    SImmutableBuffer(const unsigned char* bytes, uint32_t size, AdoptionType adoption = Copy);
    SImmutableBuffer(const SImmutableBuffer& other) noexcept;
    // The view other[offset, offset + length); std::logic_error when it passes other's end.
    SImmutableBuffer(const SImmutableBuffer& other, uint32_t offset, uint32_t length);
    SImmutableBuffer& operator=(const SImmutableBuffer&) = delete;
    ~SImmutableBuffer();

    uint32_t size() const noexcept { return m_size; }
    const unsigned char* data() const noexcept { return m_data; }
    // std::logic_error for an index not below size.
    unsigned char at(uint32_t index) const;
    int32_t refcount() const noexcept;

    // The same view is 0; otherwise the smaller size first; equal sizes by the bytes.
    int compare(const SImmutableBuffer& other) const noexcept;
    bool operator==(const SImmutableBuffer& other) const noexcept { return compare(other) == 0; }
    bool operator<(const SImmutableBuffer& other) const noexcept { return compare(other) < 0; }

private:
    struct Owner;
    const unsigned char* m_data;
    uint32_t m_size;
    Owner* m_owner;
};

} // namespace CORVAK_NAMESPACE
