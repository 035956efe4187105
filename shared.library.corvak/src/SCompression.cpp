// SCompression.cpp — compressed buffers over zlib's stream calls and gzip files over its gz
// functions.
//
// The stored length of a compressed buffer comes from outside data, so it is never trusted for
// an allocation: deflate expands nothing by more than 1032 to 1, so a length beyond that ratio
// of the stream's bytes cannot be right and is refused before any allocation, and a stream
// that does not restore exactly the stored length is refused too.
#include <corvak/SCompression.h>
#include <corvak/SFile.h>
#include <corvak/SFileSys.h>
#include <corvak/STrace.h>

#include "HostText.h"
#include "LibAssert.h"
#include "Multibyte.h"

#include <platform/HostPath.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace CORVAK_NAMESPACE {
namespace {

// Packs bytes into buffers that hold the original length followed by a zlib stream, restores such
// buffers, and copies whole files into and out of gzip form. The pointer forms of compress_buffer
// and decompress_buffer do the work; the overloads for strings and SSimpleBuffer turn away empty
// input, call them and take over the block they return. Results come from alloc_buffer, so they
// must end in free_buffer or in an SSimpleBuffer that owns them. The two file functions share
// GzFile, whose close result decides whether the source file may be removed.
constexpr const char* kSource = "scompress";
constexpr unsigned kBlockBytes = 16384;
// Size of the length prefix that SetOriginalLength writes and GetOriginalLength reads; the zlib
// stream starts right behind it.
constexpr unsigned kHeaderBytes = 4;
// deflate's largest expansion: 258-byte matches coded in about two bits.
constexpr uint64_t kMaxExpansion = 1032;

void trace(int line, const char* format, const STraceParameter& p = STraceParameter()) {
    if (CORVAK_TRACE_ON(0, kSource, line))
        STraceObj(0, kSource, line, 0)(format, p);
}

// The host path of a Windows path given as 8-bit text of the current locale.
std::string hostPathOf(const SAnsiString& path) {
    // A path that does not convert comes back as an empty string, without a trace or an exception;
    // both callers pass the result to GzFile and find the failure through isOpen().
    const char* bytes = path;
    std::wstring wide;
    if (!detail::mbToWideText(bytes, std::strlen(bytes), wide))
        return std::string();
    return platform::toHostPath(wide).string();
}

// Closes a gzip file once, keeping the close result.
class GzFile {
public:
    GzFile(const std::string& hostPath, const char* mode) : m_file(gzopen(hostPath.c_str(), mode)) {}
    ~GzFile() { (void)close(); }
    GzFile(const GzFile&) = delete;
    GzFile& operator=(const GzFile&) = delete;
    bool isOpen() const { return m_file != nullptr; }
    gzFile get() const { return m_file; }
    // The handle is cleared after the first close, so the destructor does nothing after an
    // explicit close(). Closing a file opened for writing still flushes data and writes the gzip
    // trailer, so a full disk may show up only here; a caller that cares must call close() itself,
    // as the destructor drops the result.
    int close() {
        if (m_file == nullptr)
            return Z_OK;
        const int result = gzclose(m_file);
        m_file = nullptr;
        return result;
    }

private:
    gzFile m_file;
};

// A source file that cannot be removed is traced and nothing more: the data were already
// converted, so the caller's result stands.
void removeFile(const SLibString& path, const char* format) {
    try {
        SFileSys::remove(path);
    } catch (const SFileSysException&) {
        trace(__LINE__, format, STraceParameter(path));
    }
}

} // namespace

// Uses SSimpleBuffer's own allocator so that bufferTaking can hand a block over to an
// SSimpleBuffer without copying it.
unsigned char* SCompression::alloc_buffer(unsigned size) { return SSimpleBuffer::alloc(size); }

void SCompression::free_buffer(unsigned char*& buffer) {
    SSimpleBuffer::dealloc(buffer);
    buffer = nullptr;
}

