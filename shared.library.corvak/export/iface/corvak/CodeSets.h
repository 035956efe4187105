// CodeSets.h — conversions between character encodings and the Unicode character classes.
//
// CodesetConverter: the library's 16-bit units and the multibyte text of the C library's
//   current locale, one "?" for every character that cannot be converted.
// MBCSCodesetConverter: the build's general string and the bytes of an explicit code set.
// CUTFConverter: UTF-8, UTF-16 and UTF-32 with the library's own lenient rules (encoded
//   surrogates pass through, values up to 0x1FFFFF take four UTF-8 bytes).
// is_*: classes of a 16-bit unit: the C library below 128, a built-in table above.
#pragma once

#include <corvak/RefCount.h>
#include <corvak/SSimpleBuffer.h>
#include <corvak/SStringClasses.h>

#include <cstddef>
#include <cstdint>

namespace CORVAK_NAMESPACE {

// The result holder of the static UTF-8 and UTF-32 conversions, always reached through a
// CSmartRefCountPtr: one malloc block of converted units followed by a zero unit. A holder
// gets its block once; a second request reports an assertion and returns the block it holds.
// Built for unsigned char (UTF-8) and unsigned int (UTF-32).
template <class Unit>
class CORVAK_API UTFBuffer_t : public CRefCount {
public:
    UTFBuffer_t() noexcept = default;
    UTFBuffer_t(const UTFBuffer_t&) = delete;
    UTFBuffer_t& operator=(const UTFBuffer_t&) = delete;

    // A zero-filled block of count units (null when none can be had), or the block already held.
    Unit* allocate(size_t count);
    // Frees the block; the holder is left without one.
    void clear() noexcept;
    Unit* getBuffer() const noexcept { return m_block; }
    // Units in the block (0 without a block).
    size_t getCapacity() const noexcept { return m_count; }

protected:
    ~UTFBuffer_t() override;

private:
    Unit* m_block = nullptr;
    size_t m_count = 0;
};

using UTF8Buffer = UTFBuffer_t<unsigned char>;
using UTF32Buffer = UTFBuffer_t<unsigned int>;

class CORVAK_API CodesetConverter {
public:
    // Copies units until a NUL or n units (the NUL copied when it fits); the units without the
    // NUL. A null dst gives the length of src.
    static unsigned wcstoucs2(char16_t* dst, const char16_t* src, unsigned n);
    static unsigned ucs2towcs(char16_t* dst, const char16_t* src, unsigned n);
    // 16-bit text to locale bytes, "?" for a character without a multibyte form. A null dst
    // counts; a character that no longer fits fills the rest of dst with "?" and n is returned.
    static unsigned ucs2tombs(char* dst, const char16_t* src, unsigned n);
    // Locale bytes to 16-bit text, "?" for a byte that starts no character. A null dst counts.
    static unsigned mbstoucs2(char16_t* dst, const char* src, unsigned n);
    static int wctoucs2(char16_t* out, char16_t c);
    static int ucs2towc(char16_t* out, uint16_t c);
    static int ucs2tomb(char* out, unsigned size, uint16_t c);
    static int mbtoucs2(char16_t* out, const char* src);
};

class CORVAK_API MBCSCodesetConverter {
public:
    enum ExplicitCodeset { LocaleMBCS = 0, UTF8 = 1, CP1252 = 2, CP932 = 3, CP1252Alt = 4, CP28605 = 5 };

    // Bytes of the code set (NUL-terminated) to text; "?" when UTF-8 input is invalid.
    static SLibString ExplicitCodesetToT(const char* bytes, ExplicitCodeset cs);
    // Text to the code set's bytes followed by one NUL, counted. A failure gives the failure
    // buffer: "?" and nine zero bytes, a count of 10.
    static SSimpleBuffer TToExplicitCodeset(const SLibString& text, ExplicitCodeset cs);
    static SSimpleBuffer FailureBuffer();
};

class CORVAK_API CUTFConverter {
public:
    CUTFConverter();
    explicit CUTFConverter(const SWCharString& text);
    CUTFConverter(const CUTFConverter& other);
    CUTFConverter& operator=(const CUTFConverter& other);
    ~CUTFConverter();

    void setText(const SWCharString& text);
    // The UTF-8 bytes, NUL-terminated, and their count with the NUL.
    const unsigned char* getBuffer() const noexcept { return m_buffer; }
    unsigned getLength() const noexcept { return m_length; }

    // A null pointer empties out; invalid UTF-8 gives false and leaves out unchanged.
    static bool UTF8ToUTF16(const unsigned char* bytes, SUmbString& out);
    static bool UCS4ToUTF16(const uint32_t* units, SUmbString& out);
    // Units needed with a null out; otherwise the units written (length + 1 when complete).
    static unsigned UTF16ToUCS4(const char16_t* text, uint32_t* out, unsigned capacity);
    // Bytes of the UTF-8 form with the NUL (pairs 4, unpaired surrogates 3).
    static unsigned UTF16ToUTF8Length(const char16_t* text);
    static unsigned WideCharToUTF8Length(const char16_t* text);
    // The UTF-8 form with its NUL, counted, shared into out; false leaves out unchanged.
    static bool UTF16ToUTF8(const SUmbString& text, SSimpleBuffer& out);
    static bool UCS4ToUTF8(const uint32_t* units, SSimpleBuffer& out);
    static bool UTF8ToUCS4(const unsigned char* bytes, SSimpleBuffer& out);

    // The same conversions into a reference-counted block (units, then a zero unit). A null or
    // empty source gives true with nothing allocated; a failure frees the block (false).
    static bool UCS4ToUTF8(const uint32_t* units, CSmartRefCountPtr<UTF8Buffer>& out);
    static bool UTF8ToUCS4(const unsigned char* bytes, CSmartRefCountPtr<UTF32Buffer>& out);
    static bool UTF16ToUTF8(const SUmbString& text, CSmartRefCountPtr<UTF8Buffer>& out);
    static bool UTF16ToUCS4(const SUmbString& text, CSmartRefCountPtr<UTF32Buffer>& out);

protected:
    // The UTF-8 form of text with its NUL in a malloc block of 3 x length + 3 zeroed bytes that
    // the caller frees; start and end both receive the block (null when none can be had). The
    // bytes written, NUL included.
    static unsigned ConvertToUTFString(const SWCharString& text, unsigned char*& end, unsigned char*& start);

private:
    SWCharString m_text;
    unsigned char* m_buffer = nullptr;
    unsigned m_length = 0;
};

CORVAK_API bool is_upper(uint16_t c);
CORVAK_API bool is_lower(uint16_t c);
CORVAK_API bool is_alpha(uint16_t c);
CORVAK_API bool is_space(uint16_t c);
CORVAK_API bool is_punct(uint16_t c);
CORVAK_API bool is_digit(uint16_t c);

} // namespace CORVAK_NAMESPACE
