// SCompression.h — compressed buffers (the original length in front of a zlib stream), gzip
// files, and zlib's CRC-32.
//
// Error contract: every operation returns an ErrCode (as int) and nothing is thrown; an output
// is defined only on ErrNone. The file operations return, after a complete copy, the gzip
// close result unchanged (0 on success); a failed operation leaves its source file in place.
//
// Compressed buffer:
//   offset 0  4 bytes  length of the original data, unsigned 32-bit big-endian
//          4  rest     the data as one zlib stream
// A text (SAsciiString) is stored with its terminating zero byte, so its length is counted
// with it. Decompression trusts the stored length only as far as the stream can hold it: a
// length beyond what the compressed bytes can expand to, or one the stream does not fill
// exactly, is refused as ErrData without allocating it; a shorter one gives ErrBuffer.
#pragma once

#include <corvak/SSimpleBuffer.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SCompression {
public:
    static const int SC_NO_COMPRESSION = 0;
    static const int SC_BEST_SPEED = 1;
    static const int SC_BEST_COMPRESSION = 9;
    static const int SC_DEFAULT_COMPRESSION = 3;
    static const int SC_FILTERED = 1;
    static const int SC_HUFFMAN_ONLY = 2;
    static const int SC_DEFAULT_STRATEGY = 0;
    static const int SC_EFFICIENT_MEMORY_LEVEL = 4;
    static const int SC_DEFAULTZL_MEMORY_LEVEL = 8;

    enum ErrCode {
        ErrNone = 0,
        ErrBuffer = -1,  // too little output space (zlib's Z_BUF_ERROR)
        ErrMemory = -2,  // zlib's Z_MEM_ERROR, or a buffer could not be allocated
        ErrData = -3,    // any other zlib error: damaged data and the like
        ErrParam = -4,   // missing or empty input, missing output, a size out of range
        ErrFile = -5,    // a file could not be opened, read or written
    };

    // Compresses length bytes into a new buffer (release it with free_buffer); outLength is its
    // length with the 4-byte header.
    [[nodiscard]] static int compress_buffer(const unsigned char* data, unsigned long length, unsigned char** out,
                                             unsigned long& outLength, int level = SC_DEFAULT_COMPRESSION,
                                             int memoryLevel = SC_DEFAULTZL_MEMORY_LEVEL);
    // The text with its zero byte; an empty text gives ErrParam.
    [[nodiscard]] static int compress_buffer(const SAsciiString& text, SSimpleBuffer& out,
                                             int level = SC_DEFAULT_COMPRESSION,
                                             int memoryLevel = SC_DEFAULTZL_MEMORY_LEVEL);
    // An empty buffer gives ErrParam.
    [[nodiscard]] static int compress_buffer(const SSimpleBuffer& in, SSimpleBuffer& out,
                                             int level = SC_DEFAULT_COMPRESSION,
                                             int memoryLevel = SC_DEFAULTZL_MEMORY_LEVEL);

    // Restores the data into a new buffer of exactly the stored length (free_buffer).
    [[nodiscard]] static int decompress_buffer(const unsigned char* data, unsigned long length, unsigned char** out,
                                               unsigned long& outLength);
    // out is emptied first and takes the data on success; an empty input gives ErrParam.
    [[nodiscard]] static int decompress_buffer(const SSimpleBuffer& in, SSimpleBuffer& out);
    // A compressed text: the string gets the stored length less 1 characters.
    [[nodiscard]] static int decompress_buffer(const SSimpleBuffer& in, SAsciiString& out);

    // Writes the source file as a gzip file; mode "wb", the level as one digit (outside 0..9:
    // 3), then "f" for strategy 1 or "h" for strategy 2.
    [[nodiscard]] static int compress_file(const SLibString& source, const SAnsiString& gzPath,
                                           int level = SC_DEFAULT_COMPRESSION, int strategy = SC_DEFAULT_STRATEGY,
                                           bool removeSource = false);
    // Writes the contents of a gzip file to the target (created or truncated).
    [[nodiscard]] static int decompress_file(const SAnsiString& gzPath, const SLibString& target,
                                             bool removeSource = false);

    // zlib's CRC-32 of length bytes, continuing from crc (0 to start).
    static unsigned long get_crc32(unsigned long crc, const unsigned char* data, unsigned long length);

    // Buffers of the raw-pointer forms: SSimpleBuffer's allocator; free_buffer nulls the pointer.
    static unsigned char* alloc_buffer(unsigned size);
    static void free_buffer(unsigned char*& buffer);

private:
    static bool SetOriginalLength(unsigned char* buffer, unsigned long length);
    static bool GetOriginalLength(const unsigned char* buffer, unsigned long& length);
    static int ConvertErrorCode(int zlibCode);
    static int compress_bufferHelper(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                     unsigned long sourceLength, int level, int memoryLevel);
    static int decompress_bufferHelper(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                       unsigned long sourceLength);
};

} // namespace CORVAK_NAMESPACE