// Writes the low 32 bits with the highest byte first, whatever the host's byte order: 70000 is
// 0x00011170 and is stored as 00 01 11 70. The buffer must have room for four bytes, which cannot
// be checked here.
bool SCompression::SetOriginalLength(unsigned char* buffer, unsigned long length) {
    if (buffer == nullptr)
        return false;
    buffer[0] = static_cast<unsigned char>(length >> 24);
    buffer[1] = static_cast<unsigned char>(length >> 16);
    buffer[2] = static_cast<unsigned char>(length >> 8);
    buffer[3] = static_cast<unsigned char>(length);
    return true;
}

bool SCompression::GetOriginalLength(const unsigned char* buffer, unsigned long& length) {
    if (buffer == nullptr)
        return false;
    // The bytes are widened before the shift because an unsigned char promotes to int, where a
    // first byte of 0x80 or more shifted by 24 would reach the sign bit.
    length = (static_cast<unsigned long>(buffer[0]) << 24) | (static_cast<unsigned long>(buffer[1]) << 16) |
             (static_cast<unsigned long>(buffer[2]) << 8) | buffer[3];
    return true;
}

// Codes without a case of their own, such as Z_DATA_ERROR or the Z_STREAM_ERROR that zlib gives
// for a level out of range, end up as ErrData.
int SCompression::ConvertErrorCode(int zlibCode) {
    switch (zlibCode) {
    case Z_OK:
        return ErrNone;
    case Z_BUF_ERROR:
        return ErrBuffer;
    case Z_MEM_ERROR:
        return ErrMemory;
    default:
        return ErrData;
    }
}

// Compresses all input in a single deflate call. On entry *destLength is the room at dest, on
// return the bytes written; it keeps its old value when the parameters or deflateInit2 are
// refused.
int SCompression::compress_bufferHelper(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                        unsigned long sourceLength, int level, int memoryLevel) {
    if (dest == nullptr || destLength == nullptr || source == nullptr || sourceLength == 0 || *destLength == 0) {
        CORVAK_REPORT("false");
        return ErrParam;
    }
    // compress2 with the memory level reaching zlib: window and strategy stay zlib's defaults.
    z_stream stream{};
    int result = deflateInit2(&stream, level, Z_DEFLATED, MAX_WBITS, memoryLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK)
        return ConvertErrorCode(result);
    // The cast is needed because next_in is not const in zlib's default interface; deflate does
    // not write to its input.
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceLength);
    stream.next_out = dest;
    stream.avail_out = static_cast<uInt>(*destLength);
    result = deflate(&stream, Z_FINISH);
    *destLength = stream.total_out;
    // Releases the state that deflateInit2 allocated, so it must run after success and failure
    // alike, and before any return below.
    deflateEnd(&stream);
    if (result == Z_STREAM_END)
        return ErrNone;
    // With Z_FINISH, Z_OK means that the output room ran out before the stream was complete. It is
    // turned into Z_BUF_ERROR, as otherwise a cut stream would be reported as ErrNone.
    return ConvertErrorCode(result == Z_OK ? Z_BUF_ERROR : result);
}

// Like its counterpart, takes the room at dest in *destLength and returns the bytes produced
// there, also when uncompress fails, so the caller must look at the result before the length.
int SCompression::decompress_bufferHelper(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                          unsigned long sourceLength) {
    if (dest == nullptr || destLength == nullptr || source == nullptr || sourceLength == 0 || *destLength == 0)
        return ErrParam;
    uLongf produced = *destLength;
    const int result = uncompress(dest, &produced, source, sourceLength);
    *destLength = produced;
    return ConvertErrorCode(result);
}

