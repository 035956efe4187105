// LocaleInternal.h — the number properties of one locale and kind, read from one formatter
// (what the separate SLocale queries answer one by one).
#pragma once

#include <corvak/SLocale.h>

#include <string>

namespace CORVAK_NAMESPACE::detail {

struct NumberProperties {
    int digits = 2;
    int leadingZero = 1;
    int grouping = 0;
    std::u16string decimal = u".";
    std::u16string thousands = u",";
};

NumberProperties numberProperties(LCID lcid, bool currency);

} // namespace CORVAK_NAMESPACE::detail
