// SMapStringCaseInsensitive.h — the case-insensitive string key of the library's maps.
//
// Its order: the shorter string first; strings of equal length by compareNoCase. Two keys that
// differ only in case are the same key; a map keeps the spelling it stored first.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class SMapStringCaseInsensitive : public SLibString {
public:
    SMapStringCaseInsensitive() noexcept = default;
    SMapStringCaseInsensitive(const SLibString& text) noexcept : SLibString(text) {}
    SMapStringCaseInsensitive(const SLibUnit* text) : SLibString(text) {}

    bool operator<(const SMapStringCaseInsensitive& other) const {
        const unsigned a = getTotalBytes();
        const unsigned b = other.getTotalBytes();
        if (a != b)
            return a < b;
        return compareNoCase(other) < 0;
    }
    bool operator==(const SMapStringCaseInsensitive& other) const {
        return getTotalBytes() == other.getTotalBytes() && compareNoCase(other) == 0;
    }
    bool operator!=(const SMapStringCaseInsensitive& other) const { return !(*this == other); }
    bool operator==(const SLibUnit* text) const { return *this == SMapStringCaseInsensitive(text); }
    bool operator!=(const SLibUnit* text) const { return !(*this == text); }
};

} // namespace CORVAK_NAMESPACE
