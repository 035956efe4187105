// XmlHelpersTest.cpp — loading XML files through the path mapping, root checks, parse errors,
// child and attribute lookups.
#include <zavrel/shared/XmlHelpers.h>

#include "MorvaneLogCapture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class XmlHelpersTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    // Built from root, so it must stay declared after it: members are constructed in order of
    // declaration and destroyed in reverse, which keeps root alive for as long as the log capture
    // exists.
    morvanetest::LogCapture log{root};

    void write(const char* relativeToC, const std::string& bytes) {
        testsupport::writeFile(root.path() / "drives" / "c" / relativeToC, bytes);
    }
    static void expectEmpty(const LoadedXmlDocument& loaded) {
        EXPECT_EQ(loaded.document, nullptr);
        EXPECT_EQ(loaded.file, nullptr);
        EXPECT_EQ(loaded.root, nullptr);
    }
};

}  // namespace

TEST_F(XmlHelpersTest, LoadsThroughThePathMappingWithoutRegardToLetterCase) {
    write("Seeds/product.seed.xml",
          "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- top -->\n<productSeed name=\"Caf\xC3\xA9 &amp; co\">"
          "<!-- inner --><du id=\"a\"/></productSeed>\n");
    // The stored name is Seeds/product.seed.xml, so on a file system that respects case the
    // capitals are found only because the path mapping ignores it.
    const auto loaded = LoadXmlDocument(L"c:\\SEEDS\\PRODUCT.SEED.XML", "productSeed", false);
    ASSERT_NE(loaded.root, nullptr);
    EXPECT_EQ(GetAttributeOrEmpty(loaded.root, "name"), L"Café & co");
    EXPECT_EQ(loaded.root->first_node()->type(), rapidxml::node_element) << "comments dropped by default";

    // The same file again, now through the prefixed path form and with the last argument true,
    // which keeps comment nodes: the first child is then the inner comment instead of du.
    const auto withComments = LoadXmlDocument(L"\\\\?\\C:\\Seeds\\product.seed.xml", "productSeed", true);
    ASSERT_NE(withComments.root, nullptr);
    EXPECT_EQ(withComments.root->first_node()->type(), rapidxml::node_comment);
    EXPECT_EQ(log.errorCount(), 0);
}

TEST_F(XmlHelpersTest, UnusableFilesLogOnceAndGiveAnEmptyRecord) {
    write("empty.xml", "");
    write("other.xml", "<duseed/>");
    write("case.xml", "<ProductSeed/>");
    fs::create_directories(root.path() / "drives/c/folder.xml");  // a folder where a file is expected
    fs::create_symlink(root.path() / "drives/c/folder.xml", root.path() / "drives/c/link.xml");
    struct Case { const char* name; std::wstring path; std::string message; };
    // A path that cannot be read as a file and a file with the wrong root give different messages.
    // Each message repeats the path as the caller wrote it, so FOLDER.XML stays in capitals
    // although the entry on disk is folder.xml.
    const Case cases[] = {
        {"missing file", L"C:\\missing.xml", "Error: Could not open file C:\\missing.xml"},
        {"folder in place of the file", L"C:\\folder.xml", "Error: Could not open file C:\\folder.xml"},
        {"link to a folder", L"C:\\link.xml", "Error: Could not open file C:\\link.xml"},
        {"folder found without regard to case", L"C:\\FOLDER.XML", "Error: Could not open file C:\\FOLDER.XML"},
        {"empty file", L"C:\\empty.xml", "Error: This file 'C:\\empty.xml' does not have a root named 'productSeed'"},
        {"other root", L"C:\\other.xml", "Error: This file 'C:\\other.xml' does not have a root named 'productSeed'"},
        {"root differs in case", L"C:\\case.xml", "Error: This file 'C:\\case.xml' does not have a root named 'productSeed'"},
    };
    int errorsBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEmpty(LoadXmlDocument(c.path, "productSeed", false));
        EXPECT_EQ(log.count(c.message), 1);
        // Counting the exact message would miss an extra report in other words; the total rising
        // by exactly one rules that out.
        EXPECT_EQ(log.errorCount(), errorsBefore + 1);
        errorsBefore = log.errorCount();
    }
}

