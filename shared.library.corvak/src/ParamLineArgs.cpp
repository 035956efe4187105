// ParamLineArgs.cpp — option sets: parsing vectors and lines, merging, writing back.
#include <corvak/ParamLineArgs.h>
#include <corvak/SStringHelper.h>

#include "LibAssert.h"

#include <algorithm>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

using Text = std::basic_string<SLibUnit>;

// Reads an argument vector or a command line into a program name and two parallel arrays of option
// names and values, and writes them back as a list or as one line. Vectors go through readVector,
// lines are cut into words for setFromWords, and both end in SetArg, which keeps one entry for
// each name. A name and its value share an index, so whatever adds to or removes from one array
// does the same to the other. The writers put a single dash before each name and leave out empty
// values, and the tracker also records the options it has found.
Text units(const SLibString& s) { return Text(static_cast<const SLibUnit*>(s)); }

bool startsWithDash(const SLibString& s) { return !s.isEmpty() && static_cast<const SLibUnit*>(s)[0] == SLibUnit('-'); }

// The option name of a word that begins with dashes: without them, unless it is dashes only.
SLibString optionName(const SLibString& word) {
    const Text t = units(word);
    // Only the leading dashes go: "--out-dir" finds index 2 and gives "out-dir".
    const size_t first = t.find_first_not_of(SLibUnit('-'));
    return first == Text::npos ? word : SLibString(t.substr(first).c_str());
}

// One entry of an argument vector as the build's text ("?" when 8-bit text cannot be read).
SLibString entryText(const char* entry) {
#if defined(CORVAK_WIDE_UNITS)
    SLibString out;
    if (!out.fromMBCS(entry))
        return SLibString(u"?");
    return out;
#else
    return SLibString(entry);
#endif
}

SLibString entryText(const char16_t* entry) {
#if defined(CORVAK_WIDE_UNITS)
    return SLibString(entry);
#else
    SLibString out;
    if (!out.copyFrom(entry))
        return SLibString("?");
    return out;
#endif
}

