// XmlHostileInputTest.cpp — files a careless packager or an attacker could hand the installer:
// nested deep enough to exhaust the stack, text the parser would pass over in silence, other
// encodings, and entries that are no plain file. Each is refused with the file and line named.
#include <zavrel/shared/XmlHelpers.h>

#include "MorvaneLogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cwchar>

namespace fs = std::filesystem;

namespace {

class XmlHostileInputTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    morvanetest::LogCapture log{root};

    void write(const char* relativeToC, const std::string& bytes) {
        testsupport::writeFile(root.path() / "drives" / "c" / relativeToC, bytes);
    }

    // Loads C:\bad.xml holding `bytes`; expects it refused with one report at `line` whose
    // parser message contains `reason`.
    void expectRefused(const std::string& bytes, int line, const std::string& reason) {
        write("bad.xml", bytes);
        const std::string lineMessage = "Error: Parse error in file C:\\bad.xml, line: " + std::to_string(line) + "\r\n";
        const int linesBefore = log.count(lineMessage);
        // The reason has to follow the prefix directly, so a test may give just the beginning of
        // the parser message, as "elements nested" does, but not a piece from its middle.
        const int reasonsBefore = log.count("Error: Error - " + reason);
        const auto loaded = LoadXmlDocument(L"C:\\bad.xml", "seed", false);
        EXPECT_EQ(loaded.root, nullptr);
        EXPECT_EQ(log.count(lineMessage), linesBefore + 1);
        EXPECT_EQ(log.count("Error: Error - " + reason), reasonsBefore + 1);
    }
};

// All bytes of a literal, NULs included.
template <std::size_t N>
std::string bytesOf(const char (&literal)[N]) {
    // N counts the NUL that closes the literal, and N - 1 drops just that one. The literal with a
    // NUL between two elements has N = 24 and gives 23 bytes; a std::string made from the pointer
    // alone would end after 11.
    return std::string(literal, N - 1);
}

std::string nested(int levels, const std::string& leaf = "") {
    std::string xml = "<seed>\n";
    for (int i = 0; i < levels; ++i) xml += "<a x=\"&gt;\">";
    xml += leaf;
    for (int i = 0; i < levels; ++i) xml += "</a>";
    return xml + "</seed>\n";
}

}  // namespace

TEST_F(XmlHostileInputTest, DeepNestingIsRefusedBeforeTheParseDescends) {
    // 40,000 levels exhaust the parser's stack; the file is refused at the first level too deep.
    expectRefused(nested(40000), 2, "elements nested more than 1024 levels deep");
    // Markup the parser skips does not count, and does not hide a level either.
    expectRefused("<seed>\n<!-- <a> -->\n<![CDATA[<a>]]><?pi <a>?>" + nested(1030), 4, "elements nested");

    const int errorsBefore = log.errorCount();
    // Root, 1000 levels and the leaf make a depth of 1002, just under the limit of 1024.
    write("deep.xml", nested(1000, "<leaf/>"));
    const auto loaded = LoadXmlDocument(L"C:\\deep.xml", "seed", false);
    ASSERT_NE(loaded.root, nullptr) << "real files nest far less; 1000 levels are still read";
    EXPECT_EQ(log.errorCount(), errorsBefore);
}

TEST_F(XmlHostileInputTest, TextThatWouldBePassedOverInSilenceIsAParseError) {
    struct Case { const char* name; std::string bytes; int line; const char* reason; };
    // The line is where the fault itself stands: three line feeds precede the element after the
    // root, hence 4. The cases with NUL bytes need bytesOf, since a plain literal would be cut at
    // the first NUL and the test would hand over a different file.
    const Case cases[] = {
        {"second root element", "<seed/>\n<seed id=\"other\"/>", 2, "content after the root element"},
        {"element after the root", "<seed>\n</seed>\n\n<feature/>", 4, "content after the root element"},
        {"reference to NUL in a value", "<seed>\n<f id=\"a&#0;b\"/></seed>", 2, "character reference to NUL"},
        {"hexadecimal reference to NUL", "<seed>\n<f id=\"&#x000;\"/></seed>", 2, "character reference to NUL"},
        {"reference to NUL in text", "<seed>\n\n<f>a&#00;</f></seed>", 3, "character reference to NUL"},
        {"NUL byte", bytesOf("<seed>\n<f/>\0<g/></seed>"), 2, "NUL byte in the file"},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<seed/>", 1,
         "the file declares an encoding other than UTF-8"},
        {"UTF-16 with its mark", bytesOf("\xFF\xFE<\0s\0e\0e\0d\0/\0>\0"), 1, "the file is encoded as UTF-16"},
        {"UTF-16 big-endian", bytesOf("\xFE\xFF\0<\0s\0e\0e\0d\0/\0>"), 1, "the file is encoded as UTF-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.bytes, c.line, c.reason);
    }
}

