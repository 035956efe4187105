// SSimpleBuffer.cpp — shared byte storage, copy on write, file load, mapping and save.
//
// File names are Windows paths mapped by the platform (C:\buf\saved.bin lies on the machine's
// drive C:), as for SFile; a host absolute path ("/tmp/x") is taken as it is. A save never
// writes through a link that leads outside the machine.
#include <corvak/SSimpleBuffer.h>
#include <corvak/STrace.h>

#include "HostText.h"
#include "LibAssert.h"
#include "NativeText.h"

#include <platform/HostPath.h>
#include <platform/RootContainment.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CORVAK_NAMESPACE {
namespace {

// Keeps bytes behind a reference-counted header that copies share, with one static header standing
// for the empty state. Changes that need private or larger storage go through renew, which swaps
// in a new header and drops the reference to the old one. Dropping the last reference unmaps or
// deletes the bytes and, if requested, removes the file they came from. Loading fills a header
// either from a read into the heap or from a file mapping; saving writes the used bytes out.
constexpr uint64_t kMaxBytes = 0xFFFFFFFFu;

struct EmptyBuffer {
    // The count of -1 is not a number of holders: setBuffer and ReleaseBuffer both skip this
    // header, so it never changes. Its data is null, hence the separate empty checks before bytes
    // are handed out.
    SSimpleBuffer::SSimpleInternalBuffer header{-1, 0, 1, nullptr};
    unsigned char byte = 0;
};

void trace(int line, const char* text, const SLibString& p1 = SLibString(), const SLibString& p2 = SLibString()) {
    STraceObj(0, "simplebuffer", line, 0)(text, STraceParameter(p1), STraceParameter(p2));
}

SLibString errnoNumber(int error) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", error);
    return fromAsciiBytes(text);
}

SLibString errnoText(int error) { return fromAsciiBytes(std::system_category().message(error)); }

// The host path of a file name: a host absolute path ("/..." but not "//server") as it is,
// anything else through the machine's path mapping.
std::string hostPathOf(const SLibString& name) {
    const std::string native = toNativeBytes(name);
    if (!native.empty() && native[0] == '/' && (native.size() == 1 || native[1] != '/'))
        return native;
    return platform::toHostPath(detail::hostWide(name)).string();
}

