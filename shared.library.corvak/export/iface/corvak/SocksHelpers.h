// SocksHelpers.h — join, split and re-case "socks://" route texts.
//
// A route text is "socks://" + servers + "/" + target; the prefix runs up to the last "/", the
// target is what follows it. A text without "socks://" (any case) is wholly the target. In the
// registry's ";"-separated lists the ";" after the first version digit (index 9) is stored as
// "#". The library speaks no SOCKS protocol itself.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SocksHelpers {
public:
    SocksHelpers& operator=(const SocksHelpers&) { return *this; }

    // prefix empty: the target; otherwise prefix + "/" + target.
    static SLibString MakeURI(const SLibString& prefix, const SLibString& target);
    static void SplitURI(const SLibString& uri, SLibString& prefix, SLibString& target);
    // A route longer than 9 characters gets "#" (Quote) or ";" (Unquote) at index 9.
    static SLibString QuoteForRegistry(const SLibString& uri);
    static SLibString UnquoteForRegistry(const SLibString& uri);
    // Lower-cases the names of a ";"-separated list; with a route present every item keeps its
    // (registry-quoted) route and ends with ";".
    static SLibString CMSListToLower(const SLibString& list);
};

} // namespace CORVAK_NAMESPACE
