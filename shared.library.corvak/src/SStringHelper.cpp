// SStringHelper.cpp — text helpers, the "_." base64 alphabet, word splitting, path resolution.
#include <corvak/PathHelpers.h>
#include <corvak/SStringHelper.h>

#include "LibAssert.h"

#include <string>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

using Text = std::basic_string<SLibUnit>;

// Works on a std::basic_string copy so that the standard searches can be used. The length is found
// by looking for a NUL, so the text ends at the first one.
Text units(const SLibString& s) { return Text(static_cast<const SLibUnit*>(s)); }
SLibString lib(const Text& t) { return SLibString(t.c_str()); }

// A character's position is its value: 'A' is 0, 'a' 26, '0' 52, '_' 62 and '.' 63. Both toString
// and the decode table depend on this order, so changing it would make text encoded earlier decode
// differently.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
// Must stay above the highest character code in the alphabet, 'z' at 122, because the table is
// indexed by code.
constexpr int kTableSize = 130;

// The inverse of kAlphabet, built at compile time. Entries start at -1 to mark characters outside
// the alphabet, which is why the element type is explicitly signed.
struct DecodeTable {
    signed char value[kTableSize];
    constexpr DecodeTable() : value() {
        for (auto& v : value)
            v = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr DecodeTable kDecode;

// The value of one alphabet character, or -1.
int sixBits(SLibUnit c) {
    // Going through the unsigned type turns a negative unit into a large code, which the range
    // test then rejects instead of indexing before the table.
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<SLibUnit>>(c));
    return code < kTableSize ? kDecode.value[code] : -1;
}

// Encoded text has no padding, so the remainder alone gives the tail: 2 units carry one byte, 3
// carry two, and 1 is refused because six bits cannot fill a byte. Thus 7 units give 3 + 2 = 5
// bytes. The limit includes the largest tail, so the cast cannot lose bits.
bool decodedLength(size_t n, unsigned& length) {
    if (n % 4 == 1 || n / 4 * 3 + 2 > 0xFFFFFFFFu)
        return false;
    length = static_cast<unsigned>(3 * (n / 4) + (n % 4 == 2 ? 1 : 0) + (n % 4 == 3 ? 2 : 0));
    return true;
}

// Decodes into out (room for the decoded length); false on a character outside the alphabet.
bool decode(const Text& t, unsigned char* out) {
    size_t o = 0;
    for (size_t i = 0; i < t.size(); i += 4) {
        // Units missing from a short last group count as zero. decodedLength has already refused a
        // remainder of 1, so each group has at least two units. "QUI" has values 16, 20 and 8 and
        // yields bytes 65 and 66.
        int v[4] = {0, 0, 0, 0};
        const size_t n = t.size() - i < 4 ? t.size() - i : 4;
        for (size_t k = 0; k < n; ++k) {
            v[k] = sixBits(t[i + k]);
            // Bytes of earlier groups are already in out at this point, so a caller must discard
            // the output on false.
            if (v[k] < 0)
                return false;
        }
        out[o++] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
        if (n >= 3)
            out[o++] = static_cast<unsigned char>(((v[1] & 0xF) << 4) | (v[2] >> 2));
        if (n == 4)
            out[o++] = static_cast<unsigned char>(((v[2] & 0x3) << 6) | v[3]);
    }
    return true;
}

bool contains(const Text& set, SLibUnit c) { return set.find(c) != Text::npos; }

void addWord(SIArray<SLibString>& words, const Text& w) { words.Add(lib(w)); }

} // namespace

void SStringHelper::replaceSubString(SLibString& text, const SLibString& find, const SLibString& replacement) {
    const Text f = units(find);
    // An empty search text would match without moving from forward, and the loop below would not
    // end.
    if (f.empty())
        return;
    const Text t = units(text);
    const Text r = units(replacement);
    Text out;
    size_t from = 0;
    // Matches are taken from left to right without overlap, and inserted text is not searched
    // again: replacing "aa" with "b" in "aaa" gives "ba".
    for (size_t at; (at = t.find(f, from)) != Text::npos; from = at + f.size())
        out.append(t, from, at - from).append(r);
    out.append(t, from, Text::npos);
    text = lib(out);
}

