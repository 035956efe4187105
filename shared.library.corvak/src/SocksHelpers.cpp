// SocksHelpers.cpp — "socks://" route texts.
#include <corvak/SocksHelpers.h>
#include <corvak/SStringHelper.h>

#include "LibAssert.h"
#include "NetText.h"

namespace CORVAK_NAMESPACE {
namespace {

using detail::LibText;

constexpr std::size_t kQuotedIndex = 9;

// Overwrites the unit at index 9 without looking at what stands there, so quoting a text twice
// gives the same result as quoting it once. Texts without the scheme, or with nothing behind the
// version digit, come back unchanged.
SLibString replaceQuoted(const SLibString& uri, SLibUnit replacement) {
    LibText text = detail::textOf(uri);
    if (detail::startsNoCase(text, "socks://") && text.size() > kQuotedIndex)
        text[kQuotedIndex] = replacement;
    return detail::libOf(text);
}

} // namespace

SLibString SocksHelpers::MakeURI(const SLibString& prefix, const SLibString& target) {
    if (prefix.isEmpty())
        return target;
    SLibString out(prefix);
    out += detail::libAscii("/");
    out += target;
    return out;
}

void SocksHelpers::SplitURI(const SLibString& uri, SLibString& prefix, SLibString& target) {
    const LibText text = detail::textOf(uri);
    if (!detail::startsNoCase(text, "socks://")) {
        prefix = SLibString();
        target = uri;
        return;
    }
    const std::size_t slash = text.rfind(SLibUnit('/'));
    if (slash == LibText::npos) {
        CORVAK_REPORT("iterHostURI");
        prefix = uri;
        target = SLibString();
        return;
    }
    const LibText before = text.substr(0, slash);
    if (detail::equalsNoCase(before, "socks:/")) {
        prefix = uri;
        target = SLibString();
        return;
    }
    prefix = detail::libOf(before);
    target = detail::libOf(text.substr(slash + 1));
}

SLibString SocksHelpers::QuoteForRegistry(const SLibString& uri) { return replaceQuoted(uri, SLibUnit('#')); }
SLibString SocksHelpers::UnquoteForRegistry(const SLibString& uri) { return replaceQuoted(uri, SLibUnit(';')); }

SLibString SocksHelpers::CMSListToLower(const SLibString& list) {
    if (detail::textOf(list).find(detail::textAscii("socks://")) == LibText::npos) {
        SLibString lowered(list);
        lowered.toLower();
        return lowered;
    }
    SIArray<SLibString> words;
    SStringHelper::makeWords(list, words, detail::libAscii(";"), false, false);
    SLibString out;
    for (unsigned i = 0; i < words.GetSize(); ++i) {
        SLibString prefix;
        SLibString target;
        SplitURI(words.GetAt(i), prefix, target);
        target.toLower();
        // Only the target is lowered; the route keeps its case, since it can hold a user name and
        // password. Its separator is written as '#', because a ';' would split the word when the
        // list is cut again.
        out += MakeURI(QuoteForRegistry(prefix), target);
        out += detail::libAscii(";");
    }
    return out;
}

} // namespace CORVAK_NAMESPACE
