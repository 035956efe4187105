// ConfigFileReader.h — a small configuration file read into named sections of key/value pairs:
// the text form of "[section]" headers and "key = value" lines, or a landscape XML file whose
// service entries become the sections "Description", "Server" and "Database".
//
// Text form, read as far as its rules allow (malformed text never fails):
//  - the first header is the first "[" anywhere; after it a "[" opens a header only right after
//    a line feed; text before the first header is ignored; a header without "]" ends the file;
//  - names, keys and values are trimmed; a body line without "=" ends its section (the lines
//    after it in that section are ignored); a key given twice keeps its first value;
//  - two sections may share a name: look-ups by that name answer from the last of them.
// Reading a new file replaces what the reader holds only when the new file was read; a failed
// read leaves the reader as it was. Once filled, a reader may be read by several threads.
#pragma once

#include <corvak/RefCount.h>
#include <corvak/SIArray.h>
#include <corvak/SIMap.h>
#include <corvak/SStringClasses.h>

#include <cstddef>

namespace CORVAK_NAMESPACE {

class CORVAK_API ConfigFileReader {
public:
    // 0: the C run time's current multibyte code page; any other value: UTF-8.
    enum FileEncoding { localeEncoding = 0, utf8Encoding = 1 };

    class CORVAK_API SectionData : public CRefCount {
    public:
        // The entries are parsed from body; the name is kept as given.
        SectionData(const SLibString& name, const SLibString& body);
        SectionData(const SectionData& other);
        SectionData& operator=(const SectionData& other);

        // The value of exactly that key (case counts).
        bool lookup(const SLibString& key, SLibString& value) const;
        // Clears keys, then appends every key in the map's order (shorter keys first).
        void getAllKeys(SIArray<SLibString>& keys) const;
        SLibString getSectionName() const { return m_name; }

    protected:
        ~SectionData() override;

    private:
        friend class ConfigFileReader;
        // The entries parsed from length units of body text.
        SectionData(const SLibString& name, const SLibUnit* body, std::size_t length);
        void parseBody(const SLibUnit* body, std::size_t length);

        SLibString m_name;
        SIMap<SLibString, SLibString> m_entries;
    };

    ConfigFileReader();
    ConfigFileReader(const ConfigFileReader& other);
    ConfigFileReader& operator=(const ConfigFileReader& other);
    ~ConfigFileReader();

    // Reads a text-form file (UTF-8). False, with a trace record, when it cannot be read; false
    // when it is empty.
    [[nodiscard]] bool initialize(const SLibString& path);
    [[nodiscard]] bool initialize(const SLibString& path, FileEncoding encoding);
    // Reads a landscape XML file: every Landscape/Services/Service element (names in any case)
    // gives its "uuid" an entry in "Description" (its "name"), "Server" (the host of its
    // "server", the part before ":") and "Database" (the last two characters after ":").
    // No DTD, external entity or schema is loaded. False on any parse error or missing element.
    [[nodiscard]] bool initializeFromXML(const SLibString& path);

    // The value of key in the last section named section (trimmed); the default when that
    // section lacks the key, there is no such section, or nothing was read (with a report).
    SLibString getValue(const SLibString& section, const SLibString& key, const SLibString& defaultValue) const;
    // keys := the keys of the last section of that name; true when there is such a section.
    bool enumerateSection(const SLibString& section, SIArray<SLibString>& keys) const;
    // names := every section's name in file order, duplicates included; true when not empty.
    bool getSections(SIArray<SLibString>& names) const;

private:
    using Sections = SIArray<CSmartRefCountPtr<SectionData>>;

    // Parses text-form content into sections; false when a section could not be allocated
    // (the sections read so far remain).
    static bool buildConfigData(const SLibString& content, Sections& sections);
    // Appends one section built from name and body; false (with a report) when it cannot be
    // allocated.
    static bool buildConfigDataFromXML(Sections& sections, const SLibString& name, const SLibString& body);
    static bool appendSection(Sections& sections, const SLibString& name, const SLibUnit* body, std::size_t length);

    Sections m_sections;
    bool m_initialised = false;
};

} // namespace CORVAK_NAMESPACE