// Allocates for the worst case, writes the length prefix and lets compress_bufferHelper fill the
// rest. *out is set on success only, and the block then belongs to the caller; a failed
// compression frees it and sets outLength to 0.
int SCompression::compress_buffer(const unsigned char* data, unsigned long length, unsigned char** out,
                                  unsigned long& outLength, int level, int memoryLevel) {
    if (data == nullptr || length == 0 || out == nullptr) {
        CORVAK_REPORT("false");
        return ErrParam;
    }
    // Room for data that do not shrink: a thousandth more plus 13 bytes. For 500 bytes this is
    // 513.5, cut to 513, and 517 bytes are allocated with the prefix.
    const double computed = static_cast<double>(length) * 1.001 + 1 + 12;
    // 0xFFFFFFFB is four below the largest 32-bit value, so adding kHeaderBytes below cannot wrap
    // the size given to alloc_buffer.
    if (computed < static_cast<double>(length) || computed > 0xFFFFFFFBu) {
        CORVAK_REPORT("false");
        return ErrParam;
    }
    const auto room = static_cast<unsigned long>(computed);
    unsigned char* buffer = alloc_buffer(static_cast<unsigned>(room + kHeaderBytes));
    if (buffer == nullptr) {
        CORVAK_REPORT("false");
        return ErrMemory;
    }
    (void)SetOriginalLength(buffer, length);
    unsigned long compressed = room;
    const int result = compress_bufferHelper(buffer + kHeaderBytes, &compressed, data, length, level, memoryLevel);
    if (result != ErrNone) {
        free_buffer(buffer);
        outLength = 0;
        if (CORVAK_TRACE_ON(0, kSource, __LINE__))
            STraceObj(0, kSource, __LINE__, 0)("compression failed, error code: %d ", result);
        return result;
    }
    *out = buffer;
    outLength = compressed + kHeaderBytes;
    return ErrNone;
}

// Reads the prefix, checks it against the size of the stream and restores into a block of just
// that length. *out is set on success only, and the caller then owns the block.
int SCompression::decompress_buffer(const unsigned char* data, unsigned long length, unsigned char** out,
                                    unsigned long& outLength) {
    unsigned long stored = 0;
    if (data == nullptr || length < kHeaderBytes || out == nullptr || !GetOriginalLength(data, stored))
        return ErrParam;
    const unsigned long streamBytes = length - kHeaderBytes;
    int result = ErrNone;
    // The product is formed in 64 bits because unsigned long may have 32. A stream of 10 bytes
    // allows 10 * 1032 + 64 = 10384 bytes; the 64 leaves slack for very short streams. With no
    // stream bytes at all a stored length up to 64 still passes, and decompress_bufferHelper then
    // refuses the empty source.
    if (stored == 0 || static_cast<uint64_t>(stored) > static_cast<uint64_t>(streamBytes) * kMaxExpansion + 64) {
        result = stored == 0 ? ErrParam : ErrData;  // nothing to restore, or more than the stream can hold
    } else {
        // The stored length comes from four bytes, so the cast to unsigned loses nothing.
        unsigned char* buffer = alloc_buffer(static_cast<unsigned>(stored));
        if (buffer == nullptr) {
            CORVAK_REPORT("false");
            return ErrMemory;
        }
        unsigned long produced = stored;
        result = decompress_bufferHelper(buffer, &produced, data + kHeaderBytes, streamBytes);
        if (result == ErrNone && produced != stored)
            result = ErrData;  // the stream ended before the stored length
        if (result == ErrNone) {
            *out = buffer;
            outLength = produced;
            return ErrNone;
        }
        free_buffer(buffer);
    }
    outLength = 0;
    if (CORVAK_TRACE_ON(0, kSource, __LINE__))
        STraceObj(0, kSource, __LINE__, 0)("decompression failed, error code: %d ", result);
    return result;
}

namespace {

// A buffer that takes over a result of the pointer forms, with their checks of it.
SSimpleBuffer bufferTaking(unsigned char* dest, unsigned long destLength) {
    if (dest == nullptr)
        CORVAK_REPORT("pDest != NULL");
    if (destLength == 0)
        CORVAK_REPORT("destlen > 0");
    return SSimpleBuffer(dest, static_cast<unsigned>(destLength), true);
}

}  // namespace

