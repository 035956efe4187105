// ConfigFileReader.cpp — the text form's sections and bodies, and the landscape XML form read
// through NbDOM.
#include <corvak/CodeSets.h>
#include <corvak/ConfigFileReader.h>
#include <corvak/NbDOM.h>
#include <corvak/SFile.h>
#include <corvak/STrace.h>

#include "LibAssert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace CORVAK_NAMESPACE {
namespace {

using Units = std::basic_string_view<SLibUnit>;

// Reads a configuration into named sections of keys and values and answers lookups on them. For
// the text form, initialize decodes the file, buildConfigData cuts it at the headers and
// SectionData::parseBody splits each body into entries. The XML form is first rewritten as
// key=value lines and then takes the same way through appendSection. Both forms fill a local
// Sections and assign it to m_sections only on success, so a failed read keeps the old content.
// The lookup methods refuse to work until m_initialised is set.
constexpr SLibUnit kLineFeed = SLibUnit('\n');

// The white space below 128 of every locale: blank, tab, line feed, vertical tab, form feed and
// carriage return.
bool isAsciiSpace(SLibUnit u) {
    const auto c = static_cast<unsigned>(static_cast<std::make_unsigned_t<SLibUnit>>(u));
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Drops white space below 128 from both ends; the library's classes decide the rest (an end
// unit from 128 on), see trimmed.
Units trimAscii(Units u) {
    // Only the bounds of the view move and nothing is copied; a view of nothing but white space
    // ends up empty.
    while (!u.empty() && isAsciiSpace(u.front()))
        u.remove_prefix(1);
    while (!u.empty() && isAsciiSpace(u.back()))
        u.remove_suffix(1);
    return u;
}

bool endsNeedLibraryTrim(Units u) {
    using Unsigned = std::make_unsigned_t<SLibUnit>;
    // The comparison must be unsigned: in a signed 8-bit unit 0xE4 is -28, which would pass for a
    // unit below 128 and skip the library's trim.
    return !u.empty() && (static_cast<Unsigned>(u.front()) >= 0x80 || static_cast<Unsigned>(u.back()) >= 0x80);
}

// The units trimmed as the library's string trims them (white space of its character classes).
SLibString trimmed(Units units) {
    const Units u = trimAscii(units);
    SLibString text;
    if (!u.empty())
        text.concat(u.data(), static_cast<unsigned>(u.size()));
    // After trimAscii an end unit below 128 cannot be white space any more, so the library's trim
    // is needed only for higher units.
    if (endsNeedLibraryTrim(u))
        text.trim();
    return text;
}

// The first unit at or after from that equals wanted, or npos. 8-bit text uses the C library's
// search; 16-bit text is tested four units at a time, then unit by unit where one matched.
std::size_t findUnit(Units text, std::size_t from, SLibUnit wanted) {
    if constexpr (sizeof(SLibUnit) == 1) {
        return text.find(wanted, from);
    } else {
        constexpr uint64_t kOnes = 0x0001000100010001ull, kHighs = 0x8000800080008000ull;
        // Repeats the wanted unit in all four lanes: a line feed gives 0x000A000A000A000A, and the
        // exclusive or below then turns each equal lane into zero.
        const uint64_t pattern = kOnes * static_cast<uint16_t>(wanted);
        const SLibUnit* p = text.data();
        const std::size_t n = text.size();
        std::size_t i = from;
        for (; i + 4 <= n; i += 4) {
            uint64_t four;
            // Copied rather than read through a cast pointer, since p + i need not be aligned for
            // a 64-bit read.
            std::memcpy(&four, p + i, sizeof four);
            four ^= pattern;  // a lane of zero is a match
            // A zero lane minus one borrows and sets its high bit, while ~four has that bit set
            // too, so the result is not zero. A borrow can also mark the lane above a match, so
            // this test tells only that the block holds a match, not where.
            if (((four - kOnes) & ~four & kHighs) != 0)
                break;
        }
        // Finds the exact place within the matching block and also covers the last units that do
        // not fill a block of four. A start at or past the end skips both loops and gives npos.
        for (; i < n; ++i)
            if (p[i] == wanted)
                return i;
        return Units::npos;
    }
}

// The line feed of the next line that begins with "[" (a section header), or npos.
std::size_t findHeaderLine(Units text, std::size_t from) {
    // The bracket must directly follow the line feed. A value such as k=[x] or an indented bracket
    // therefore stays part of the body.
    for (std::size_t at = findUnit(text, from, kLineFeed); at != Units::npos; at = findUnit(text, at + 1, kLineFeed))
        if (at + 1 < text.size() && text[at + 1] == SLibUnit('['))
            return at;
    return Units::npos;
}

// Each char becomes one unit by plain conversion, so the text must be ASCII.
SLibString lib(const char* ascii) {
    std::basic_string<SLibUnit> units(ascii, ascii + std::char_traits<char>::length(ascii));
    return SLibString(units.c_str());
}

// The view borrows the string's buffer: text must outlive it and stay unchanged. The length ends
// at the first NUL.
Units unitsOf(const SLibString& text) {
    const SLibUnit* p = text;
    return Units(p, std::char_traits<SLibUnit>::length(p));
}

} // namespace

// --- SectionData -------------------------------------------------------------------------

ConfigFileReader::SectionData::SectionData(const SLibString& name, const SLibString& body) : m_name(name) {
    const Units text = unitsOf(body);
    parseBody(text.data(), text.size());
}

// The body needs no terminating NUL, so a slice of the file's content can be passed without a
// copy.
ConfigFileReader::SectionData::SectionData(const SLibString& name, const SLibUnit* body, std::size_t length)
    : m_name(name) {
    parseBody(body, length);
}

void ConfigFileReader::SectionData::parseBody(const SLibUnit* body, std::size_t length) {
    const Units text(body, length);
    std::size_t at = 0;
    // The body "a=1" has size 3: end becomes 3, at becomes 4 and the loop stops. With a final line
    // feed the size is 4, and one more pass sees an empty line at position 4, which substr still
    // allows.
    while (at <= text.size()) {
        std::size_t end = findUnit(text, at, kLineFeed);
        if (end == Units::npos)
            end = text.size();
        // This also drops the carriage return of a line that ends in CR LF.
        Units line = trimAscii(text.substr(at, end - at));
        // Must come before the continue below, or an empty line would be read again without end.
        at = end + 1;
        SLibString holder;  // only when the library's classes must trim the line
        if (endsNeedLibraryTrim(line)) {
            holder = trimmed(line);
            // line now points into holder, which is why holder is declared outside this block and
            // lives until the entry is stored.
            line = unitsOf(holder);
        }
        if (line.empty())
            continue;
        // The first "=" divides the line, so a=b=c gives the key a and the value b=c.
        const std::size_t equals = findUnit(line, 0, SLibUnit('='));
        if (equals == Units::npos)
            break;  // a line without "=" ends the section
        // The first occurrence of a key wins.
        (void)m_entries.InsertNew(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
}

// The reference count starts anew instead of being copied, because the holders of other do not
// hold this object.
ConfigFileReader::SectionData::SectionData(const SectionData& other)
    : CRefCount(), m_name(other.m_name), m_entries(other.m_entries) {}

ConfigFileReader::SectionData& ConfigFileReader::SectionData::operator=(const SectionData& other) {
    m_name = other.m_name;
    m_entries = other.m_entries;
    return *this;
}

ConfigFileReader::SectionData::~SectionData() = default;

bool ConfigFileReader::SectionData::lookup(const SLibString& key, SLibString& value) const {
    return m_entries.Lookup(key, value);
}

void ConfigFileReader::SectionData::getAllKeys(SIArray<SLibString>& keys) const {
    // The list is replaced, not extended; enumerateSection relies on this when a section name
    // occurs more than once.
    keys.RemoveAll();
    for (auto it = m_entries.Begin(); !it.IsEnd(); ++it)
        keys.Add(it.GetKey());
}

// --- ConfigFileReader ----------------------------------------------------------------------

ConfigFileReader::ConfigFileReader() = default;
ConfigFileReader::ConfigFileReader(const ConfigFileReader& other) = default;
ConfigFileReader& ConfigFileReader::operator=(const ConfigFileReader& other) = default;
ConfigFileReader::~ConfigFileReader() = default;

// Despite the name, body is not markup: it has to be key=value lines, as for any other section.
bool ConfigFileReader::buildConfigDataFromXML(Sections& sections, const SLibString& name, const SLibString& body) {
    const Units text = unitsOf(body);
    return appendSection(sections, name, text.data(), text.size());
}

bool ConfigFileReader::appendSection(Sections& sections, const SLibString& name, const SLibUnit* body,
                                     std::size_t length) {
    // A failed allocation of the object gives null instead of an exception, which the test below
    // turns into a report and a false result.
    CSmartRefCountPtr<SectionData> section(new (std::nothrow) SectionData(name, body, length));
    if (!section) {
        CORVAK_REPORT("0");
        return false;
    }
    // Sections of the same name are not merged; each gets its own entry, and the lookup methods
    // settle which one counts.
    sections.Add(section);
    return true;
}

bool ConfigFileReader::buildConfigData(const SLibString& content, Sections& sections) {
    const Units text = unitsOf(content);
    // The first bracket may stand anywhere, and the text before it is ignored. Later headers are
    // found by findHeaderLine and must begin a line.
    std::size_t open = findUnit(text, 0, SLibUnit('['));
    while (open != Units::npos) {
        const std::size_t nameStart = open + 1;
        const std::size_t close = findUnit(text, nameStart, SLibUnit(']'));
        if (close == Units::npos)
            break;  // an unfinished header is dropped
        // The search starts right behind the bracket, so the line feed that ends the header line
        // is tested too. In "[A]\n[B]" it finds position 3, and section A is stored without
        // entries.
        const std::size_t next = findHeaderLine(text, close + 1);
        // In "[A]\nk=1\n[B]" close is 2 and next is 7, so bodyEnd is 8 and the body is the five
        // units from position 3. The next header then opens at position 8.
        const std::size_t bodyEnd = next == Units::npos ? text.size() : next + 1;
        // Every body line is trimmed on its own, which trims the body as a whole too.
        const Units body = text.substr(close + 1, bodyEnd - close - 1);
        if (!appendSection(sections, trimmed(text.substr(nameStart, close - nameStart)), body.data(), body.size()))
            return false;
        open = next == Units::npos ? Units::npos : next + 1;
    }
    return true;
}

bool ConfigFileReader::initialize(const SLibString& path) { return initialize(path, utf8Encoding); }

bool ConfigFileReader::initialize(const SLibString& path, FileEncoding encoding) {
    std::string bytes;
    try {
        SFile file(path, SFile::readOnly, SFile::defaultPermissions, SFile::denyNothing);
        bytes.resize(file.sizeEx());
        std::size_t done = 0;
        while (done < bytes.size()) {
            // read reports its count as an int, so one request is limited to 2^30 bytes, which
            // fits. The loop goes on after a short read.
            const int n = file.read(bytes.data() + done, static_cast<unsigned>(std::min<std::size_t>(
                                                              bytes.size() - done, 1u << 30)));
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // Cuts off the unread tail when the file delivered fewer bytes than its size announced.
        bytes.resize(done);
    } catch (const SFileException& e) {
        if (CORVAK_TRACE_ON(0, "configfilereader", __LINE__))
            STraceObj(0, "configfilereader", __LINE__, 0)(
                "ConfigFileReader::initialize() failed to open config file. Reason is: %s.",
                STraceParameter(e.toString()));
        return false;
    }
    SLibString content;
    if (encoding == localeEncoding) {
        content = MBCSCodesetConverter::ExplicitCodesetToT(bytes.c_str(), MBCSCodesetConverter::LocaleMBCS);
    } else {
        // Stays false in a build with wide units, where the bytes need converting in any case.
        bool ascii = false;
#if !defined(CORVAK_WIDE_UNITS)
        // Text below 128 is UTF-8 and reads the same in every locale: the bytes up to the first
        // NUL are the content as they stand, without the round trip through 16-bit units.
        const std::size_t length = std::strlen(bytes.c_str());
        ascii = std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            content.concat(bytes.c_str(), static_cast<unsigned>(length));
#endif
        // Text that is not UTF-8 would decode to a lone "?": refuse it rather than read a file
        // with nothing in it.
        SUmbString units;
        // With wide units the converted text becomes the content. Otherwise this call serves only
        // as the UTF-8 check, and the bytes are decoded again below.
        if (!ascii && !CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>(bytes.c_str()), units)) {
            if (CORVAK_TRACE_ON(0, "configfilereader", __LINE__))
                STraceObj(0, "configfilereader", __LINE__, 0)(
                    "ConfigFileReader::initialize() failed to read config file %s. Reason is: it is not UTF-8 text.",
                    STraceParameter(path));
            return false;
        }
        if (!ascii) {
#if defined(CORVAK_WIDE_UNITS)
            content = SLibString(static_cast<const SWideStringBase&>(units));  // shares the units
#else
            content = MBCSCodesetConverter::ExplicitCodesetToT(bytes.c_str(), MBCSCodesetConverter::UTF8);
#endif
        }
    }
    // An empty file counts as a failure and leaves the earlier content in place.
    if (content.isEmpty())
        return false;
    // A new file replaces what was read before; the reader keeps its old content until then.
    Sections sections;
    (void)buildConfigData(content, sections);
    // The result of buildConfigData is not looked at. Content without a bracket gives no sections,
    // yet the reader counts as initialised and getSections then returns false.
    m_sections = sections;
    m_initialised = true;
    return true;
}

bool ConfigFileReader::initializeFromXML(const SLibString& path) {
    if (!NbDOM::Init())
        return false;
    Sections sections;
    bool read = false;
    {
        // The inner block destroys dom before NbDOM::Uninitialize is called after it.
        NbDOM dom;
        // The order matters, as each step works from where the one before left dom: into
        // Landscape, then into Services. The first failure skips the rest.
        read = dom.parseFile(path, false) && dom.findElem(lib("Landscape")) && dom.intoElem() &&
               dom.findElem(lib("Services")) && dom.intoElem();
        if (read) {
            std::basic_string<SLibUnit> descriptions, servers, databases;
            const SLibString uuidName = lib("uuid"), nameName = lib("name"), serverName = lib("server"),
                             serviceName = lib("Service");
            // Writes the line form that parseBody reads back.
            auto addLine = [](std::basic_string<SLibUnit>& body, Units key, Units value) {
                body.append(key);
                body += SLibUnit('=');
                body.append(value);
                body += kLineFeed;
            };
            while (dom.findElem(serviceName)) {
                const SLibString uuid = trimmed(unitsOf(dom.getAttributeData(uuidName)));
                const SLibString name = trimmed(unitsOf(dom.getAttributeData(nameName)));
                const SLibString server = trimmed(unitsOf(dom.getAttributeData(serverName)));
                // The views taken from here on point into server; addLine copies their units
                // before server is destroyed at the end of the pass.
                const Units serverUnits = unitsOf(server);
                const std::size_t colon = serverUnits.find(SLibUnit(':'));
                // Without a colon the count is npos, so the whole text is the host and instance
                // stays empty.
                const Units host = serverUnits.substr(0, colon);
                Units instance;
                if (colon != Units::npos) {
                    instance = serverUnits.substr(colon);
                    // For web1:3312 the part from the colon on is ":3312", of which the last two
                    // units, 12, are kept.
                    if (instance.size() > 2)
                        instance = instance.substr(instance.size() - 2);
                }
                // The uuid is the key in all three sections, so one uuid finds the name, the host
                // and the instance. If it occurs twice, the first element wins in parseBody.
                addLine(descriptions, unitsOf(uuid), unitsOf(name));
                addLine(servers, unitsOf(uuid), host);
                addLine(databases, unitsOf(uuid), instance);
            }
            // All three sections must be added for the read to succeed. A Services element without
            // any Service still succeeds, with three sections that have no entries.
            read = appendSection(sections, lib("Description"), descriptions.data(), descriptions.size()) &&
                   appendSection(sections, lib("Server"), servers.data(), servers.size()) &&
                   appendSection(sections, lib("Database"), databases.data(), databases.size());
        }
    }
    (void)NbDOM::Uninitialize();
    if (!read)
        return false;
    m_sections = sections;
    m_initialised = true;
    return true;
}

SLibString ConfigFileReader::getValue(const SLibString& section, const SLibString& key,
                                      const SLibString& defaultValue) const {
    if (!m_initialised) {
        CORVAK_REPORT("0");
        return defaultValue;
    }
    SLibString name = section;
    name.trim();
    SLibString result = defaultValue;
    // The loop does not stop at the first match, so the last section of that name decides. If it
    // lacks the key, the default is returned even though an earlier section had it.
    for (unsigned i = 0; i < m_sections.GetSize(); ++i) {
        const CSmartRefCountPtr<SectionData> data = m_sections[i];
        if (data->getSectionName() == name && !data->lookup(key, result))
            result = defaultValue;
    }
    return result;
}

bool ConfigFileReader::enumerateSection(const SLibString& section, SIArray<SLibString>& keys) const {
    if (!m_initialised) {
        CORVAK_REPORT("0");
        return false;
    }
    // Cleared only once the reader is known to be initialised; before that the caller's list stays
    // untouched.
    keys.RemoveAll();
    SLibString name = section;
    name.trim();
    bool found = false;
    for (unsigned i = 0; i < m_sections.GetSize(); ++i) {
        const CSmartRefCountPtr<SectionData> data = m_sections[i];
        if (data->getSectionName() == name) {
            // Each match replaces the list, so with a repeated name the keys of the last section
            // remain, in line with getValue.
            data->getAllKeys(keys);
            found = true;
        }
    }
    return found;
}

bool ConfigFileReader::getSections(SIArray<SLibString>& names) const {
    if (!m_initialised) {
        CORVAK_REPORT("0");
        return false;
    }
    names.RemoveAll();
    // A name that heads two sections is listed twice.
    for (unsigned i = 0; i < m_sections.GetSize(); ++i)
        names.Add(m_sections[i]->getSectionName());
    return names.GetSize() > 0;
}

} // namespace CORVAK_NAMESPACE
