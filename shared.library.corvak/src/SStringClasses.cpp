// SStringClasses.cpp — the out-of-line members of the named string classes: the ASCII range
// constructor and the case-insensitive searches.
#include <corvak/SStringClasses.h>

#include "LibAssert.h"

namespace CORVAK_NAMESPACE {

SAsciiString::SAsciiString(const iterator& first, const iterator& last) {
    const std::ptrdiff_t distance = last - first;
    if (first.cursor() == nullptr || distance < 0 || distance > 0xFFFFFFFEll) {
        CORVAK_REPORT("0");
        return;
    }
    concat(first.cursor(), static_cast<unsigned>(distance));
}

namespace {

// Lower-cases private copies of both texts, finds the key in the copy and returns the same
// character index in the original text.
template <class S>
typename S::iterator findNoCase(const S& text, const S& key) {
    S lowerText(text);
    S lowerKey(key);
    lowerText.toLower();
    lowerKey.toLower();
    const typename S::iterator found = lowerText.find(lowerKey);
    if (found.isAtEnd() && !key.isEmpty())
        return text.end();
    typename S::iterator result = text.begin();
    result += lowerText.getCharIndex(found);
    return result;
}

} // namespace

SWCharStringCI::iterator SWCharStringCI::find(const SWCharString& s) const {
    return findNoCase<SWCharString>(*this, s);
}

SAnsiStringCI::iterator SAnsiStringCI::find(const SAnsiString& s) const {
    return findNoCase<SAnsiString>(*this, s);
}

} // namespace CORVAK_NAMESPACE