// The zero byte is compressed with the text: "abc" goes in as 4 bytes and 4 is stored as its
// length. The decompress_buffer overload for SAsciiString relies on this when it drops the last
// byte. Text without characters is refused, and a failure leaves out as it was.
int SCompression::compress_buffer(const SAsciiString& text, SSimpleBuffer& out, int level, int memoryLevel) {
    const unsigned n = text.getTotalBytes();  // with the zero byte
    if (n <= 1)
        return ErrParam;
    unsigned char* dest = nullptr;
    unsigned long destLength = 0;
    const int result = compress_buffer(reinterpret_cast<const unsigned char*>(static_cast<const char*>(text)), n,
                                       &dest, destLength, level, memoryLevel);
    if (result == ErrNone)
        out = bufferTaking(dest, destLength);
    return result;
}

int SCompression::compress_buffer(const SSimpleBuffer& in, SSimpleBuffer& out, int level, int memoryLevel) {
    if (in.isEmpty())
        return ErrParam;
    unsigned char* dest = nullptr;
    unsigned long destLength = 0;
    const int result = compress_buffer(in, in.getNBytes(), &dest, destLength, level, memoryLevel);
    if (result == ErrNone)
        out = bufferTaking(dest, destLength);
    return result;
}

int SCompression::decompress_buffer(const SSimpleBuffer& in, SSimpleBuffer& out) {
    // Done before the input is looked at, so a failure leaves out empty and in and out must be
    // different objects.
    out.empty();
    if (in.isEmpty())
        return ErrParam;
    unsigned char* dest = nullptr;
    unsigned long destLength = 0;
    const int result = decompress_buffer(in, in.getNBytes(), &dest, destLength);
    if (result == ErrNone)
        out = bufferTaking(dest, destLength);
    return result;
}

int SCompression::decompress_buffer(const SSimpleBuffer& in, SAsciiString& out) {
    if (in.isEmpty())
        return ErrParam;
    unsigned char* dest = nullptr;
    unsigned long destLength = 0;
    const int result = decompress_buffer(in, in.getNBytes(), &dest, destLength);
    if (result != ErrNone)
        return result;
    // Drops the final byte whatever its value, so the data must have been compressed with their
    // zero byte. destLength is at least 1 here, because a stored length of 0 is refused, and the
    // subtraction cannot wrap. No SSimpleBuffer takes the block over, hence the free_buffer call.
    SAsciiString text;
    text.concatFromAsciiCharacters(reinterpret_cast<const char*>(dest), static_cast<unsigned>(destLength - 1));
    free_buffer(dest);
    out = text;
    return ErrNone;
}

int SCompression::compress_file(const SLibString& source, const SAnsiString& gzPath, int level, int strategy,
                                bool removeSource) {
    // The source is opened before the gzip file, so a missing source does not create or truncate
    // the target.
    SFile input;
    try {
        input.open(source, SFile::readOnly, SFile::defaultPermissions, SFile::denyNothing);
    } catch (const SFileException&) {
        trace(__LINE__, "Failed to open the file %s for read. ", STraceParameter(source));
        return ErrFile;
    }
    // Builds gzopen's mode string. Level 9 with SC_FILTERED gives "wb9f"; a level outside 0 to 9
    // keeps the 3, and any other strategy leaves the fourth place zero, which ends the string.
    char mode[8] = {'w', 'b', '3', 0, 0};
    if (level >= 0 && level <= 9)
        mode[2] = static_cast<char>('0' + level);
    if (strategy == SC_FILTERED)
        mode[3] = 'f';
    else if (strategy == SC_HUFFMAN_ONLY)
        mode[3] = 'h';

    GzFile gz(hostPathOf(gzPath), mode);
    if (!gz.isOpen()) {
        trace(__LINE__, "Failed to open a gz file %s for write. ", STraceParameter(gzPath));
        return ErrFile;
    }
    std::string block(kBlockBytes, '\0');
    try {
        for (;;) {
            const int n = input.read(block.data(), kBlockBytes);
            if (n <= 0)
                break;
            // gzwrite returns 0 on an error, so anything but n is a failure. The early return
            // leaves the closing to GzFile's destructor.
            if (gzwrite(gz.get(), block.data(), static_cast<unsigned>(n)) != n)
                return ErrFile;
        }
    } catch (const SFileException&) {
        trace(__LINE__, "file read error. ");
        return ErrFile;
    }
    input.close();
    // The source may go only when this close succeeded, since the last compressed bytes are
    // written by it.
    const int result = gz.close();
    if (removeSource && result == 0)
        removeFile(source, "SCompress::Compress_file: failed to remove the source file %s.");
    return result;
}