bool SStringHelper::replaceSubStringAtEnd(SLibString& text, const SLibString& suffix, const SLibString& replacement) {
    const Text t = units(text);
    const Text s = units(suffix);
    // The length test must precede the subtraction, which would wrap for a text shorter than the
    // suffix. On false the text is unchanged.
    if (s.empty() || t.size() < s.size() || t.compare(t.size() - s.size(), s.size(), s) != 0)
        return false;
    text = lib(t.substr(0, t.size() - s.size()) + units(replacement));
    return true;
}

bool SStringHelper::replaceSubStringAtStart(SLibString& text, const SLibString& prefix,
                                            const SLibString& replacement) {
    const Text t = units(text);
    const Text p = units(prefix);
    // As with the suffix version, an empty prefix counts as no match, so nothing is inserted.
    if (p.empty() || t.size() < p.size() || t.compare(0, p.size(), p) != 0)
        return false;
    text = lib(units(replacement) + t.substr(p.size()));
    return true;
}

void SStringHelper::removeComments(SLibString& text, const SLibString& marker) {
    const Text t = units(text);
    const Text m = units(marker);
    if (t.empty() || m.empty())
        return;
    static const SLibUnit crlf[] = {'\r', '\n', 0};
    Text out;
    size_t from = 0;
    for (;;) {
        const size_t at = t.find(m, from);
        if (at == Text::npos) {
            out.append(t, from, Text::npos);
            break;
        }
        out.append(t, from, at - from);
        size_t lineEnd = t.find(crlf, at);
        if (lineEnd == Text::npos)
            lineEnd = t.find(SLibUnit('\n'), at);
        // A comment on a last line with no line break runs to the end of the text, so nothing more
        // is copied.
        if (lineEnd == Text::npos)
            break;
        // Copying resumes at the line break itself, which keeps the lines apart: with marker "//",
        // "a//x\r\nb" becomes "a\r\nb".
        from = lineEnd;
    }
    text = lib(out);
}

SLibString SStringHelper::convertArrayToString(const SIArray<SLibString>& items, const SLibString& separator) {
    SLibString out;
    for (unsigned i = 0; i < items.GetSize(); ++i) {
        if (i > 0)
            out += separator;
        out += items[i];
    }
    return out;
}

SLibString SStringHelper::convertSetToString(const SISet<SLibString>& items, const SLibString& separator) {
    SLibString out;
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += separator;
        out += item;
        first = false;
    }
    return out;
}

// Puts escape before each unit found in delimiters, so "a,b" with '\\' and "," becomes "a\\,b".
// The makeWords overload that takes an escape removes it again before separators. An escape
// already in the text is doubled only if delimiters lists it.
void SStringHelper::escapeDelimiters(const SLibString& text, SLibString& out, SLibUnit escape,
                                     const SLibString& delimiters) {
    const Text d = units(delimiters);
    Text o;
    for (const SLibUnit* p = text; *p; ++p) {
        if (contains(d, *p))
            o += escape;
        o += *p;
    }
    out = lib(o);
}

void SStringHelper::trimLeft(SLibString& text, const SLibString& characters) {
    const Text t = units(text);
    const size_t first = t.find_first_not_of(units(characters));
    // No unit outside the set means everything is trimmed; that case needs its own branch because
    // substr(npos) would throw.
    text = lib(first == Text::npos ? Text() : t.substr(first));
}

void SStringHelper::trimRight(SLibString& text, const SLibString& characters) {
    const Text t = units(text);
    const size_t last = t.find_last_not_of(units(characters));
    text = lib(last == Text::npos ? Text() : t.substr(0, last + 1));
}

void SStringHelper::trim(SLibString& text, const SLibString& characters) {
    trimLeft(text, characters);
    trimRight(text, characters);
}

