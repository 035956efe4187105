// ConfigFileReader.cpp — the text form's sections and bodies, and the landscape XML form read
// through NbDOM.
#include <corvak/ConfigFileReader.h>
#include <corvak/NbDOM.h>
#include <corvak/SFile.h>
#include <corvak/STrace.h>

#include "LibAssert.h"

#include <new>
#include <string>
#include <string_view>

namespace CORVAK_NAMESPACE {
namespace {

using Units = std::basic_string_view<SLibUnit>;

constexpr SLibUnit kLineFeed = SLibUnit('\n');

SLibString trimmed(Units units) {
    SLibString text(std::basic_string<SLibUnit>(units).c_str());
    text.trim();
    return text;
}

SLibString lib(const char* ascii) {
    std::basic_string<SLibUnit> units(ascii, ascii + std::char_traits<char>::length(ascii));
    return SLibString(units.c_str());
}

Units unitsOf(const SLibString& text) {
    const SLibUnit* p = text;
    return Units(p, std::char_traits<SLibUnit>::length(p));
}

} // namespace

// --- SectionData -------------------------------------------------------------------------

ConfigFileReader::SectionData::SectionData(const SLibString& name, const SLibString& body) : m_name(name) {
    const Units text = unitsOf(body);
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(kLineFeed, at);
        if (end == Units::npos)
            end = text.size();
        const SLibString line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.isEmpty())
            continue;
        const Units lineUnits = unitsOf(line);
        const std::size_t equals = lineUnits.find(SLibUnit('='));
        if (equals == Units::npos)
            break;  // a line without "=" ends the section
        const SLibString key = trimmed(lineUnits.substr(0, equals));
        SLibString value;
        if (!m_entries.Lookup(key, value))  // the first occurrence of a key wins
            m_entries.Insert(key, trimmed(lineUnits.substr(equals + 1)));
    }
}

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
    keys.RemoveAll();
    for (auto it = m_entries.Begin(); !it.IsEnd(); ++it)
        keys.Add(it.GetKey());
}

// --- ConfigFileReader ----------------------------------------------------------------------

ConfigFileReader::ConfigFileReader() = default;
ConfigFileReader::ConfigFileReader(const ConfigFileReader& other) = default;
ConfigFileReader& ConfigFileReader::operator=(const ConfigFileReader& other) = default;
ConfigFileReader::~ConfigFileReader() = default;

bool ConfigFileReader::buildConfigDataFromXML(Sections& sections, const SLibString& name, const SLibString& body) {
    CSmartRefCountPtr<SectionData> section(new (std::nothrow) SectionData(name, body));
    if (!section) {
        CORVAK_REPORT("0");
        return false;
    }
    sections.Add(section);
    return true;
}

bool ConfigFileReader::buildConfigData(const SLibString& content, Sections& sections) {
    const Units text = unitsOf(content);
    std::size_t open = text.find(SLibUnit('['));
    while (open != Units::npos) {
        const std::size_t nameStart = open + 1;
        const std::size_t close = text.find(SLibUnit(']'), nameStart);
        if (close == Units::npos)
            break;  // an unfinished header is dropped
        static constexpr SLibUnit kNextHeader[] = {SLibUnit('\n'), SLibUnit('['), SLibUnit(0)};
        const std::size_t next = text.find(kNextHeader, close + 1);
        const std::size_t bodyEnd = next == Units::npos ? text.size() : next + 1;
        if (!buildConfigDataFromXML(sections, trimmed(text.substr(nameStart, close - nameStart)),
                                    trimmed(text.substr(close + 1, bodyEnd - close - 1))))
            return false;
        open = next == Units::npos ? Units::npos : next + 1;
    }
    return true;
}

bool ConfigFileReader::initialize(const SLibString& path) { return initialize(path, utf8Encoding); }

bool ConfigFileReader::initialize(const SLibString& path, FileEncoding encoding) {
    SLibString content;
    try {
        SFile file(path, SFile::readOnly, SFile::defaultPermissions, SFile::denyNothing);
        content = file.readString(encoding == localeEncoding ? SFile::localeEncoding : SFile::utf8Encoding);
    } catch (const SFileException& e) {
        if (CORVAK_TRACE_ON(0, "configfilereader", __LINE__))
            STraceObj(0, "configfilereader", __LINE__, 0)(
                "ConfigFileReader::initialize() failed to open config file. Reason is: %s.",
                STraceParameter(e.toString()));
        return false;
    }
    if (content.isEmpty())
        return false;
    // A new file replaces what was read before; the reader keeps its old content until then.
    Sections sections;
    (void)buildConfigData(content, sections);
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
        NbDOM dom;
        read = dom.parseFile(path, false) && dom.findElem(lib("Landscape")) && dom.intoElem() &&
               dom.findElem(lib("Services")) && dom.intoElem();
        if (read) {
            SLibString descriptions, servers, databases;
            const SLibString equals = lib("="), lineFeed = lib("\n");
            while (dom.findElem(lib("Service"))) {
                SLibString uuid = dom.getAttributeData(lib("uuid"));
                SLibString name = dom.getAttributeData(lib("name"));
                SLibString server = dom.getAttributeData(lib("server"));
                uuid.trim();
                name.trim();
                server.trim();
                const Units serverUnits = unitsOf(server);
                const std::size_t colon = serverUnits.find(SLibUnit(':'));
                const Units host = serverUnits.substr(0, colon);
                Units instance;
                if (colon != Units::npos) {
                    instance = serverUnits.substr(colon);
                    if (instance.size() > 2)
                        instance = instance.substr(instance.size() - 2);
                }
                descriptions += uuid + equals + name + lineFeed;
                servers += uuid + equals + SLibString(std::basic_string<SLibUnit>(host).c_str()) + lineFeed;
                databases += uuid + equals + SLibString(std::basic_string<SLibUnit>(instance).c_str()) + lineFeed;
            }
            read = buildConfigDataFromXML(sections, lib("Description"), descriptions) &&
                   buildConfigDataFromXML(sections, lib("Server"), servers) &&
                   buildConfigDataFromXML(sections, lib("Database"), databases);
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
    keys.RemoveAll();
    SLibString name = section;
    name.trim();
    bool found = false;
    for (unsigned i = 0; i < m_sections.GetSize(); ++i) {
        const CSmartRefCountPtr<SectionData> data = m_sections[i];
        if (data->getSectionName() == name) {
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
    for (unsigned i = 0; i < m_sections.GetSize(); ++i)
        names.Add(m_sections[i]->getSectionName());
    return names.GetSize() > 0;
}

} // namespace CORVAK_NAMESPACE
