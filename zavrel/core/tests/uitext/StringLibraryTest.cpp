// StringLibraryTest.cpp — loading UI text files and chaining libraries.
#include "UITextTestSupport.h"

#include <zavrel/core/uitext/StringLibrary.h>

#include <gtest/gtest.h>

namespace {

using uitexttest::uitextXml;

class StringLibraryTest : public ::testing::Test {
protected:
    // Writes the XML to the one fixed path, so a test can load many variants in turn. The log is
    // cleared after writing and before the library is built, so it starts with the messages of
    // this load. The language is what the file's langcode is compared with.
    std::shared_ptr<BasicStringLibrary> load(const std::string& xml, const std::wstring& language = L"fr") {
        uitexttest::writeWindowsFile(log_, kPath, xml);
        log_.clear();
        return std::make_shared<BasicStringLibrary>(kPath, language);
    }
    static std::wstring lookup(const IStringLibrary& library, const std::wstring& id) {
        std::wstring value = L"unchanged";
        return library.TryGetString(id, value) ? value : L"<none:" + value + L">";
    }

    // Its last part, the file name without the folder, is what GetLibraryName returns for an id
    // the file holds.
    const std::wstring kPath = L"C:\\ui\\product.lang_fr.uitext.xml";
    propstest::CapturedLog log_;
};

TEST_F(StringLibraryTest, LooksUpIdsWithoutRegardToCase) {
    // Title and TITLE are the same key once case is ignored. The last pair is UTF-8 for an id
    // starting with a capital A umlaut; looking it up with the small letter shows that case
    // folding goes beyond ASCII.
    const auto library = load(uitextXml("fr", {{"ErrorDialogTitle", "Erreur"}, {"Title", "a"}, {"TITLE", "b"},
                                               {"\xc3\x84rger", "\xc3\xa9t\xc3\xa9"}}));
    EXPECT_EQ(lookup(*library, L"errordialogtitle"), L"Erreur");
    EXPECT_EQ(lookup(*library, L"title"), L"b");  // the later of two equal keys
    EXPECT_EQ(lookup(*library, L"\u00e4RGER"), L"\u00e9t\u00e9");
    EXPECT_EQ(lookup(*library, L"Missing"), L"<none:>");
    EXPECT_TRUE(library->HasString(L"TITLE"));
    EXPECT_EQ(library->GetLibraryName(L"Title"), L"product.lang_fr.uitext.xml");
    EXPECT_EQ(library->GetLibraryName(L"Missing"), L"");
    EXPECT_TRUE(log_.has("Parsing file: C:\\ui\\product.lang_fr.uitext.xml"));
    // Counts the string elements read, not the distinct keys: Title and TITLE count as two,
    // although one replaces the other, and the duplicate logs no error.
    EXPECT_TRUE(log_.has("Number of strings parsed: 4"));
    EXPECT_FALSE(log_.has("Error:"));
}

struct FormatCase {
    const char* name;
    std::string xml;
    // True if the id "a" can be found after loading. An accepted file may still log an error.
    bool accepted;
    const char* errorLine;  // null: no Error line
};

// Shows which faults discard the file and which are only reported. A wrong or missing langcode, a
// string lacking id or value, a wrong root and broken XML lose all strings; a second context or an
// unknown element logs an error and the rest is kept.
TEST_F(StringLibraryTest, FileFormatRules) {
    // Every accepted case contains this context, so the id "a" is there to be found.
    const std::string context = "<context><string id=\"a\" value=\"1\"/></context>";
    // All cases load with the default language fr. In the first one the strings come before the
    // mismatching language element and are still dropped, so a mismatch rejects the whole file
    // wherever it stands.
    const FormatCase cases[] = {
        {"language after context is still compared",
         "<uitext>" + context + "<language langcode=\"de\"/></uitext>", false,
         "Locale mismatch: current [fr], locale in file: [C:\\ui\\product.lang_fr.uitext.xml] : [de]"},
        {"no language element", "<uitext>" + context + "</uitext>", true, nullptr},
        {"language compared exactly", "<uitext><language langcode=\"FR\"/>" + context + "</uitext>", false,
         "Locale mismatch"},
        {"two contexts are both read",
         "<uitext><language langcode=\"fr\"/>" + context + "<context><string id=\"b\" value=\"2\"/></context></uitext>",
         true, "getStringMap(): multiple context elements found."},
        {"two language elements are both compared",
         "<uitext><language langcode=\"fr\"/><language langcode=\"de\"/>" + context + "</uitext>", false,
         "getStringMap(): multiple language elements found."},
        {"language without langcode", "<uitext><language/>" + context + "</uitext>", false,
         "getStringMap(): language element missing langcode attribute."},
        {"string without id", "<uitext><context><string value=\"1\"/></context></uitext>", false,
         "getStringMap(): language element missing id attribute."},
        {"string without value", "<uitext><context><string id=\"a\"/></context></uitext>", false,
         "getStringMap(): language element missing value attribute."},
        {"text between children is passed over", "<uitext>loose text<language langcode=\"fr\"/>more" + context + "</uitext>",
         true, nullptr},
        {"other elements are reported and skipped", "<uitext><extra/>" + context + "<context><other/></context></uitext>",
         true, "getStringMap(): unrecognized element: extra"},
        {"wrong root", "<strings>" + context + "</strings>", false, "does not have a root named 'uitext'"},
        {"broken XML", "<uitext><context>", false, "Parse error in file"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto library = load(c.xml);
        EXPECT_EQ(library->HasString(L"a"), c.accepted);
        // With an expected text, one matching message is enough and others may appear beside it.
        // With null, no error may be logged at all.
        if (c.errorLine != nullptr) {
            EXPECT_TRUE(log_.has(c.errorLine)) << log_.text();
        } else {
            EXPECT_FALSE(log_.has("Error:")) << log_.text();
        }
        if (!c.accepted) {
            EXPECT_TRUE(log_.has("BasicStringLib: UI text not loaded."));
        }
    }
}

TEST_F(StringLibraryTest, TwoContextsKeepBothSetsOfStrings) {
    const auto library = load("<uitext><context><string id=\"a\" value=\"1\"/></context>"
                              "<context><string id=\"b\" value=\"2\"/></context></uitext>");
    EXPECT_EQ(lookup(*library, L"a"), L"1");
    EXPECT_EQ(lookup(*library, L"b"), L"2");
    // The single error is the report of the second context. The absent language element adds none.
    EXPECT_EQ(log_.count("Error:"), 1);
}

TEST_F(StringLibraryTest, MissingFileLeavesAnEmptyLibrary) {
    // Construction succeeds without the file: the error is logged once, and later queries answer
    // as for an empty library.
    const BasicStringLibrary library(L"C:\\ui\\nothing.lang_fr.uitext.xml", L"fr");
    EXPECT_EQ(log_.count("Error: UI Text file doesn't exists: C:\\ui\\nothing.lang_fr.uitext.xml"), 1);
    EXPECT_EQ(lookup(library, L"a"), L"<none:>");
    EXPECT_FALSE(library.HasString(L"a"));
    EXPECT_EQ(library.GetLibraryName(L"a"), L"");
    // Three queries have been made by now, one of each kind, and the message is there three times.
    EXPECT_EQ(log_.count("BasicStringLib: UI text not loaded."), 3);

    // An empty path is handled like a missing file here, whereas LoadStringMap below stops on it.
    // The line end in the pattern shows that nothing follows the colon and blank.
    const BasicStringLibrary unnamed(L"", L"fr");
    EXPECT_TRUE(log_.has("UI Text file doesn't exists: \r\n"));
}

TEST_F(StringLibraryTest, ChainsPreferTheLastLibraryAndSkipEmptySlots) {
    // The ids overlap on purpose: x is in a and b, y in b and c, onlyA in a alone.
    uitexttest::writeWindowsFile(log_, L"C:\\ui\\a.lang_en.uitext.xml", uitextXml("en", {{"x", "A"}, {"onlyA", "A"}}));
    uitexttest::writeWindowsFile(log_, L"C:\\ui\\b.lang_en.uitext.xml", uitextXml("en", {{"x", "B"}, {"y", "B"}}));
    uitexttest::writeWindowsFile(log_, L"C:\\ui\\c.lang_en.uitext.xml", uitextXml("en", {{"y", "C"}}));
    const auto a = std::make_shared<BasicStringLibrary>(L"C:\\ui\\a.lang_en.uitext.xml", L"en");
    const auto b = std::make_shared<BasicStringLibrary>(L"C:\\ui\\b.lang_en.uitext.xml", L"en");
    const auto c = std::make_shared<BasicStringLibrary>(L"C:\\ui\\c.lang_en.uitext.xml", L"en");
    // Later libraries win and the null slot is passed over. So y comes from c, x from b because c
    // lacks it, and onlyA is found only after c and b have both missed.
    const ChainedStringLibrary chain({a, nullptr, b, c});
    EXPECT_EQ(lookup(chain, L"y"), L"C");
    EXPECT_EQ(lookup(chain, L"X"), L"B");
    EXPECT_EQ(lookup(chain, L"onlya"), L"A");
    EXPECT_EQ(lookup(chain, L"none"), L"<none:>");
    // The name follows the same preference as the lookup, so it is the file that supplied the
    // text, not merely one that contains the id.
    EXPECT_EQ(chain.GetLibraryName(L"y"), L"c.lang_en.uitext.xml");
    EXPECT_EQ(chain.GetLibraryName(L"x"), L"b.lang_en.uitext.xml");
    EXPECT_EQ(chain.GetLibraryName(L"none"), L"");
}

TEST(StringLibraryDeathTest, CheckedLoaderRefusesBadArguments) {
    propstest::CapturedLog log;
    // A folder exists but cannot be read as a UI text file. Unlike a missing file, which only logs
    // an error, it ends the process in the last check below.
    std::filesystem::create_directories(log.root() / "drives/c/folder");
    // The pattern is a regular expression, so the parentheses of the assertion text are escaped to
    // match literally.
    EXPECT_DEATH((propstest::LogToStandardError(), StringLibraryUtility::LoadStringMap(L"", L"en")),
                 "Assert\\(!uiTextPath.empty\\(\\)\\) failed");
    EXPECT_DEATH((propstest::LogToStandardError(), StringLibraryUtility::LoadStringMap(L"C:\\x", L"")),
                 "Assert\\(!setupUILanguage.empty\\(\\)\\) failed");
    // The dot in the pattern stands for the backslash of the path, which spares a doubly escaped
    // one.
    EXPECT_DEATH((propstest::LogToStandardError(), BasicStringLibrary(L"C:\\folder", L"en")),
                 "Could not find ui text file: C:.folder");
}

}  // namespace
