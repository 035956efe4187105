// SStringFunctions.h — free functions over unit arrays and strings: bounded copy and
// concatenation into caller arrays, in-place case change of multibyte text, splitting a string
// at a separator, and the stream-style append operators.
//
// The bounded forms never write beyond the size they are given and always terminate within
// it. The unbounded forms (the 8-bit CopyStringN, ConcatString, ConcatStringN, the 16-bit
// MakeLowerCase) rely on the caller's array being large enough, as their C-library models do.
#pragma once

#include <corvak/CorvakBuild.h>
#include <corvak/SIArray.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

// Copies src into dst within size units, always terminated (size 0 writes nothing); a null
// src copies "".
CORVAK_API void CopyString(char* dst, unsigned size, const char* src) noexcept;
CORVAK_API void CopyString(char16_t* dst, unsigned size, const char16_t* src) noexcept;
// strncpy (dst, src, n): no terminator when src has n or more bytes; null src does nothing.
CORVAK_API void CopyStringN(char* dst, unsigned size, const char* src, unsigned n) noexcept;
// At most n units, always terminated within size; null src does nothing.
CORVAK_API void CopyStringN(char16_t* dst, unsigned size, const char16_t* src, unsigned n) noexcept;
// Appends src with its terminator at the end of dst; the caller guarantees room.
CORVAK_API void ConcatString(char* dst, unsigned size, const char* src) noexcept;
CORVAK_API void ConcatString(char16_t* dst, unsigned size, const char16_t* src) noexcept;
// Appends at most n units, then a terminator; a null dst or src does nothing.
CORVAK_API void ConcatStringN(char* dst, unsigned size, const char* src, unsigned n) noexcept;
CORVAK_API void ConcatStringN(char16_t* dst, unsigned size, const char16_t* src, unsigned n) noexcept;

// Converts the multibyte character at c in place; newSize (when not null) receives its encoded
// length. False (with an assertion report) when it cannot be decoded or encoded back.
CORVAK_API bool MakeUpperCaseChar(char* c, unsigned size, unsigned* newSize) noexcept;
CORVAK_API bool MakeLowerCaseChar(char* c, unsigned size, unsigned* newSize) noexcept;
// Converts a multibyte text in place, character by character, within size bytes (all of it
// when size is (unsigned)-1); the text is cut at a sequence the locale rejects.
CORVAK_API void MakeUpperCase(char* text, unsigned size) noexcept;
CORVAK_API void MakeLowerCase(char* text, unsigned size) noexcept;
// Lower-cases a terminated 16-bit text in place (size not used).
CORVAK_API void MakeLowerCase(char16_t* text, unsigned size) noexcept;

// Empties parts and fills it with the texts between separators (empty ones
// included); returns their number, which is the number of separators + 1.
CORVAK_API unsigned SplitString(SLibString text, SIArray<SLibString>& parts, SLibChar separator);

// Stream-style append: each is operator+= and returns its left operand.
inline SWCharString& operator<<(SWCharString& s, const SWCharString& text) {
    s += text;
    return s;
}
inline SWCharString& operator<<(SWCharString& s, SWChar c) {
    s += c;
    return s;
}
inline SWCharString& operator<<(SWCharString& s, const char16_t* text) {
    s += text;
    return s;
}
inline SAnsiString& operator<<(SAnsiString& s, const SAnsiString& text) {
    s += text;
    return s;
}
inline SAnsiString& operator<<(SAnsiString& s, SAnsiChar c) {
    s += c;
    return s;
}
inline SAnsiString& operator<<(SAnsiString& s, const char* text) {
    s += text;
    return s;
}

} // namespace CORVAK_NAMESPACE