// Reads or writes all n bytes; false on an error or an early end.
template <class Byte, class Transfer>
bool transferAll(Transfer transfer, int fd, Byte* p, size_t n) {
    // A transfer may be partial: if 4 of 10 bytes go through, the next round starts 4 bytes on
    // with 6 left. With n of 0 the pointer is never touched, so an empty buffer with null data can
    // be saved.
    while (n > 0) {
        const ssize_t r = transfer(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool readAll(int fd, unsigned char* p, size_t n) {
    return transferAll([](int f, unsigned char* b, size_t k) { return ::read(f, b, k); }, fd, p, n);
}

bool writeAll(int fd, const unsigned char* p, size_t n) {
    return transferAll([](int f, const unsigned char* b, size_t k) { return ::write(f, b, k); }, fd, p, n);
}

} // namespace

// Sets the header's fields only once the mapping exists, so after a failure the caller can simply
// delete the header. On success the header owns both the view and the descriptor until UnMap.
bool SSimpleBuffer::SSimpleInternalBuffer::Map(const SLibString& name) noexcept {
    try {
        const std::string path = hostPathOf(name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            trace(__LINE__, "could not open file %1 for memory-mapped reading. Errno is %2", name,
                  errnoNumber(error));
            return false;
        }
        struct stat st {};
        // A mapping cannot have length zero, and the header stores sizes in 32 bits, so empty and
        // larger files are refused.
        if (::fstat(fd, &st) != 0 || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kMaxBytes) {
            ::close(fd);
            return false;
        }
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            const int error = errno;
            trace(__LINE__, "could not create file mapping on file %1. Errno is %2", name,
                  errnoNumber(error));
            ::close(fd);
            return false;
        }
        data = static_cast<unsigned char*>(view);
        bytesAllocated = bytesUsed = static_cast<uint32_t>(st.st_size);
        mapped = true;
        fileHandle = fd;
        return true;
    } catch (...) {
        CORVAK_REPORT("false");
        return false;
    }
}

// Unmaps with bytesAllocated as the length, so that field must keep the value Map gave it;
// bytesUsed may have been shortened by releaseBuffer meanwhile.
void SSimpleBuffer::SSimpleInternalBuffer::UnMap() noexcept {
    if (!IsMapped()) {
        CORVAK_REPORT("IsMapped()");
        return;
    }
    ::munmap(data, bytesAllocated);
    if (fileHandle >= 0)
        ::close(fileHandle);
    fileHandle = -1;
    data = nullptr;
    mapped = false;
}

SSimpleBuffer::SSimpleInternalBuffer* SSimpleBuffer::GetEmptyBuffer() noexcept {
    static EmptyBuffer* const instance = new EmptyBuffer;  // never freed: holders may outlive statics
    return &instance->header;
}

SSimpleBuffer::SSimpleBuffer() noexcept : buffer_(GetEmptyBuffer()) {}

// With adopt the object takes over the caller's array, which must come from new[], because the
// last release frees it with delete[]. Otherwise the bytes are copied.
SSimpleBuffer::SSimpleBuffer(const unsigned char* bytes, unsigned length, bool adopt) noexcept
    : buffer_(GetEmptyBuffer()) {
    if (bytes == nullptr || length == 0) {
        CORVAK_REPORT("0");
        return;
    }
    if (adopt) {
        auto* header = new (std::nothrow) SSimpleInternalBuffer(1, length, length, const_cast<unsigned char*>(bytes));
        if (header != nullptr)
            buffer_ = header;
        return;
    }
    if (allocBuffer(length)) {
        std::memcpy(buffer_->data, bytes, length);
        buffer_->bytesUsed = length;
    } else {
        buffer_ = GetEmptyBuffer();
    }
}

SSimpleBuffer::SSimpleBuffer(unsigned n) noexcept : buffer_(GetEmptyBuffer()) {
    // If the bytes cannot be allocated, a header of capacity 0 is tried, and then the shared empty
    // header, so buffer_ is never left null.
    if (!allocBuffer(n) && !allocBufferHeader(0))
        buffer_ = GetEmptyBuffer();
}

SSimpleBuffer::SSimpleBuffer(const SSimpleBuffer& other) noexcept : buffer_(GetEmptyBuffer()) {
    setBuffer(other.buffer_);
}

SSimpleBuffer& SSimpleBuffer::operator=(const SSimpleBuffer& other) noexcept {
    setBuffer(other.buffer_);
    return *this;
}

SSimpleBuffer::~SSimpleBuffer() { releaseInternalBuffer(); }

void SSimpleBuffer::empty() noexcept { setBuffer(GetEmptyBuffer()); }

void SSimpleBuffer::ReleaseBuffer(SSimpleInternalBuffer* b) noexcept {
    if (b == nullptr || IsEmptyBuffer(b))
        return;
    // exchangeDec returns the count before the decrement: of two holders the first sees 2 and
    // leaves, the second sees 1 and frees.
    if (b->refCount.exchangeDec() != 1)
        return;
    if (b->IsMapped())
        b->UnMap();
    else
        delete[] b->data;
    // Runs after the view is gone but before the header is deleted, since the file name is stored
    // in the header.
    if (b->deleteOnRelease) {
        const std::string path = hostPathOf(b->fileName);
        if (::unlink(path.c_str()) != 0)
            trace(__LINE__, "SSimpleBuffer could not delete file %1. Reason is: %2.\n", b->fileName, errnoText(errno));
    }
    delete b;
}

void SSimpleBuffer::releaseInternalBuffer() noexcept {
    ReleaseBuffer(buffer_);
    buffer_ = nullptr;
}

void SSimpleBuffer::setBuffer(SSimpleInternalBuffer* b) noexcept {
    if (b == nullptr) {
        CORVAK_REPORT("buffer_ != 0");
        return;
    }
    // Covers self-assignment and copies that already share the header; the count needs no change.
    if (b == buffer_)
        return;
    if (!IsEmptyBuffer(b))
        b->refCount.exchangeInc();
    ReleaseBuffer(buffer_);
    buffer_ = b;
}

// Overwrites buffer_ without releasing what it held and leaves it null on failure. Callers must
// therefore hold the empty header or have saved the old pointer, and must restore a valid one
// afterwards.
bool SSimpleBuffer::allocBufferHeader(unsigned n) noexcept {
    buffer_ = new (std::nothrow) SSimpleInternalBuffer(1, 0, n, nullptr);
    return buffer_ != nullptr;
}

bool SSimpleBuffer::allocBuffer(unsigned n) noexcept {
    if (!allocBufferHeader(n))
        return false;
    if (n > 0) {
        buffer_->data = alloc(n);
        if (buffer_->data == nullptr) {
            delete buffer_;
            buffer_ = nullptr;
            return false;
        }
    }
    return true;
}

// Sets the used length only; no terminator byte is written. A length equal to the capacity is
// accepted.
void SSimpleBuffer::terminateBuffer(unsigned n) noexcept {
    if (n > buffer_->bytesAllocated) {
        CORVAK_REPORT("bytesUsed <= buffer->bytesAllocated");
        return;
    }
    buffer_->bytesUsed = n;
}

// Replaces the header with an unshared heap one holding the first keep bytes. keep must not exceed
// the capacity or the old used length. The delete-on-release flag and file name are not carried
// over, so renewing the last holder of such a buffer removes its file at that point.
bool SSimpleBuffer::renew(uint64_t capacity, uint32_t keep) noexcept {
    if (capacity > kMaxBytes) {
        CORVAK_REPORT("0");
        return false;
    }
    SSimpleInternalBuffer* old = buffer_;
    if (!allocBuffer(static_cast<unsigned>(capacity))) {
        // allocBuffer has left buffer_ null, so the old header is put back and the contents
        // survive the failure.
        buffer_ = old;
        return false;
    }
    if (keep > 0)
        std::memcpy(buffer_->data, old->data, keep);
    buffer_->bytesUsed = keep;
    ReleaseBuffer(old);
    return true;
}

bool SSimpleBuffer::copyOnAppend(uint64_t newLength, unsigned growBy) noexcept {
    // The comparison is strict, so appending in place leaves at least one spare byte. Mapped bytes
    // are read-only and must be copied first.
    if (newLength < buffer_->bytesAllocated && buffer_->refCount.read() < 2 && !buffer_->IsMapped())
        return true;
    // With 10 bytes used, 5 added and growBy 16 the capacity becomes 31, so a further 5 bytes (20
    // < 31) fit without another allocation.
    const uint64_t capacity = newLength + (growBy == kNoGrowth ? 0 : growBy);
    return renew(capacity, buffer_->bytesUsed);
}

bool SSimpleBuffer::copyBufferBeforeWrite() noexcept {
    if (IsEmptyBuffer(buffer_) || buffer_->refCount.read() < 2)
        return true;
    // The copy is sized to the used bytes, so spare capacity is lost.
    return renew(buffer_->bytesUsed, buffer_->bytesUsed);
}

void SSimpleBuffer::append(const unsigned char* bytes, unsigned length, unsigned growBy) noexcept {
    if (bytes == nullptr || length == 0)
        return;
    const uint64_t newLength = uint64_t(buffer_->bytesUsed) + length;
    if (newLength > kMaxBytes) {
        CORVAK_REPORT("0");
        return;
    }
    if (IsEmptyBuffer(buffer_)) {
        if (!renew(length + uint64_t(growBy == kNoGrowth ? 0 : growBy), 0))
            return;
    } else if (!copyOnAppend(newLength, growBy)) {
        return;
    }
    // The source must lie outside this buffer, because growing may already have freed the old
    // storage.
    std::memcpy(buffer_->data + buffer_->bytesUsed, bytes, length);
    buffer_->bytesUsed = static_cast<uint32_t>(newLength);
}

// Reallocates to the exact new length on each call, even when there is room. With null bytes the
// used length still grows, and the added bytes are uninitialised.
void SSimpleBuffer::concat(const unsigned char* bytes, unsigned length) noexcept {
    const uint32_t used = buffer_->bytesUsed;
    if (!renew(uint64_t(used) + length, used))
        return;
    if (length > 0 && bytes != nullptr)
        std::memcpy(buffer_->data + used, bytes, length);
    buffer_->bytesUsed = used + length;
}

bool SSimpleBuffer::operator==(const SSimpleBuffer& other) const noexcept {
    return buffer_->bytesUsed == other.buffer_->bytesUsed &&
           (buffer_->bytesUsed == 0 || std::memcmp(buffer_->data, other.buffer_->data, buffer_->bytesUsed) == 0);
}

// No length is passed, so the caller must supply at least bytesUsed readable bytes. An empty
// buffer equals any pointer, null included.
bool SSimpleBuffer::operator==(const unsigned char* bytes) const noexcept {
    if (buffer_->bytesUsed == 0)
        return true;
    return bytes != nullptr && std::memcmp(buffer_->data, bytes, buffer_->bytesUsed) == 0;
}

int SSimpleBuffer::compare(const SSimpleBuffer& other) const noexcept {
    const uint32_t a = buffer_->bytesUsed;
    const uint32_t b = other.buffer_->bytesUsed;
    const uint32_t n = a < b ? a : b;
    if (n > 0) {
        const int r = std::memcmp(buffer_->data, other.buffer_->data, n);
        if (r != 0)
            return r < 0 ? -1 : 1;
    }
    // The common part is equal here, so the shorter buffer sorts first: 01 02 against 01 02 03
    // gives -1.
    return a == b ? 0 : (a < b ? -1 : 1);
}

// Returns writable private bytes, growing them if n asks for it; kPrivateOnly asks for no growth.
// The used length stays as it was, so a caller that writes more must follow with releaseBuffer.
unsigned char* SSimpleBuffer::getBuffer(unsigned n) noexcept {
    const bool shared = buffer_->refCount.read() > 1 || IsEmptyBuffer(buffer_) || buffer_->IsMapped();
    const bool tooSmall = n != kPrivateOnly && n >= buffer_->bytesAllocated;
    if (shared || tooSmall) {
        const uint32_t used = buffer_->bytesUsed;
        // Never less than the used length, so contents are kept: asking for 4 on a shared buffer
        // with 10 used gives 10.
        const uint64_t capacity = n == kPrivateOnly ? used : (n > used ? n : used);
        if (capacity == 0 && IsEmptyBuffer(buffer_))
            return nullptr;
        if (!renew(capacity, used))
            return nullptr;
    }
    return buffer_->data;
}

void SSimpleBuffer::releaseBuffer(unsigned n) noexcept {
    // A shared buffer is first copied at its used size, so an n above that is then refused by
    // terminateBuffer.
    if (!copyBufferBeforeWrite())
        return;
    if (IsEmptyBuffer(buffer_)) {
        if (n != 0)
            CORVAK_REPORT("bytesUsed <= buffer->bytesAllocated");
        return;
    }
    terminateBuffer(n);
}

// Hands the array to the caller, who must free it with dealloc or delete[]. Mapped bytes cannot be
// freed that way and shared ones still have other holders, so both are copied first; if the copy
// fails, the result is null and the buffer is empty.
unsigned char* SSimpleBuffer::detach() noexcept {
    if (!IsEmptyBuffer(buffer_) && (buffer_->IsMapped() || buffer_->refCount.read() > 1)) {
        trace(__LINE__, "SSimpleBuffer::detach() copying buffer before detaching");
        const uint32_t used = buffer_->bytesUsed;
        if (!renew(used, used)) {
            trace(__LINE__, "DetachableSSimpleBuffer:: memory allocation failure?");
            setBuffer(GetEmptyBuffer());
        }
    }
    if (IsEmptyBuffer(buffer_))
        return nullptr;
    if (buffer_->refCount.read() != 1)
        CORVAK_REPORT("buffer->refCount.read() == 1");
    unsigned char* data = buffer_->data;
    // Clearing the pointer lets ReleaseBuffer delete the header without freeing the array being
    // returned.
    buffer_->data = nullptr;
    SSimpleInternalBuffer* old = buffer_;
    buffer_ = GetEmptyBuffer();
    ReleaseBuffer(old);
    return data;
}

bool SSimpleBuffer::saveToFile(const SLibString& name, bool overwrite) const noexcept {
    // An empty buffer is saved like any other: overwriting leaves an empty file, never the old
    // contents.
    const std::string path = hostPathOf(name);
    // Must come before open, since O_TRUNC would already have emptied the target.
    if (platform::leavesSystemRoot(path)) {
        trace(__LINE__, "SSimpleBuffer::saveToFile: could not open file %1 for writing.  Reason: %2.", name,
              fromAsciiBytes("a link on the way leads outside the machine"));
        // Set after the trace, so that tracing cannot change the value the caller sees.
        errno = EACCES;
        return false;
    }
    // Without overwrite, O_EXCL makes the open fail if the file already exists.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int fd = ::open(path.c_str(), flags, S_IRWXU);
    if (fd < 0) {
        trace(__LINE__, "SSimpleBuffer::saveToFile: could not open file %1 for writing.  Reason: %2.", name,
              errnoText(errno));
        return false;
    }
    bool ok = true;
    if (!writeAll(fd, buffer_->data, buffer_->bytesUsed)) {
        trace(__LINE__, "SSimpleBuffer::saveToFile: could not write to file %1.  Reason: %2", name, errnoText(errno));
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool SSimpleBuffer::loadFromFile(const SLibString& name, bool map, bool deleteOnRelease) noexcept {
    return loadFromFileEx(name, map, deleteOnRelease, 0, 0);
}

bool SSimpleBuffer::loadFromFileEx(const SLibString& name, bool map, bool deleteOnRelease, unsigned startByte,
                                   unsigned bytesToRead) noexcept {
    // A mapping covers the whole file, so a range is refused. This happens before the old contents
    // are dropped, which therefore survive.
    if (map && (startByte != 0 || bytesToRead != 0)) {
        CORVAK_REPORT("startByte==0 && bytesToRead==0");
        return false;
    }
    // From here on a failed load leaves the object empty. The empty header is also what allows
    // buffer_ to be overwritten below without a release.
    empty();
    if (map) {
        SSimpleInternalBuffer* header = new (std::nothrow) SSimpleInternalBuffer(1, 0, 0, nullptr);
        if (header == nullptr)
            return false;
        if (!header->Map(name)) {
            delete header;
            return false;
        }
        buffer_ = header;
    } else {
        const std::string path = hostPathOf(name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            trace(__LINE__, "SSimpleBuffer::loadFromFileEx: could not read from file %1. Reason: %2\n", name,
                  errnoText(errno));
            return false;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            trace(__LINE__, "SSimpleBuffer::loadFromFileEx: could not read from file %1. Reason: %2\n", name,
                  errnoText(errno));
            ::close(fd);
            return false;
        }
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // An empty file ends here too, since 0 >= 0.
        if (startByte >= size) {
            trace(__LINE__, "SSimpleBuffer::loadFromFileEx: Out of range in reading from file %1. \n", name);
            ::close(fd);
            return false;
        }
        uint64_t count = bytesToRead;
        // Zero means up to the end, and a longer request is cut: in a 100-byte file, start 90 with
        // 20 requested reads 10. The sum is 64-bit and cannot wrap.
        if (count == 0 || startByte + count > size)
            count = size - startByte;
        if (count > kMaxBytes || !allocBuffer(static_cast<unsigned>(count))) {
            buffer_ = GetEmptyBuffer();
            ::close(fd);
            return false;
        }
        if (::lseek(fd, static_cast<off_t>(startByte), SEEK_SET) < 0 ||
            !readAll(fd, buffer_->data, static_cast<size_t>(count))) {
            // Saved at once, because the calls that follow may overwrite errno.
            const int error = errno;
            trace(__LINE__, "SSimpleBuffer::loadFromFileEx: could not read from file %1. Reason: %2\n", name,
                  errnoText(error));
            ::close(fd);
            empty();
            return false;
        }
        ::close(fd);
        buffer_->bytesUsed = static_cast<uint32_t>(count);
    }
    // The flag sits on the shared header, so the file goes when the last copy lets go, not when
    // this object does.
    if (deleteOnRelease) {
        buffer_->deleteOnRelease = true;
        buffer_->fileName = name;
    }
    return true;
}

// Every array held by an unmapped header must suit delete[], which is how ReleaseBuffer frees it.
unsigned char* SSimpleBuffer::alloc(unsigned n) noexcept { return new (std::nothrow) unsigned char[n]; }

void SSimpleBuffer::dealloc(unsigned char* p) noexcept { delete[] p; }

} // namespace CORVAK_NAMESPACE