// An item as the Windows argument splitter reads it back: bare when it has no blank, tab,
// line break or quote (and is not empty); otherwise in quotes, with each quote escaped and the
// backslashes before a quote (or before the closing quote) doubled.
SLibString quotedItem(const SLibString& item) {
    const Text t = units(item);
    if (!t.empty() && t.find_first_of(Text{SLibUnit(' '), SLibUnit('\t'), SLibUnit('\n'), SLibUnit('\v'), SLibUnit('"')}) == Text::npos)
        return item;
    Text out(1, SLibUnit('"'));
    // Backslashes are counted and held back, since how many to write depends on what follows them.
    // Before an ordinary character they go out unchanged, so a\b keeps its one.
    size_t backslashes = 0;
    for (const SLibUnit c : t) {
        if (c == SLibUnit('\\')) {
            ++backslashes;
            continue;
        }
        if (c == SLibUnit('"')) {
            // One backslash before a quote becomes three: two that read back as one, and one that
            // escapes the quote.
            out.append(2 * backslashes + 1, SLibUnit('\\'));
            out += c;
        } else {
            out.append(backslashes, SLibUnit('\\'));
            out += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes are doubled so that the closing quote is not read as escaped: an item
    // of a, blank, b and one backslash ends in two backslashes and the quote.
    out.append(2 * backslashes, SLibUnit('\\'));
    out += SLibUnit('"');
    return SLibString(out.c_str());
}

// The program name: the splitter takes a leading quote to the next quote with no escapes, so a
// name with a blank or tab is quoted as it is.
SLibString quotedProgram(const SLibString& name) {
    const Text t = units(name);
    if (t.find_first_of(Text{SLibUnit(' '), SLibUnit('\t')}) == Text::npos)
        return name;
    return SLibString((SLibUnit('"') + t + SLibUnit('"')).c_str());
}

} // namespace

CParamLineArgs::CParamLineArgs() = default;
CParamLineArgs::CParamLineArgs(int argc, char** const argv) { SetArgs(argc, argv); }
CParamLineArgs::CParamLineArgs(int argc, char16_t** const argv) { SetArgs(argc, argv); }
CParamLineArgs::CParamLineArgs(const SLibString line) { SetArgs(line); }
CParamLineArgs::CParamLineArgs(const SLibString line, const SLibChar escape) { SetArgs(line, escape); }
CParamLineArgs::CParamLineArgs(const CParamLineArgs& other) { SetArgs(other); }
CParamLineArgs::~CParamLineArgs() = default;

CParamLineArgs& CParamLineArgs::operator=(const CParamLineArgs& other) {
    SetArgs(other);
    return *this;
}

void CParamLineArgs::SetArgs(const CParamLineArgs& other) {
    if (this == &other)
        return;
    m_programName = other.m_programName;
    m_names = other.m_names;
    m_values = other.m_values;
}

// Drops the options but keeps the program name; the vector forms of SetArgs clear that themselves.
void CParamLineArgs::DeleteAll() {
    m_names.RemoveAll();
    m_values.RemoveAll();
}

// Searches from the front, comparing as SLibStringCI does. The result ~0u means not found and must
// be tested for before it is used as an index.
unsigned CParamLineArgs::findIndex(const SLibString name) const {
    const SLibStringCI key(name);
    for (unsigned i = 0; i < m_names.GetSize(); ++i)
        if (m_names.GetAt(i) == key)
            return i;
    return ~0u;
}

// Replaces by removing and adding at the end, so the order is that of the last setting: with a=1,
// b=2, setting a=3 leaves b=2, a=3.
void CParamLineArgs::SetArg(const SLibString name, const SLibString value) {
    const unsigned i = findIndex(name);
    if (i != ~0u) {
        m_names.RemoveAt(i);
        m_values.RemoveAt(i);
    }
    m_names.Add(SLibStringCI(name));
    m_values.Add(SLibStringCI(value));
}

bool CParamLineArgs::RemoveArg(const SLibString name) {
    const unsigned i = findIndex(name);
    if (i == ~0u)
        return false;
    m_names.RemoveAt(i);
    m_values.RemoveAt(i);
    return true;
}

// When the name is not found, value keeps what the caller had in it.
bool CParamLineArgs::Lookup(const SLibString name, SLibString& value) const {
    const unsigned i = findIndex(name);
    if (i == ~0u)
        return false;
    value = m_values.GetAt(i);
    return true;
}

bool CParamLineArgs::Lookup(const SLibString name) const { return findIndex(name) != ~0u; }

namespace {

// Pairs each dashed entry with the entry after it, unless that one is dashed too. The entries app,
// -o, x, y, -v give o the value x and v an empty value; y belongs to no option and is passed over.
template <class Unit>
void readVector(Unit** const argv, SLibString& program, CParamLineArgs& args) {
    // The vector must end in a null entry, because the count given to SetArgs plays no part in
    // finding the end.
    if (argv == nullptr || argv[0] == nullptr)
        return;
    program = entryText(argv[0]);
    for (size_t i = 1; argv[i] != nullptr; ++i) {
        const SLibString entry = entryText(argv[i]);
        if (!startsWithDash(entry))
            continue;
        SLibString value;
        // Looking one entry ahead stays inside the vector, since the current entry is not null and
        // so at worst the terminator follows.
        if (argv[i + 1] != nullptr) {
            const SLibString next = entryText(argv[i + 1]);
            // The dash alone decides: after -n, an entry -5 is not its value but a new option
            // named 5.
            if (!startsWithDash(next)) {
                value = next;
                ++i;
            }
        }
        args.SetArg(optionName(entry), value);
    }
}

} // namespace

void CParamLineArgs::SetArgs(int, char** const argv) {
    DeleteAll();
    m_programName = SLibString();
    SLibString program;
    readVector(argv, program, *this);
    m_programName = program;
}

void CParamLineArgs::SetArgs(int, char16_t** const argv) {
    DeleteAll();
    m_programName = SLibString();
    SLibString program;
    readVector(argv, program, *this);
    m_programName = program;
}

// Takes the first word as the program name, dashed or not, and pairs the others as readVector
// does. With no words at all, the earlier program name stays.
void CParamLineArgs::setFromWords(const SIArray<SLibString>& words) {
    if (words.GetSize() > 0)
        m_programName = words.GetAt(0);
    if (m_programName.isEmpty())
        CORVAK_REPORT("!m_programName.isEmpty()");
    for (unsigned i = 1; i < words.GetSize(); ++i) {
        const SLibString word = words.GetAt(i);
        if (word.isEmpty() || !startsWithDash(word))
            continue;
        SLibString value;
        if (i + 1 < words.GetSize()) {
            const SLibString next = words.GetAt(i + 1);
            // An empty word is not taken as a value; the option gets an empty one anyway, and the
            // next round skips the word.
            if (!next.isEmpty() && !startsWithDash(next)) {
                value = next;
                ++i;
            }
        }
        SetArg(optionName(word), value);
    }
}

namespace {

SLibString lineSeparators() {
    const SLibUnit seps[] = {SLibUnit(' '), SLibUnit('\t'), SLibUnit('\r'), SLibUnit('\n'), SLibUnit(0)};
    return SLibString(seps);
}

} // namespace

void CParamLineArgs::SetArgs(const SLibString line) {
    // An empty line returns before DeleteAll, so the earlier options and program name stay in
    // place.
    if (line.isEmpty())
        return;
    DeleteAll();
    SIArray<SLibString> words;
    SStringHelper::makeWords(line, words, lineSeparators(), true, false);
    setFromWords(words);
}

void CParamLineArgs::SetArgs(const SLibString line, const SLibChar escape) {
    if (line.isEmpty())
        return;
    DeleteAll();
    SIArray<SLibString> words;
    SStringHelper::makeWords(line, words, escape.getChar(), lineSeparators(), true, false);
    setFromWords(words);
}

void CParamLineArgs::MergeArgs(const CParamLineArgs& other) {
    // Merging with itself has to stop here, because SetArg would reorder the arrays while they are
    // being walked.
    if (&other == this)
        return;
    if (!other.m_programName.isEmpty())
        m_programName = other.m_programName;
    if (other.m_names.GetSize() != other.m_values.GetSize())
        CORVAK_REPORT("args.m_names.GetSize() == args.m_values.GetSize()");
    const unsigned n = std::min(other.m_names.GetSize(), other.m_values.GetSize());
    // Options of the other set win and move to the end: a=1, b=2 merged with a=9 gives b=2, a=9.
    for (unsigned i = 0; i < n; ++i)
        SetArg(other.m_names.GetAt(i), other.m_values.GetAt(i));
}

namespace {

// One dash is written however many were read, so "--out" comes back as "-out".
SLibString dashed(const SLibString& name) {
    SLibString item(Text(1, SLibUnit('-')).c_str());
    item += name;
    return item;
}

} // namespace

void CParamLineArgs::GetArgs(SIArray<SLibString>& out) const {
    if (out.GetSize() != 0)
        CORVAK_REPORT("args.GetSize() == 0");
    if (m_programName.isEmpty())
        CORVAK_REPORT("!m_programName.isEmpty()");
    out.Add(m_programName);
    for (unsigned i = 0; i < m_names.GetSize(); ++i) {
        out.Add(dashed(m_names.GetAt(i)));
        // An empty value adds no item; the option is then followed by a dashed item or the end,
        // which reads back as an empty value.
        if (!m_values.GetAt(i).isEmpty())
            out.Add(m_values.GetAt(i));
    }
}

void CParamLineArgs::GetArgsWithQuote(SIArray<SLibString>& out) const {
    if (out.GetSize() != 0)
        CORVAK_REPORT("args.GetSize() == 0");
    if (m_programName.isEmpty())
        CORVAK_REPORT("!m_programName.isEmpty()");
    out.Add(quotedProgram(m_programName));
    for (unsigned i = 0; i < m_names.GetSize(); ++i) {
        out.Add(quotedItem(dashed(m_names.GetAt(i))));
        if (!m_values.GetAt(i).isEmpty())
            out.Add(quotedItem(m_values.GetAt(i)));
    }
}

SLibString CParamLineArgs::GetCmdLine() const {
    Text line;
    if (!m_programName.isEmpty())
        line = units(quotedProgram(m_programName));
    // The blank goes before each item, so a line without a program name begins with one.
    for (unsigned i = 0; i < m_names.GetSize(); ++i) {
        line += SLibUnit(' ');
        line += units(quotedItem(dashed(m_names.GetAt(i))));
        if (!m_values.GetAt(i).isEmpty()) {
            line += SLibUnit(' ');
            line += units(quotedItem(m_values.GetAt(i)));
        }
    }
    return SLibString(line.c_str());
}

CParamLineTracker::~CParamLineTracker() = default;

bool CParamLineTracker::Lookup(const SLibString name, SLibString& value) {
    if (!CParamLineArgs::Lookup(name, value))
        return false;
    // Only a successful lookup is recorded. Looking the same name up again replaces its entry and
    // moves it to the end.
    m_consulted.SetArg(name, value);
    return true;
}

} // namespace CORVAK_NAMESPACE
