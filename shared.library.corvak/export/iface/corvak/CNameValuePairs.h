// CNameValuePairs.h — the URL text form of name/value pairs: name=value pieces joined by "&",
// each name and value URL-encoded; the encoders and decoders of that form, the pair list that
// hands out one decoded pair at a time, its tokenizer RSStrTok and the decoded-text holder
// SDecodedString.
//
// Two encoding tables of 256 entries, each entry the encoded form of a unit value 0-255:
//   table 1: A-Z, a-z, 0-9, "." and "_" stay; the blank is "+"; every other value "%XX".
//   table 3: 32-126 stay (the blank included) except "$%&+,={}"; those, 0-31 and 127-255 "%XX".
// A unit of 256 or more is always written "%uXXXX". Digits written are upper case; digits read
// are accepted in either case.
//
// Error contract: nothing here throws except std::bad_alloc. Strict decoders (tryURLStrDecode)
// answer false at an invalid escape; lenient decoders (URLStrDecode) make an assertion report,
// drop the "%" and go on. An escape is invalid when it is cut short by the end of the text, when
// it would give a NUL ("%00", "%u0000": a NUL would end the text early), or when "%uXXXX" gives
// half of a surrogate pair that the text does not complete; decoders never read past their range.
//
// The 16-bit functions (SWCharString, char16_t text) and the multibyte ones (SAnsiString) exist in
// both builds; the list object and the functions over the build's general string (SLibString)
// use the 16-bit forms in the 16-bit build and the multibyte ones in the 8-bit build, where a text
// with a character of 128 or more has that character's bytes written as "%XX" escapes.
#pragma once

#include <corvak/CodeSets.h>
#include <corvak/SStringClasses.h>

#include <initializer_list>

namespace CORVAK_NAMESPACE {

// 16-bit text of the 7-bit units of a range, each unit the value of its character.
class CORVAK_API SDecodedString : public SWCharString {
public:
    SDecodedString() noexcept = default;
    SDecodedString(const SWCharString& text) noexcept : SWCharString(text) {}
    SDecodedString(const char16_t* text) : SWCharString(text) {}
    SDecodedString(const SDecodedString& other) noexcept = default;
    SDecodedString& operator=(const SDecodedString& other) noexcept = default;

    // Appends the characters from pos up to the first "%" or "+" or end. Stopped at "%" or "+":
    // pos is moved there and the answer is true; at end the answer is false.
    bool concatUntilEncoded(SAsciiString::iterator& pos, const SAsciiString::iterator& end);
};

class CORVAK_API CNameValuePairs {
public:
    // --- The tables (filled once by generateTable / generateTable3 before their first use) --
    static bool needURLEncodeTable[256];
    static char decodeTable[256][4];
    static char16_t decodeTableW[256][4];
    static bool tableGenerated;
    static bool needURLEncodeTable3[256];
    static char decodeTable3[256][4];
    static char16_t decodeTableW3[256][4];
    static bool tableGenerated3;
    static void generateTable();
    static void generateTable3();

    // --- Encoding ------------------------------------------------------------------------------
    // Appends the encoding of text (up to its NUL; null appends nothing) by table 1 / table 3.
    static void URLStrEncodeAppend(SWCharString& out, const char16_t* text);
    static void URLStrEncodeAppend(SAsciiString& out, const char16_t* text);
    static void URLStrEncodeAppend3(SWCharString& out, const char16_t* text);
    static void URLStrEncodeAppend3(SAsciiString& out, const char16_t* text);
    static SWCharString URLStrEncode(const SWCharString& text);
    static SWCharString URLStrEncode(const char16_t* text);
    // Multibyte text by table 1, character by character. A character with a byte of 128 or more
    // has each of its bytes written as "%XX", which the multibyte decoder reads back as the same
    // bytes (left unescaped, such a text would carry its "&" and "=" unescaped too).
    static SAnsiString URLStrEncode(const SAnsiString& text);
    // The bytes of text in the code set: A-Z, a-z, 0-9 stay; with keepReserved also the 17
    // characters !#$&*+-./:<>?@_`~, every other byte "%XX"; without, the blank "+" and every
    // other byte "%XX". Empty when the text has no bytes in the code set.
    static SLibString URLStrEncodeBytewise(const SLibString& text, MBCSCodesetConverter::ExplicitCodeset codeset,
                                           bool keepReserved);

