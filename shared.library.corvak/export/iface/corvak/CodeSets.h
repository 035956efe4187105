// CodeSets.h — conversions between character encodings and the Unicode character classes.
//
// CodesetConverter: the library's 16-bit units and the multibyte text of the C library's
//   current locale, one "?" for every character that cannot be converted.
// MBCSCodesetConverter: the build's general string and the bytes of an explicit code set.
// CUTFConverter: UTF-8, UTF-16 and UTF-32 with the library's own lenient rules (encoded
//   surrogates pass through, values up to 0x1FFFFF take four UTF-8 bytes).
// is_*: classes of a 16-bit unit: the C library below 128, a built-in table above.
#pragma once

#include <corvak/SSimpleBuffer.h>
#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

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