int SCompression::decompress_file(const SAnsiString& gzPath, const SLibString& target, bool removeSource) {
    const std::string gzHost = hostPathOf(gzPath);
    GzFile gz(gzHost, "rb");
    if (!gz.isOpen()) {
        trace(__LINE__, "Failed to open the file %s for read. ", STraceParameter(gzPath));
        return ErrFile;
    }
    // zlib reads an empty file as empty data without an error, yet it holds no gzip stream.
    std::error_code sizeError;
    // Checked before the target is opened, so an empty source does not truncate an existing
    // target. When the size cannot be read, file_size returns the largest value and not 0, and the
    // reads below decide.
    if (std::filesystem::file_size(gzHost, sizeError) == 0) {
        trace(__LINE__, "The file %s is not a gzip file. ", STraceParameter(gzPath));
        return ErrFile;
    }
    SFile output;
    try {
        output.open(target, SFile::writeOnly | SFile::create | SFile::truncate, SFile::readWriteMask,
                    SFile::denyNothing);
    } catch (const SFileException&) {
        trace(__LINE__, "Failed to open the file %s for write. ", STraceParameter(target));
        return ErrFile;
    }
    std::string block(kBlockBytes, '\0');
    try {
        for (;;) {
            const int n = gzread(gz.get(), block.data(), kBlockBytes);
            if (n < 0)
                return ErrFile;
            if (n == 0)
                break;
            // Tested after a read has looked at the header and before the write, so no byte of a
            // plain file is copied. The target has already been created or truncated by then.
            if (gzdirect(gz.get()) != 0) {
                // zlib passes a file without the gzip header through unchanged; that is no
                // gzip file, and copying it would report a failure as success.
                trace(__LINE__, "The file %s is not a gzip file. ", STraceParameter(gzPath));
                return ErrFile;
            }
            if (output.write(block.data(), static_cast<unsigned>(n)) != n)
                return ErrFile;
        }
    } catch (const SFileException&) {
        return ErrFile;
    }
    // The error state belongs to the handle, so it has to be asked for before gz.close() frees it.
    int gzError = Z_OK;
    (void)gzerror(gz.get(), &gzError);
    if (gzError != Z_OK && gzError != Z_STREAM_END)
        return ErrFile;  // a damaged or cut gzip file ends its reads early
    const int result = gz.close();
    output.close();
    if (removeSource && result == 0) {
        // removeFile needs the library's string type, so the path is converted again. The result
        // can be ignored: the same conversion already succeeded in hostPathOf, or the file would
        // not have opened.
        const char* bytes = gzPath;
        std::wstring wide;
        (void)detail::mbToWideText(bytes, std::strlen(bytes), wide);
        removeFile(detail::libFromWide(wide), "SCompress::Compress_file: failed to remove the source file ");
    }
    return result;
}

// Works as a running checksum: start with 0 and pass each result in as crc for the next piece,
// which gives the same value as one call over all pieces. length must fit zlib's uInt.
unsigned long SCompression::get_crc32(unsigned long crc, const unsigned char* data, unsigned long length) {
    return crc32(crc, data, static_cast<uInt>(length));
}

} // namespace CORVAK_NAMESPACE