    // --- Decoding ------------------------------------------------------------------------------
    // Strict decoder of text[0] .. text[length-1] appended to out: false at the first invalid
    // escape (out holds what was decoded before it). A NUL unit in the range is dropped.
    [[nodiscard]] static bool tryURLStrDecode(SWCharString& out, const char16_t* text, unsigned length);
    // Strict decoder of 7-bit text: "%uXXXX" cannot be held there, so it is dropped and
    // *unicodeFound (when given) set true. An empty range is true and leaves out unchanged.
    [[nodiscard]] static bool tryURLStrDecode(SAsciiString& out, const char* text, unsigned length,
                                              bool* unicodeFound);
    // Lenient decoders: an invalid escape is reported and its "%" dropped (the multibyte form
    // also drops the character after it).
    static SWCharString URLStrDecode(const SWCharString& text);
    static SAnsiString URLStrDecode(const SAnsiString& text);
    static SDecodedString URLStrDecode(SAsciiString::iterator begin, SAsciiString::iterator end);
    // Escaped bytes are text in the code set; "%uXXXX" is one 16-bit unit; a "%" that starts no
    // valid escape stays as written. A null text gives the empty text.
    static SLibString URLStrDecodeAndConvert(const char* text, MBCSCodesetConverter::ExplicitCodeset codeset);

    // --- The pair list ---------------------------------------------------------------------------
    CNameValuePairs() = default;
    explicit CNameValuePairs(SLibString text) : m_string(std::move(text)) {}
    CNameValuePairs(const CNameValuePairs& other) = default;
    CNameValuePairs& operator=(const CNameValuePairs& other) = default;
    virtual ~CNameValuePairs();
    virtual void AssertValid() const;

    bool HasMorePairs() const noexcept { return !m_string.isEmpty(); }
    // Takes the first pair off the list: name up to the first "=", value up to the next "="
    // (the rest of the pair is dropped), both decoded leniently. A trace record of level 0
    // names the pair's name and the length of its value, never the value itself.
    void Next(SLibString& name, SLibString& value);
    // The same with the escaped bytes read as text in the code set.
    void Next(SLibString& name, SLibString& value, MBCSCodesetConverter::ExplicitCodeset codeset);
    // The list text not yet handed out.
    const SLibString& rest() const noexcept { return m_string; }

    // name=value pairs encoded and joined with ConcatPairs; the arguments end at the first null
    // name or null value. A null first value: the report "FALSE" and the empty text.
    template <class... More>
    static SLibString Encode(const SLibUnit* name, const SLibUnit* value, More... more) {
        return EncodeList({name, value, static_cast<const SLibUnit*>(more)...});
    }
    // first, then each further text up to the first null one, joined by "&" where both the
    // text and the result so far are not empty. A null first gives the empty text.
    template <class... More>
    static SLibString ConcatPairs(const SLibUnit* first, More... more) {
        return ConcatPairsList({first, static_cast<const SLibUnit*>(more)...});
    }
    // Two list texts joined by exactly one "&" (none when either is empty).
    static SLibString ConcatUrl(const SLibString& a, const SLibString& b);

    static SLibString EncodeList(std::initializer_list<const SLibUnit*> arguments);
    static SLibString ConcatPairsList(std::initializer_list<const SLibUnit*> texts);

protected:
    // Appends "%" and two hex digits below 256, else "%u" and four.
    static void EscapeWideChar(char16_t c, SWCharString& out);
    // The first position at or after p whose unit the table flags or that is 256 or above;
    // the terminator when there is none.
    static const char16_t* needURLEncode(const char16_t* p);
    static const char16_t* needURLEncode3(const char16_t* p);
    // The first "%", "+" or NUL at or after p, at most end.
    static const char16_t* needURLDecode(const char16_t* p, const char16_t* end);
    [[nodiscard]] static bool internalURLStrDecode(SWCharString& out, const char16_t* text, unsigned length,
                                                   bool lenient);

private:
    SLibString m_string;
};

// A text split at a separator (the token), one piece per call.
class CORVAK_API RSStrTok {
public:
    RSStrTok() = default;
    explicit RSStrTok(const SLibString& text) : m_rest(text) {}
    explicit RSStrTok(const SLibUnit* text) : m_rest(text) {}
    RSStrTok(const RSStrTok& other) = default;
    RSStrTok& operator=(const RSStrTok& other) = default;

    void Set(const SLibString& text) { m_rest = text; }
    // A null text is refused with the report "String != NULL".
    void Set(const SLibUnit* text);
    void SetToken(SLibUnit c);
    // A null or empty token is refused with a report; the token stays as it was.
    void SetToken(const SLibUnit* token);

    bool IsEmpty() const noexcept { return m_rest.isEmpty(); }
    SLibString rest() const { return m_rest; }

    // The text before the first token (the rest then follows it), or the whole rest when the
    // token does not occur (or none is set); the empty text once the rest is empty.
    SLibString Next(const SLibUnit* token);
    SLibString Next(SLibUnit c);
    SLibString Next();
    SLibString LeftStr(const SLibUnit* token) { return Next(token); }
    SLibString LeftStr(SLibUnit c) { return Next(c); }
    SLibString LeftStr() { return Next(); }
    // Drops one piece and returns the following one.
    SLibString RightStr(const SLibUnit* token);
    SLibString RightStr(SLibUnit c);
    SLibString RightStr();

private:
    SLibString m_token;
    SLibString m_rest;
};

} // namespace CORVAK_NAMESPACE