TEST_F(XmlHelpersTest, ParseErrorsNameTheLineOfTheFault) {
    struct Case { const char* name; std::string bytes; int line; };
    // Lines count from 1, so the expected number is the line feeds before the fault plus one. The
    // unclosed document has one feed and gives 2; the translated text has two, one of them inside
    // the attribute value, and gives 3.
    const Case cases[] = {
        {"bad attribute on line 3", "<productSeed>\n<a>\n<b x=></b></a></productSeed>", 3},
        {"unclosed document", "<productSeed>\n<a>", 2},
        // Closing tags are checked: a mistyped seed must fail, not be read as another tree.
        {"mismatched closing tags", "<productSeed>\n<a><b></a></b>\n</productSeed>", 2},
        {"closing tag of another element", "<productSeed><du></dus></productSeed>", 1},
        // Entity translation in place leaves stale line feeds in the buffer; they do not count.
        {"translated text before the fault", "<productSeed a=\"&amp;\n\">\n<b></productSeed>", 3},
        // An attribute given twice would otherwise be read as its first copy, silently.
        {"attribute given twice", "<productSeed>\n<du id=\"a\"\n id=\"b\"/></productSeed>", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("bad.xml", c.bytes);
        const std::string lineMessage = "Error: Parse error in file C:\\bad.xml, line: " + std::to_string(c.line) + "\r\n";
        const int linesBefore = log.count(lineMessage);
        const int reportsBefore = log.count("Error: Error - ");
        expectEmpty(LoadXmlDocument(L"C:\\bad.xml", "productSeed", false));
        EXPECT_EQ(log.count(lineMessage), linesBefore + 1);
        EXPECT_EQ(log.count("Error: Error - "), reportsBefore + 1);
    }
}

TEST_F(XmlHelpersTest, SingleChildElementCountsElementsOnlyAndWarnsOnTwins) {
    write("s.xml", "<root>text<!-- c --><a n=\"1\"/>more<b/><a n=\"2\"/><only/></root>");
    const auto loaded = LoadXmlDocument(L"C:\\s.xml", "root", true);
    ASSERT_NE(loaded.root, nullptr);

    EXPECT_EQ(GetSingleChildElement(loaded.root, "only")->name(), std::string("only"));
    EXPECT_EQ(GetSingleChildElement(loaded.root, "none"), nullptr);
    EXPECT_EQ(GetSingleChildElement(loaded.root, "A"), nullptr) << "names compare with case";
    EXPECT_EQ(log.errorCount(), 0);

    // Twins are no failure: the first in document order, with n = 1, is returned and the warning
    // is logged beside it.
    EXPECT_EQ(GetAttributeOrEmpty(GetSingleChildElement(loaded.root, "a"), "n"), L"1");
    EXPECT_EQ(log.count("Error: GetSingleChildElement(): root element unexpectedly has >1 child element with name a.\r\n"), 1);

    EXPECT_EQ(GetSingleChildElement(loaded.root, "")->name(), std::string("a"));
    EXPECT_EQ(log.count("Error: GetSingleChildElement(): root element unexpectedly has >1 child element.\r\n"), 1);
    // One error for each of the two lookups that met more than one match; the lookups before them,
    // including those that found nothing, logged none.
    EXPECT_EQ(log.errorCount(), 2);
}

TEST_F(XmlHelpersTest, AttributesDistinguishAbsentFromEmpty) {
    write("a.xml", "<du id=\"\" Name=\"x\" lang=\"\xE6\x97\xA5\xE6\x9C\xAC\"/>");
    const auto loaded = LoadXmlDocument(L"C:\\a.xml", "du", false);
    ASSERT_NE(loaded.root, nullptr);

    // A null pointer means the attribute is absent, while a present one gives a pointer whatever
    // its value, so callers must test the result before reading through it.
    ASSERT_NE(GetAttribute(loaded.root, "id"), nullptr);
    EXPECT_EQ(*GetAttribute(loaded.root, "id"), L"");
    EXPECT_EQ(GetAttribute(loaded.root, "name"), nullptr) << "names compare with case";
    EXPECT_EQ(*GetAttribute(loaded.root, "lang"), L"日本");
    EXPECT_EQ(GetAttributeOrEmpty(loaded.root, "missing"), L"");
    EXPECT_EQ(GetRequiredAttribute(loaded.root, "Name", "ReadDU"), L"x");
    EXPECT_EQ(log.errorCount(), 0);

    // The third argument opens the message as the place that asked. A missing required attribute
    // is logged but stops nothing: the call still returns a string.
    EXPECT_EQ(GetRequiredAttribute(loaded.root, "version", "ReadDU"), L"");
    EXPECT_EQ(log.count("Error: ReadDU: du element missing 'version' attribute.\r\n"), 1);
    EXPECT_EQ(log.errorCount(), 1);
}
