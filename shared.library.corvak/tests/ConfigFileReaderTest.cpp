// ConfigFileReaderTest.cpp — configuration files in text form (the rules for odd lines and
// repeated names), landscape XML files, and the XML cursor: parse errors that do not stick,
// and files that cannot make the parser read anything else.
#include "CorvakTestSupport.h"

#include <corvak/ConfigFileReader.h>
#include <corvak/NbDOM.h>

#include "TempSystemRoot.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// Each test writes its input files under a temporary C: drive and reads them back through the
// library by their Windows names.
class ConfigFileReaderTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    fs::path host(const std::string& name) const { return root.path() / "drives" / "c" / "cfg" / name; }
    // Writes the file first and then returns its Windows name, so a call can stand directly inside
    // initialize(). Content is a std::string and may hold NUL bytes if built with an explicit
    // length.
    SLibString write(const std::string& name, const std::string& content) {
        testsupport::writeFile(host(name), content);
        return lib(("C:\\cfg\\" + name).c_str());
    }
    // The marker "<default>" tells a missing key or section apart from a key whose value is empty.
    static std::string value(const ConfigFileReader& r, const char* section, const char* key) {
        return narrow(r.getValue(lib(section), lib(key), lib("<default>")));
    }
    static std::vector<std::string> keys(const ConfigFileReader& r, const char* section) {
        SIArray<SLibString> list;
        std::vector<std::string> out;
        if (!r.enumerateSection(lib(section), list))
            out.push_back("<none>");
        for (unsigned i = 0; i < list.GetSize(); ++i)
            out.push_back(narrow(list[i]));
        return out;
    }
};

} // namespace

