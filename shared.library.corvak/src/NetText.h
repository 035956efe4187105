// NetText.h — the build's general string as a standard string of its units, for the parsing of
// route texts, host:port texts and registry names in the networking classes. Internal.
#pragma once

#include <corvak/SStringClasses.h>

#include "NativeText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace CORVAK_NAMESPACE::detail {

using LibText = std::basic_string<SLibUnit>;

inline LibText textOf(const SLibString& s) {
    const SLibUnit* p = s;
    return p == nullptr ? LibText() : LibText(p);
}
inline SLibString libOf(const LibText& t) { return SLibString(t.c_str()); }
// 7-bit text as the general string.
inline SLibString libAscii(std::string_view ascii) {
    LibText t(ascii.begin(), ascii.end());
    return SLibString(t.c_str());
}
inline LibText textAscii(std::string_view ascii) { return LibText(ascii.begin(), ascii.end()); }
inline SLibString libDecimal(int64_t value) { return libAscii(std::to_string(value)); }

inline SLibUnit lowerAscii(SLibUnit c) { return (c >= 'A' && c <= 'Z') ? static_cast<SLibUnit>(c - 'A' + 'a') : c; }

// Whether t begins with the 7-bit prefix, letters compared without regard to case.
inline bool startsNoCase(const LibText& t, std::string_view prefix) {
    if (t.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(t[i]) != lowerAscii(static_cast<SLibUnit>(static_cast<unsigned char>(prefix[i]))))
            return false;
    return true;
}
inline bool equalsNoCase(const LibText& t, std::string_view other) {
    return t.size() == other.size() && startsNoCase(t, other);
}

// The general string as the 8-bit text the socket calls take (UTF-8 in the 16-bit build).
inline std::string hostBytes(const SLibString& s) { return toNativeBytes(s); }

} // namespace CORVAK_NAMESPACE::detail