// Three bytes become four units. A tail of two bytes becomes three units and a tail of one becomes
// two, with no padding, which is the form decodedLength expects. Null bytes give an empty string.
SLibString SStringHelper::toString(const unsigned char* bytes, unsigned length) {
    Text out;
    if (bytes == nullptr)
        return SLibString();
    out.reserve((size_t(length) + 2) / 3 * 4);
    unsigned i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | bytes[i + 2];
        out += SLibUnit(kAlphabet[v >> 18]);
        out += SLibUnit(kAlphabet[(v >> 12) & 63]);
        out += SLibUnit(kAlphabet[(v >> 6) & 63]);
        out += SLibUnit(kAlphabet[v & 63]);
    }
    // The 16 bits are spread over three units, the last one filled with two zero bits: bytes 65
    // and 66 give values 16, 20 and 8, which is "QUI".
    if (length - i == 2) {
        const unsigned v = (unsigned(bytes[i]) << 8) | bytes[i + 1];
        out += SLibUnit(kAlphabet[v >> 10]);
        out += SLibUnit(kAlphabet[(v >> 4) & 63]);
        out += SLibUnit(kAlphabet[(v << 2) & 63]);
    } else if (length - i == 1) {
        // Eight bits fill two units, the second ending in four zero bits: byte 65 gives 16 and 16,
        // which is "QQ".
        out += SLibUnit(kAlphabet[bytes[i] >> 2]);
        out += SLibUnit(kAlphabet[(bytes[i] << 4) & 63]);
    }
    return lib(out);
}

SLibString SStringHelper::toString(const SSimpleBuffer& bytes) { return toString(bytes, bytes.getNBytes()); }

bool SStringHelper::fromString(const SLibString& text, SSimpleBuffer& out) {
    const Text t = units(text);
    unsigned length = 0;
    if (!decodedLength(t.size(), length))
        return false;
    if (length == 0) {
        out.empty();
        return true;
    }
    // Decoding goes to a local buffer, so out keeps its old contents if the text proves invalid.
    SSimpleBuffer decoded;
    unsigned char* p = decoded.getBuffer(length);
    if (p == nullptr) {
        CORVAK_REPORT("pOutput");
        return false;
    }
    if (!decode(t, p))
        return false;
    decoded.releaseBuffer(length);
    out = decoded;
    return true;
}

bool SStringHelper::fromString(const SLibString& text, unsigned char* out, unsigned capacity, unsigned& written) {
    const Text t = units(text);
    unsigned length = 0;
    if (!decodedLength(t.size(), length))
        return false;
    // Set before the capacity test, so a call that fails for lack of room still tells the caller
    // how many bytes are needed. A text of impossible length leaves written untouched.
    written = length;
    if (capacity < length || (length > 0 && out == nullptr))
        return false;
    return decode(t, out);
}

void SStringHelper::makeWords(const SLibString& text, SIArray<SLibString>& words, const SLibString& separators,
                              bool quotes, bool keepSeparators) {
    words.RemoveAll();
    const Text seps = units(separators);
    // With quotes on, a quote also ends a plain word, so ab"c d" gives the two words ab and c d.
    Text ends = seps;
    if (quotes)
        ends += SLibUnit('"');
    const Text t = units(text);
    size_t i = 0;
    while (i < t.size()) {
        // A run of separators is skipped as a whole, so "a,,b" gives only "a" and "b"; with
        // keepSeparators each separator becomes a word of its own.
        while (i < t.size() && contains(seps, t[i])) {
            if (keepSeparators)
                addWord(words, Text(1, t[i]));
            ++i;
        }
        if (i >= t.size())
            break;
        if (quotes && t[i] == SLibUnit('"')) {
            // An unclosed quote takes the rest of the text. A closed empty pair adds an empty
            // word, the one way this overload produces one.
            const size_t close = t.find(SLibUnit('"'), i + 1);
            addWord(words, t.substr(i + 1, close == Text::npos ? Text::npos : close - i - 1));
            i = close == Text::npos ? t.size() : close + 1;
            continue;
        }
        size_t end = t.find_first_of(ends, i);
        if (end == Text::npos)
            end = t.size();
        addWord(words, t.substr(i, end - i));
        i = end;
    }
}