TEST_F(ConfigFileReaderTest, TextFormRules) {
    // Lookup treats its two names differently: blanks around the section name are ignored ("  s "
    // finds "[  s  ]"), but the key must match exactly, so " a" misses "a". Within a section the
    // first value of a key wins, while among sections of one name the last wins as a whole and
    // nothing is merged. The first header may follow other text on its line; after that, a '['
    // inside a line is ordinary text.
    struct Case {
        const char* name;
        const char* content;
        const char* section;
        const char* key;
        const char* expected;
    } const cases[] = {
        {"key line before any header is ignored", "k=v\n[s]\na=1\n", "s", "k", "<default>"},
        {"first header anywhere", "junk [s]\na=1", "s", "a", "1"},
        {"line without = ends the section", "[s]\na=1\nbroken\nb=2\n", "s", "b", "<default>"},
        {"keys before the broken line stay", "[s]\na=1\nbroken\nb=2\n", "s", "a", "1"},
        {"first value of a key wins", "[s]\na = first\na=second\n", "s", "a", "first"},
        {"first wins with blanks before =", "[s]\na   =first\n a= second\n", "s", "a", "first"},
        {"blanks around names, keys, values", "[  s  ]\n   a  =  v w  \n", "  s ", "a", "v w"},
        {"a key with blanks does not match", "[s]\na=1\n", "s", " a", "<default>"},
        {"keys keep their case", "[s]\nKey=1\n", "s", "key", "<default>"},
        {"value keeps further =", "[s]\nurl = a=b=c\n", "s", "url", "a=b=c"},
        {"text after ] is the first body line", "[s] a=1\nb=2", "s", "a", "1"},
        {"[ inside a line opens no header", "[s]\nv=x[y]\n w=[z]\n", "s", "w", "[z]"},
        {"unfinished header is dropped", "[s]\na=1\n[t\nb=2\n", "s", "a", "1"},
        {"carriage returns are white space", "[s]\r\na=1\r\n\r\nb=2\r\n", "s", "b", "2"},
        {"empty lines are skipped", "[s]\n\n\na=1\n\n", "s", "a", "1"},
        {"last section of a name decides", "[d]\na=1\n[d]\nb=2\n", "d", "a", "<default>"},
        {"UTF-8 values", "[s]\nname = Zo\xc3\xab\n", "s", "name", "Zo\xc3\xab"},
        {"missing section", "[s]\na=1\n", "t", "a", "<default>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, since a failed initialize keeps earlier content and could
        // hide a failure behind the previous case's values.
        ConfigFileReader reader;
        ASSERT_TRUE(reader.initialize(write("case.ini", c.content)));
        const SLibString got = reader.getValue(lib(c.section), lib(c.key), lib("<default>"));
#if defined(CORVAK_WIDE_UNITS)
        // With wide units the two UTF-8 bytes C3 AB become one character, so the expected text is
        // decoded before comparing. In the other build the bytes are compared as they are.
        SLibString expected;
        ASSERT_TRUE(expected.fromUTF8(reinterpret_cast<const unsigned char*>(c.expected)));
        EXPECT_TRUE(got == expected) << show(got);
#else
        EXPECT_EQ(show(got), c.expected);
#endif
    }
}

TEST_F(ConfigFileReaderTest, SectionsAndKeysInOrder) {
    ConfigFileReader reader;
    // The first [d] holds zz and the last one bb, a and ccc. Enumeration shows the last alone,
    // ordered by key length and not by position in the file: a, bb, ccc.
    ASSERT_TRUE(reader.initialize(write("a.ini", "[d]\nzz=1\n[e]\n[d]\nbb=2\na=3\nccc=4\n")));
    EXPECT_EQ(keys(reader, "d"), (std::vector<std::string>{"a", "bb", "ccc"}));  // shorter keys first
    // [e] has a header but no keys and still counts as existing, unlike "f".
    EXPECT_EQ(keys(reader, "e"), std::vector<std::string>{});
    EXPECT_EQ(keys(reader, "f"), std::vector<std::string>{"<none>"});
    SIArray<SLibString> names;
    ASSERT_TRUE(reader.getSections(names));
    std::vector<std::string> list;
    for (unsigned i = 0; i < names.GetSize(); ++i)
        list.push_back(narrow(names[i]));
    // getSections lists headers in file order and keeps the repeated "d", although lookups by name
    // reach just the last of them.
    EXPECT_EQ(list, (std::vector<std::string>{"d", "e", "d"}));

    // Copies share the sections.
    const ConfigFileReader copy = reader;
    EXPECT_EQ(value(copy, "d", "ccc"), "4");
}

TEST_F(ConfigFileReaderTest, ReadingFailuresAndNewFiles) {
    ConfigFileReader reader;
    {
        // Using a reader before a successful initialize is reported as an assertion. The three
        // calls must give exactly one report each, and getValue still returns the caller's
        // default.
        AssertCapture capture;
        EXPECT_EQ(value(reader, "s", "a"), "<default>");
        SIArray<SLibString> list;
        EXPECT_FALSE(reader.enumerateSection(lib("s"), list));
        EXPECT_FALSE(reader.getSections(list));
        EXPECT_EQ(capture.reports().size(), 3u);
    }
    EXPECT_FALSE(reader.initialize(lib("C:\\cfg\\missing.ini")));
    // An empty file counts as a failure, not as a configuration without sections.
    EXPECT_FALSE(reader.initialize(write("empty.ini", "")));
    // The earlier failures leave the reader usable, so the same object can be initialized now.
    ASSERT_TRUE(reader.initialize(write("first.ini", "[s]\na=first\n")));
    EXPECT_EQ(value(reader, "s", "a"), "first");
    // A second file is read and replaces the first; one that cannot be read changes nothing.
    ASSERT_TRUE(reader.initialize(write("second.ini", "[s]\na=second\n"), ConfigFileReader::localeEncoding));
    EXPECT_EQ(value(reader, "s", "a"), "second");
    EXPECT_FALSE(reader.initialize(lib("C:\\cfg\\missing.ini")));
    EXPECT_FALSE(reader.initializeFromXML(write("bad.xml", "<Landscape><Services>")));
    // A file that is not UTF-8 (Latin-1 here) is refused rather than read as nothing.
    EXPECT_FALSE(reader.initialize(write("latin1.ini", "[s]\na=caf\xe9\n")));
    // Three failed calls lie in between: a missing file, broken XML and invalid UTF-8. The old
    // value shows that new content replaces the old after a successful read and not before.
    EXPECT_EQ(value(reader, "s", "a"), "second");
    // A NUL ends the text, in plain ASCII as in UTF-8 beyond it.
    for (const std::string tail : {"", "\xc3\xab"}) {
        SCOPED_TRACE(tail.empty() ? "ASCII" : "UTF-8");
        // The lengths 11 and 6 are needed because a literal converted without one would end at its
        // first NUL. The file reads b=2, the tail, NUL, then c=3; a and b come before the NUL and
        // c after it, so c must not be found.
        ASSERT_TRUE(reader.initialize(write("nul.ini", std::string("[s]\na=1\nb=2", 11) + tail + std::string("\0\nc=3\n", 6))));
        EXPECT_EQ(value(reader, "s", "a"), "1");
        EXPECT_EQ(value(reader, "s", "c"), "<default>");
    }
}

TEST_F(ConfigFileReaderTest, LandscapeFileGivesDescriptionServerAndDatabase) {
    ConfigFileReader reader;
    // Element names match in any case (landscape, SERVICES, service), attribute names exactly, so
    // NAME on u4 gives an empty description. Blanks around attribute values are trimmed, and a
    // repeated uuid keeps its first entry: u1 stays "First".
    ASSERT_TRUE(reader.initializeFromXML(write("landscape.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- services of one landscape -->\n"
        "<landscape>\n"
        "  <SERVICES>\n"
        "    <Service uuid=\" u1 \" name=\" First \" server=\" hostA:3200 \"/>\n"
        "    <Other uuid=\"u9\" name=\"not a service\" server=\"x:1\"/>\n"
        "    <service uuid=\"u2\" name=\"Second\" server=\"hostB\"/>\n"
        "    <Service uuid=\"u1\" name=\"Repeated\" server=\"y:11\"/>\n"
        "    <Service uuid=\"u3\" name=\"Short\" server=\"hostC:7\"/>\n"
        "    <Service uuid=\"u4\" NAME=\"attribute names are exact\" server=\"h\"/>\n"
        "  </SERVICES>\n"
        "</landscape>\n")));
    // Server is the part before the colon and Database the last two characters of the whole text:
    // "hostA:3200" gives hostA and 00, and "hostC:7" gives ":7" because the colon falls within
    // those two. Without a colon, as in "hostB", Database is empty.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } const cases[] = {
        {"Description", "u1", "First"}, {"Server", "u1", "hostA"}, {"Database", "u1", "00"},
        {"Description", "u2", "Second"}, {"Server", "u2", "hostB"}, {"Database", "u2", ""},
        {"Database", "u3", ":7"}, {"Server", "u9", "<default>"}, {"Description", "u4", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(value(reader, c.section, c.key), c.expected);
    }
    SIArray<SLibString> names;
    ASSERT_TRUE(reader.getSections(names));
    // Description, Server and Database, however many services the file lists.
    EXPECT_EQ(names.GetSize(), 3u);

    for (const char* broken : {"<Landscape><Services><Service uuid='a'/></Services>",  // not closed
                               "<Landscape><Other/></Landscape>",                       // no Services
                               "<Landscape/>", "not xml at all"}) {
        SCOPED_TRACE(broken);
        ConfigFileReader fresh;
        EXPECT_FALSE(fresh.initializeFromXML(write("broken.xml", broken)));
        // The failed load leaves the reader uninitialized, so the lookup below raises an assertion
        // that has to be captured.
        AssertCapture capture;
        EXPECT_EQ(value(fresh, "Server", "a"), "<default>");
    }
    ConfigFileReader none;
    EXPECT_FALSE(none.initializeFromXML(lib("C:\\cfg\\absent.xml")));
}

TEST_F(ConfigFileReaderTest, XmlFilesLoadNoDtdAndResolveNoEntities) {
    // A secret beside the file and a DTD whose default attribute would show that it was read.
    testsupport::writeFile(host("secret.txt"), "TOP-SECRET");
    // Supplies a default for the name attribute, which the service in external.xml leaves out. Had
    // the DTD been loaded, the description would be "from the dtd" instead of empty.
    testsupport::writeFile(host("landscape.dtd"), "<!ATTLIST Service name CDATA \"from the dtd\">\n");
    const std::string secretUri = "file://" + host("secret.txt").string();
    ConfigFileReader reader;
    ASSERT_TRUE(reader.initializeFromXML(write("external.xml",
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE Landscape SYSTEM \"" + ("file://" + host("landscape.dtd").string()) + "\">\n"
        "<Landscape><Services><Service uuid=\"u1\" server=\"h:01\"/></Services></Landscape>\n")));
    EXPECT_EQ(value(reader, "Description", "u1"), "");

    // Code using NbDOM directly pairs Init with Uninitialize. The inner block destroys the dom
    // object before Uninitialize is called.
    ASSERT_TRUE(NbDOM::Init());
    {
        NbDOM dom;
        const bool parsed = dom.parseFile(write("entity.xml",
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE Landscape [ <!ENTITY secret SYSTEM \"" + secretUri + "\"> ]>\n"
            "<Landscape>&secret;</Landscape>\n"), false);
        // Both outcomes are accepted: the parser may refuse the document, or parse it and leave
        // the entity unresolved. What must not happen is the text of the secret file appearing in
        // the data.
        if (parsed) {
            ASSERT_TRUE(dom.findElem(lib("landscape")));
            EXPECT_EQ(narrow(dom.getData()).find("TOP-SECRET"), std::string::npos);
        }
        // Internal entities expanding without bound are stopped.
        std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE L [ <!ENTITY a0 \"xxxxxxxxxx\">\n";
        // Each entity refers ten times to the one before it. a0 has 10 characters, a1 has 100, and
        // a9 would expand to 10 to the power of 10, about ten billion characters from a tiny file.
        for (int i = 1; i <= 9; ++i) {
            std::string refs;
            for (int k = 0; k < 10; ++k)
                refs += "&a" + std::to_string(i - 1) + ";";
            bomb += "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">\n";
        }
        bomb += "]>\n<L>&a9;</L>\n";
        // The parse must fail and leave an error text; a limit on expansion stops it long before
        // the full size.
        EXPECT_FALSE(dom.parseFile(write("bomb.xml", bomb), false));
        EXPECT_FALSE(dom.getLastErrorString().isEmpty());
    }
    EXPECT_TRUE(NbDOM::Uninitialize());
}

TEST_F(ConfigFileReaderTest, CursorWalksAndErrorsDoNotStick) {
    ASSERT_TRUE(NbDOM::Init());
    {
        NbDOM dom;
        EXPECT_FALSE(dom.parseFile(write("bad.xml", "<a><b></a>"), false));
        EXPECT_FALSE(dom.getLastErrorString().isEmpty());
        // Uses the same object as the failed parse, so success and an empty error string show that
        // the earlier error was cleared.
        ASSERT_TRUE(dom.parseFile(write("good.xml", "<a><b n='1'>one</b><c/><B n='2'>two</B></a>"), false));
        EXPECT_TRUE(dom.getLastErrorString().isEmpty());
        ASSERT_TRUE(dom.findElem(lib("A")));
        // Moves to the level below <a>, with the cursor before the first child, so the first
        // findElem can still return <b>.
        ASSERT_TRUE(dom.intoElem());
        std::vector<std::string> seen;
        // Each call searches on from the current element, ignoring case: it finds <b>, passes over
        // <c/>, finds <B>, then returns false and ends the loop.
        while (dom.findElem(lib("b")))
            seen.push_back(narrow(dom.getAttributeData(lib("n"))) + ":" + narrow(dom.getData()));
        EXPECT_EQ(seen, (std::vector<std::string>{"1:one", "2:two"}));
        // <c/> does exist on this level but lies before the cursor; a failed search does not start
        // again from the first child.
        EXPECT_FALSE(dom.findElem(lib("c")));  // the cursor stays at the end of the level
        EXPECT_TRUE(narrow(dom.getAttributeData(lib("N"))).empty());
        ASSERT_TRUE(dom.outOfElem());
        EXPECT_TRUE(narrow(dom.getData()).empty());  // <a>'s first child is an element
        // The document is too shallow for four descents, so one of them must return false, and &&
        // stops at the first that does. The fixed chain also keeps the test finite if intoElem
        // were to succeed without end.
        EXPECT_FALSE(dom.intoElem() && dom.intoElem() && dom.intoElem() && dom.intoElem());
        EXPECT_FALSE(dom.parseFile(lib("C:\\cfg\\absent.xml"), false));
    }
    EXPECT_TRUE(NbDOM::Uninitialize());
}
