// SServerIDString.cpp — names of dotted identifiers and the architecture's server identifiers.
#include <corvak/SServerIDString.h>

#include <string>

namespace CORVAK_NAMESPACE {
namespace {

using Text = std::basic_string<SLibUnit>;

// Builds and takes apart dotted identifiers in which a quoted section may itself hold dots. One
// scanner, nameEnd, decides where a name stops, and counting, positioning, extracting and quoting
// all rely on it. The derived class composes prefix, descriptor, quoted machine name and dash-led
// friendly name, and its getters find them again by the first quote, the dash and a fixed name
// index. Positions point into m_text, so they hold only while that text is unchanged.
constexpr SLibUnit kDot = '.';
constexpr SLibUnit kQuote = '"';
constexpr SLibUnit kDash = '-';

#if defined(CORVAK_WIDE_UNITS)
#define CORVAK_PREFIX_TEXT u"Umb.Component.Server.Interface"
#else
#define CORVAK_PREFIX_TEXT "Umb.Component.Server.Interface"
#endif

const SLibUnit* unitsEnd(const SLibUnit* p) { return p + std::char_traits<SLibUnit>::length(p); }

// The end of the name starting at p: the next "." outside quotes, or end.
const SLibUnit* nameEnd(const SLibUnit* p, const SLibUnit* end) {
    if (p != end && *p == kQuote) {
        ++p;
        while (p != end && *p != kQuote)
            ++p;
        if (p != end)
            ++p;
    }
    while (p != end && *p != kDot) {
        // Quotes may also open in the middle of a name: in x"a.b"y.z the name ends at the dot
        // before z. An unclosed quote runs to the end.
        if (*p == kQuote) {
            ++p;
            while (p != end && *p != kQuote)
                ++p;
            if (p == end)
                break;
        }
        ++p;
    }
    return p;
}

uint32_t asciiFolded(SLibUnit c) {
    // Going through the unsigned unit type keeps a negative char from being sign-extended into a
    // huge value.
    const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<SLibUnit>>(c));
    return u >= 'A' && u <= 'Z' ? u + 32 : u;
}

bool startsWithPrefix(const SLibUnit* text) {
    if (text == nullptr)
        return false;
    const SLibUnit* prefix = SUmbServerIDString::InterfacePrefix;
    for (; *prefix; ++prefix, ++text)
        if (*text == 0 || asciiFolded(*text) != asciiFolded(*prefix))
            return false;
    return true;
}

} // namespace

SServerIDString::SServerIDString() = default;
SServerIDString::SServerIDString(const SLibUnit* text) : m_text(text) {}
SServerIDString::SServerIDString(const SServerIDString& other) = default;
SServerIDString::~SServerIDString() = default;
SServerIDString& SServerIDString::operator=(const SServerIDString& other) = default;
SServerIDString& SServerIDString::operator=(const SLibString& text) {
    m_text = text;
    return *this;
}

int SServerIDString::getNNames() const {
    const SLibUnit* p = m_text;
    const SLibUnit* end = unitsEnd(p);
    if (p == end)
        return 0;
    int n = 1;
    // Stopping short of the end means a dot was found and another name follows, so "a.b" gives 2
    // and "a." also gives 2, its last name being empty.
    for (p = nameEnd(p, end); p != end; p = nameEnd(p + 1, end))
        ++n;
    return n;
}

// Counts from 0: in "a.b", 1 gives the position of b, while 2 or a negative number gives the end
// position.
SServerIDString::iterator SServerIDString::getNthNamePosition(int n) const {
    const SLibUnit* p = m_text;
    const SLibUnit* end = unitsEnd(p);
    if (p == end || n < 0)
        return iterator(end);
    for (int k = 0; k < n; ++k) {
        p = nameEnd(p, end);
        if (p == end)
            return iterator(end);
        ++p;
    }
    return iterator(p);
}

SLibString SServerIDString::getNameAt(const iterator& position) const {
    const SLibUnit* p = position.cursor();
    if (p == nullptr || *p == 0)
        return SLibString();
    if (*p == kDot)
        ++p;
    const SLibUnit* end = unitsEnd(p);
    // Quotes belong to the name and stay in the result.
    return SLibString(Text(p, nameEnd(p, end)).c_str());
}

SLibString SServerIDString::getNameAt(int n) const { return getNameAt(getNthNamePosition(n)); }