// Scans unit by unit, because an escape can turn a separator or quote into ordinary text, and
// gathers the current word as it goes.
void SStringHelper::makeWords(const SLibString& text, SIArray<SLibString>& words, SLibUnit escape,
                              const SLibString& separators, bool quotes, bool keepSeparators) {
    words.RemoveAll();
    const Text seps = units(separators);
    const Text t = units(text);
    const SLibUnit quote = '"';
    Text word;
    bool inQuote = false;
    bool quoted = false;
    // Empty words are dropped unless quotes were seen, so "" still yields a word while ",," yields
    // none. The word is added before the unit that ended it.
    auto finish = [&](const SLibUnit* ender) {
        if (!word.empty() || quoted)
            addWord(words, word);
        if (ender != nullptr && keepSeparators)
            addWord(words, Text(1, *ender));
        word.clear();
        quoted = false;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const SLibUnit c = t[i];
        if (c == escape) {
            if (i + 1 == t.size()) {
                word += c;
                break;
            }
            const SLibUnit next = t[++i];
            // The escape is removed only before a separator or an active quote: a\\,b gives the
            // word a,b, but a\\nb keeps its backslash. Either way the next unit has been consumed
            // and cannot act as an escape itself.
            if (!(contains(seps, next) || (quotes && next == quote)))
                word += c;
            word += next;
        } else if (quotes && c == quote) {
            // An opening quote does not end the word in progress: without keepSeparators, ab"c d"
            // is the single word abc d here, but two words in the other overload.
            if (!inQuote) {
                inQuote = true;
                quoted = true;
                if (keepSeparators)
                    addWord(words, Text(1, c));
            } else {
                inQuote = false;
                finish(&c);
            }
        } else if (!inQuote && contains(seps, c)) {
            finish(&c);
        } else {
            word += c;
        }
    }
    // Adds the last word, which no separator follows, including one whose quote was left open.
    finish(nullptr);
}

bool SStringHelper::getAbsolutePath(const SLibString& startingDir, const SLibString& relativePath, SLibString& out) {
    // Both checks only report; the work goes on with whatever paths were given.
    if (IsAbsolutePath(relativePath))
        CORVAK_REPORT("!IsAbsolutePath(relativePath)");
    if (!IsAbsolutePath(startingDir))
        CORVAK_REPORT("IsAbsolutePath(startingDir)");
    SLibString start = startingDir;
    SLibString relative = relativePath;
    UnifyAllSlashes(start, SLibUnit('\\'));
    UnifyAllSlashes(relative, SLibUnit('\\'));
    start.trim();
    relative.trim();
    SLibUnit drive[3] = {};
    SLibUnit dir[256] = {};
    SplitPath(start, drive, 3, dir, 256, nullptr, 0, nullptr, 0, SLibUnit('\\'));
    if (drive[0] == 0)
        return false;
    // Empty pieces are dropped, so leading, trailing and doubled backslashes leave no trace in the
    // list.
    auto components = [](const Text& path) {
        std::vector<Text> parts;
        size_t from = 0;
        while (from <= path.size()) {
            size_t at = path.find(SLibUnit('\\'), from);
            if (at == Text::npos)
                at = path.size();
            if (at > from)
                parts.push_back(path.substr(from, at - from));
            from = at + 1;
        }
        return parts;
    };
    std::vector<Text> parts = components(Text(dir));
    const SLibUnit dot[] = {'.', 0};
    const SLibUnit dotdot[] = {'.', '.', 0};
    for (const Text& c : components(units(relative))) {
        if (c == dot)
            continue;
        if (c == dotdot) {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    // A path that comes down to the bare drive counts as failure, and out is left as it was.
    if (parts.empty())
        return false;
    Text result(drive);
    for (const Text& c : parts)
        result.append(1, SLibUnit('\\')).append(c);
    out = lib(result);
    return true;
}

} // namespace CORVAK_NAMESPACE
