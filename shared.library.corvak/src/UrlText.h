// UrlText.h — small text steps shared by the URL classes. Internal.
#pragma once

#include <corvak/SStringClasses.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace CORVAK_NAMESPACE::urltext {

// The build's general string of a 7-bit literal.
inline SLibString lib(const char* ascii) {
    SLibString out;
    out.concatFromAscii(ascii, static_cast<unsigned>(std::strlen(ascii)));
    return out;
}

// Splits text at the first occurrence of separator: before and after it (either may be the
// text itself). False, both outputs untouched, when separator does not occur.
inline bool splitAt(const SLibString& text, const SLibString& separator, SLibString& before, SLibString& after) {
    const SLibString::iterator at = text.find(separator);
    if (at == text.end())
        return false;
    const unsigned index = text.getCharIndex(at);
    SLibString head = text.left(index);
    SLibString tail = text.mid(index + separator.getNChars());
    before = head;
    after = tail;
    return true;
}

// A result length as a string length: a text longer than a string can hold throws
// std::bad_alloc, as the strings themselves do, rather than being cut.
inline unsigned unitCount(std::size_t n) {
    if (n > 0xFFFFFF00u)
        throw std::bad_alloc();
    return static_cast<unsigned>(n);
}

// Case-insensitive equality of two texts.
inline bool equalsNoCase(const SLibString& a, const SLibString& b) { return a.compareNoCase(b) == 0; }

} // namespace CORVAK_NAMESPACE::urltext

namespace CORVAK_NAMESPACE::urltext {

// The general string as 16-bit text and back (the resource texts are 16-bit in both builds).
inline SWCharString wideOf(const SLibString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return text;
#else
    SWCharString out;
    (void)out.copyFrom(static_cast<const char*>(text));
    return out;
#endif
}
inline SLibString libOf(const SWCharString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return text;
#else
    SAnsiString out;
    (void)out.copyFrom(static_cast<const char16_t*>(text));
    return out;
#endif
}

// The text of a string id from the library's language modules, else the built-in text.
SWCharString resourceText(unsigned id, const char16_t* builtIn);

} // namespace CORVAK_NAMESPACE::urltext