TEST_F(XmlHostileInputTest, IllFormedReferencesDeclarationsAndDocumentTypesAreParseErrors) {
    struct Case { const char* name; std::string bytes; int line; const char* reason; };
    // Three faults around the ampersand are told apart: a name closed by a semicolon but not
    // predefined is undefined, a # with wrong digits or no semicolon is malformed, and anything
    // else starts no reference. Definitions in a document type are reported at their own line: the
    // ENTITY case gives 2, not the 4 where the entity is used, and the ATTLIST case gives 3, not
    // 1. The second declaration is written ?XML, so capitals do not keep it from counting as a
    // declaration.
    const Case cases[] = {
        // The parser would keep these as they stand, or make a NUL or a character XML forbids.
        {"undefined entity in a value", "<seed>\n<f id=\"&bogus;\"/></seed>", 2, "reference to an undefined entity"},
        {"undefined entity in text", "<seed>\n\n<f>a &nbsp; b</f></seed>", 3, "reference to an undefined entity"},
        {"entity name in capitals", "<seed a=\"&AMP;\"/>", 1, "reference to an undefined entity"},
        {"empty character reference", "<seed>\n<f id=\"&#;\"/></seed>", 2, "malformed character reference"},
        {"empty hexadecimal reference", "<seed>\n<f>&#x;</f></seed>", 2, "malformed character reference"},
        {"capital X reference", "<seed a=\"&#X41;\"/>", 1, "malformed character reference"},
        {"reference without its semicolon", "<seed>\n<f id=\"&#65\"/></seed>", 2, "malformed character reference"},
        {"letters in a decimal reference", "<seed a=\"&#6a;\"/>", 1, "malformed character reference"},
        {"reference beyond Unicode", "<seed a=\"&#x110000;\"/>", 1, "character reference to a character XML does not allow"},
        {"reference to a surrogate", "<seed a=\"&#xD800;\"/>", 1, "character reference to a character XML does not allow"},
        {"reference to a control character", "<seed>\n<f>&#7;</f></seed>", 2, "character reference to a character XML does not allow"},
        {"lone ampersand in a value", "<seed>\n<f id=\"a & b\"/></seed>", 2, "'&' that starts no reference"},
        {"lone ampersand in text", "<seed>\nAT&T</seed>", 2, "'&' that starts no reference"},
        {"empty entity", "<seed a=\"&;\"/>", 1, "'&' that starts no reference"},
        // The declaration: the parser skips whatever stands between "<?xml" and "?>".
        {"declaration without a version", "<?xml encoding=\"utf-8\"?>\n<seed/>", 1, "malformed XML declaration"},
        {"empty declaration", "<?xml?><seed/>", 1, "malformed XML declaration"},
        {"version 2.0", "<?xml version=\"2.0\"?><seed/>", 1, "malformed XML declaration"},
        {"unquoted version", "<?xml version=1.0?><seed/>", 1, "malformed XML declaration"},
        {"unknown pseudo-attribute", "<?xml version=\"1.0\" foo=\"bar\"?><seed/>", 1, "malformed XML declaration"},
        {"encoding after standalone", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"utf-8\"?><seed/>", 1,
         "malformed XML declaration"},
        {"standalone maybe", "<?xml version=\"1.0\" standalone=\"maybe\"?><seed/>", 1, "malformed XML declaration"},
        {"no blank between pseudo-attributes", "<?xml version=\"1.0\"encoding=\"utf-8\"?><seed/>", 1,
         "malformed XML declaration"},
        {"encoding without a name", "<?xml version=\"1.0\" encoding=\"\"?><seed/>", 1, "malformed XML declaration"},
        {"unclosed declaration", "<?xml version=\"1.0\"\n<seed/>", 1, "malformed XML declaration"},
        {"declaration after a blank line", "\n<?xml version=\"1.0\"?><seed/>", 2, "XML declaration not at the start of the file"},
        {"second declaration", "<?xml version=\"1.0\"?>\n<seed>\n<?XML version=\"1.0\"?></seed>", 3,
         "XML declaration not at the start of the file"},
        // Document types: the parser skips them whole, definitions included.
        {"entity definition", "<!DOCTYPE seed [\n<!ENTITY e \"x\">\n]>\n<seed a=\"&e;\"/>", 2,
         "a document type that defines entities or attribute defaults is not read"},
        {"parameter entity", "<!DOCTYPE seed [<!ENTITY % p \"x\">]><seed/>", 1,
         "a document type that defines entities or attribute defaults is not read"},
        {"attribute default", "<!DOCTYPE seed [\n\n<!ATTLIST seed id CDATA \"x\">]><seed/>", 3,
         "a document type that defines entities or attribute defaults is not read"},
        {"document type after the root", "<seed>\n<!DOCTYPE seed></seed>", 2, "document type declaration after the root element"},
        {"two document types", "<!DOCTYPE seed>\n<!DOCTYPE seed><seed/>", 2, "second document type declaration"},
        {"unknown markup declaration", "<seed>\n<!ELEMENT seed ANY></seed>", 2, "unknown markup declaration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.bytes, c.line, c.reason);
    }
}

TEST_F(XmlHostileInputTest, WellFormedFilesAreStillRead) {
    // These stand on the accepted side of the limits tested above: version 1.1 passes where 2.0
    // fails, &#x10FFFF; where &#x110000; fails, and &#9; where &#7; fails. A byte order mark does
    // not move the declaration off the start of the file, US-ASCII passes because such text is
    // also valid UTF-8, a document type may hold an ELEMENT declaration or name an outside file,
    // and xml-stylesheet is an ordinary instruction despite its first letters.
    const std::string files[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- c --><seed a=\"&#10;&#x30;\"/>\n<!-- after -->\n",
        "\xEF\xBB\xBF<?xml version='1.0' encoding='US-ASCII'?><!DOCTYPE seed [<!ELEMENT seed ANY>]><seed/>",
        "<seed><![CDATA[ </seed> <x> ]]></seed>",
        // Every predefined entity and character reference, in values and text; references the
        // parser never sees (comments, CDATA, instructions) are not checked.
        "<?xml version=\"1.1\" standalone='no' ?>\n<seed a=\"&lt;&gt;&amp;&quot;&apos;&#x10FFFF;&#9;\">&#xE9;&#233;"
        "<!-- & &bogus; --><![CDATA[&#;]]><?pi &x;?></seed>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><?xml-stylesheet href=\"a\"?><!DOCTYPE seed SYSTEM \"x.dtd\"><seed/>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"\r\n?><seed/>",
    };
    for (const auto& bytes : files) {
        SCOPED_TRACE(bytes);
        write("good.xml", bytes);
        EXPECT_NE(LoadXmlDocument(L"C:\\good.xml", "seed", false).root, nullptr);
    }
    EXPECT_EQ(log.errorCount(), 0);
}

TEST_F(XmlHostileInputTest, EntriesThatAreNoPlainFileAreUnreadableNotWaitedOn) {
    const fs::path c = root.path() / "drives/c";
    // mkfifo and create_symlink make no parent folders, so drives/c must exist first.
    fs::create_directories(c);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here: a
    // loader that merely opened the path would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((c / "fifo.xml").c_str(), 0600), 0);
    // /dev/zero opens at once but never ends, so reading up to the end of the file would not
    // return. Going through a link also checks that the kind of the target decides.
    fs::create_symlink("/dev/zero", c / "zero.xml");
    for (const wchar_t* path : {L"C:\\fifo.xml", L"C:\\zero.xml"}) {
        SCOPED_TRACE(testing::Message() << path);
        EXPECT_EQ(LoadXmlDocument(path, "seed", false).root, nullptr);
        // The range constructor narrows one wchar_t at a time, which is right only because these
        // paths are plain ASCII.
        EXPECT_EQ(log.count("Error: Could not open file " + std::string(path, path + wcslen(path))), 1);
    }
}