void SServerIDString::addNextName(const SLibString& name, bool alwaysQuote) {
    if (name.isEmpty())
        return;
    const SLibUnit* p = name;
    const SLibUnit* end = unitsEnd(p);
    const bool quotedAlready = *p == kQuote;
    // A name with a dot outside quotes would read back as several names, so a.b is stored as "a.b"
    // in quotes even without alwaysQuote. A name that already starts with a quote is appended
    // unchanged.
    const bool severalNames = nameEnd(p, end) != end;
    if (!m_text.isEmpty())
        m_text += SLibChar(kDot);
    if (!quotedAlready && (alwaysQuote || severalNames)) {
        m_text += SLibChar(kQuote);
        m_text += name;
        m_text += SLibChar(kQuote);
    } else {
        m_text += name;
    }
}

const SLibUnit* const SUmbServerIDString::InterfacePrefix = CORVAK_PREFIX_TEXT;

SUmbServerIDString::SUmbServerIDString() = default;
SUmbServerIDString::SUmbServerIDString(const SUmbServerIDString& other) = default;

SUmbServerIDString::SUmbServerIDString(const SLibUnit* text) {
    // The prefix test ignores ASCII case, so text that already carries the prefix keeps its own
    // spelling. Null text yields the prefix and a trailing dot.
    if (!startsWithPrefix(text)) {
        m_text = InterfacePrefix;
        m_text += SLibChar(kDot);
    }
    if (text != nullptr)
        m_text += text;
}

bool SUmbServerIDString::isUmbServer(const SLibUnit* text) {
    return text != nullptr && *text != 0 && startsWithPrefix(text);
}

void SUmbServerIDString::FormatUmbServerID(const SLibUnit* descriptor, const SLibUnit* secondPart,
                                           const SLibUnit* machineName, const SLibUnit* friendlyName) {
    // Built in a local object and assigned last, so arguments that point into this object's own
    // text stay readable. Parts D, S, M and F give prefix.D.S."M"-F; an empty S or F is left out
    // with its separator.
    SUmbServerIDString id(descriptor);
    if (secondPart != nullptr && *secondPart != 0) {
        id.m_text += SLibChar(kDot);
        id.m_text += secondPart;
    }
    id.addNextName(SLibString(machineName), true);
    if (friendlyName != nullptr && *friendlyName != 0) {
        id.m_text += SLibChar(kDash);
        id.m_text += friendlyName;
    }
    m_text = id.m_text;
}

// Puts the text between the first pair of quotes into out and returns the position of the opening
// quote, or the end position if there is none.
SServerIDString::iterator SUmbServerIDString::getMachineName(SLibString& out) const {
    const SLibUnit* begin = m_text;
    const SLibUnit* end = unitsEnd(begin);
    const SLibUnit* open = std::char_traits<SLibUnit>::find(begin, static_cast<size_t>(end - begin), kQuote);
    if (open == nullptr) {
        out.empty();
        return iterator(end);
    }
    const SLibUnit* close = open + 1;
    while (close != end && *close != kQuote)
        ++close;
    out = SLibString(Text(open + 1, close).c_str());
    return iterator(open);
}

SServerIDString::iterator SUmbServerIDString::getServerDescriptor(SLibString& out) const {
    // The prefix consists of four names, indexes 0 to 3, so the descriptor starts at index 4.
    const iterator start = getNthNamePosition(4);
    const SLibUnit* p = start.cursor();
    const SLibUnit* end = unitsEnd(static_cast<const SLibUnit*>(m_text));
    const SLibUnit* q = p;
    // Plain dots stay inside the descriptor; only a quote, or a dot right before a quote or dash,
    // ends it. From prefix.D.S."M"-F this yields D.S.
    while (q != end && *q != kQuote && !(*q == kDot && q + 1 != end && (q[1] == kQuote || q[1] == kDash)))
        ++q;
    out = SLibString(Text(p, q).c_str());
    return start;
}

SServerIDString::iterator SUmbServerIDString::getFriendlyName(SLibString& out) const {
    const SLibUnit* begin = m_text;
    const SLibUnit* end = unitsEnd(begin);
    // Starting at the first quote keeps a dash in the descriptor from being taken for the
    // separator.
    const SLibUnit* p = std::char_traits<SLibUnit>::find(begin, static_cast<size_t>(end - begin), kQuote);
    if (p == nullptr)
        p = begin;
    for (; p != end; ++p) {
        // Skips the quoted section, so the dash inside "M-1"-F is passed over and F is found.
        if (*p == kQuote) {
            ++p;
            while (p != end && *p != kQuote)
                ++p;
            if (p == end)
                break;
            continue;
        }
        if (*p == kDash)
            break;
    }
    if (p == end || p + 1 == end) {
        out.empty();
        return iterator();
    }
    out = SLibString(p + 1);
    return iterator(p);
}

} // namespace CORVAK_NAMESPACE
