// SSimpleBuffer.h — a growable byte buffer whose storage is shared between copies and copied
// before a write, with file load (read or mapped read-only) and save.
//
// Allocation failures never throw: they leave a null data pointer or the shared empty buffer,
// with an assertion report. File failures give false and a trace record.
#pragma once

#include <corvak/CorvakBuild.h>
#include <corvak/SInterlocked.h>
#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class CORVAK_API SSimpleBuffer {
public:
    // The storage one or more buffers share.
    struct CORVAK_API SSimpleInternalBuffer {
        SInterlockedInt32s refCount;  // -1 on the shared empty buffer, which is never counted
        uint32_t bytesUsed;
        uint32_t bytesAllocated;
        unsigned char* data;          // array new, or the mapped view of a file
        bool mapped;
        bool deleteOnRelease;         // delete fileName when the last holder lets go
        SLibString fileName;
        int fileHandle;               // the open file of a mapped view, -1 otherwise

        SSimpleInternalBuffer(int32_t count, uint32_t used, uint32_t allocated, unsigned char* bytes) noexcept
            : refCount(count), bytesUsed(used), bytesAllocated(allocated), data(bytes), mapped(false),
              deleteOnRelease(false), fileHandle(-1) {}
        SSimpleInternalBuffer(const SSimpleInternalBuffer& other) noexcept = default;
        SSimpleInternalBuffer& operator=(const SSimpleInternalBuffer& other) noexcept = default;

        bool IsMapped() const noexcept { return mapped; }
        // Maps the whole file read-only; false (with a trace record) when it cannot.
        bool Map(const SLibString& name) noexcept;
        void UnMap() noexcept;
    };

    static constexpr unsigned kNoGrowth = 0xFFFFFFFFu;  // growBy: no extra room
    static constexpr unsigned kPrivateOnly = 0xFFFFFFFFu;  // getBuffer: only make the storage private

    SSimpleBuffer() noexcept;
    // Copies (adopt false) or takes over (adopt true, an array of new[]) length bytes.
    SSimpleBuffer(const unsigned char* bytes, unsigned length, bool adopt = false) noexcept;
    // Private storage of capacity n, no bytes used.
    explicit SSimpleBuffer(unsigned n) noexcept;
    SSimpleBuffer(const SSimpleBuffer& other) noexcept;
    SSimpleBuffer& operator=(const SSimpleBuffer& other) noexcept;
    virtual ~SSimpleBuffer();

    operator const unsigned char*() const noexcept { return buffer_->data; }
    unsigned getNBytes() const noexcept { return buffer_->bytesUsed; }
    unsigned getNBytesAllocated() const noexcept { return buffer_->bytesAllocated; }
    bool isEmpty() const noexcept { return buffer_->bytesUsed == 0; }
    void empty() noexcept;

    void append(unsigned char byte) noexcept { append(&byte, 1, kNoGrowth); }
    SSimpleBuffer& operator<<(unsigned char byte) noexcept {
        append(byte);
        return *this;
    }
    // Appends length bytes; growBy extra bytes of room when the storage is renewed.
    void append(const unsigned char* bytes, unsigned length, unsigned growBy = kNoGrowth) noexcept;

    bool operator==(const SSimpleBuffer& other) const noexcept;
    // The first getNBytes() bytes equal those at bytes (which must hold that many).
    bool operator==(const unsigned char* bytes) const noexcept;
    bool operator!=(const SSimpleBuffer& other) const noexcept { return !(*this == other); }
    int compare(const SSimpleBuffer& other) const noexcept;
    bool operator<(const SSimpleBuffer& other) const noexcept { return compare(other) < 0; }

    // A private writable area of at least n bytes holding the used bytes (null when none).
    unsigned char* getBuffer(unsigned n = kPrivateOnly) noexcept;
    void releaseBuffer(unsigned n) noexcept;
    // Hands the bytes to the caller (free them with dealloc) and leaves the buffer empty.
    unsigned char* detach() noexcept;

    bool saveToFile(const SLibString& name, bool overwrite) const noexcept;
    bool loadFromFile(const SLibString& name, bool map, bool deleteOnRelease = false) noexcept;
    bool loadFromFileEx(const SLibString& name, bool map, bool deleteOnRelease, unsigned startByte,
                        unsigned bytesToRead) noexcept;

    static unsigned char* alloc(unsigned n) noexcept;
    static void dealloc(unsigned char* p) noexcept;

    static SSimpleInternalBuffer* GetEmptyBuffer() noexcept;
    static bool IsEmptyBuffer(const SSimpleInternalBuffer* b) noexcept { return b->refCount.read() == -1; }

protected:
    unsigned char* getBufferProtected() const noexcept { return buffer_->data; }
    void setBufferProtected(unsigned char* p) noexcept { buffer_->data = p; }
    void terminateBuffer(unsigned n) noexcept;
    bool allocBufferHeader(unsigned n) noexcept;
    bool allocBuffer(unsigned n) noexcept;
    static void ReleaseBuffer(SSimpleInternalBuffer* b) noexcept;
    void releaseInternalBuffer() noexcept;
    void setBuffer(SSimpleInternalBuffer* b) noexcept;
    bool copyOnAppend(uint64_t newLength, unsigned growBy) noexcept;
    bool copyBufferBeforeWrite() noexcept;
    void concat(const unsigned char* bytes, unsigned length) noexcept;

private:
    // A private buffer of capacity n holding the first `keep` used bytes; false when none.
    bool renew(uint64_t capacity, uint32_t keep) noexcept;

    SSimpleInternalBuffer* buffer_;
};

} // namespace CORVAK_NAMESPACE
