// StringLibraryFactoryTest.cpp — UI text file names, the English fall-back and the installer
// language chosen from the system's UI language.
#include "UITextTestSupport.h"

#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringLibraryFactory.h>

#include <zavrel/shared/ILogger.h>

#include <platform/Locale.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using uitexttest::uitextXml;
using uitexttest::writeWindowsFile;

using uitexttest::SystemLanguage;

// Keeps messages in the order they arrive, each with its severity, so a test can check a message
// by position as well as count the warnings.
class RecordingLogger : public ILogger {
public:
    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }
    int count(Severity severity) const {
        int n = 0;
        for (const auto& line : lines) n += line.first == severity ? 1 : 0;
        return n;
    }
    std::vector<std::pair<Severity, std::wstring>> lines;
};

// Chinese is the one language here whose country counts: TW, HK and MO give zh_TW, CN and SG give
// zh_CN. Otherwise the country is dropped, so fr_FR gives fr, and a locale without a country, such
// as de, works too.
TEST(InstallerLanguageTest, MapsTheSystemLanguage) {
    struct Case { const char* locale; const wchar_t* expected; };
    const Case cases[] = {
        {"zh_TW", L"zh_TW"}, {"zh_HK", L"zh_TW"}, {"zh_MO.UTF-8", L"zh_TW"},
        {"zh_CN", L"zh_CN"}, {"zh_SG", L"zh_CN"}, {"fr_FR", L"fr"},
        {"ja_JP", L"ja"},    {"de", L"de"},
        // The country alone never picks Chinese.
        {"en_SG", L"en"},    {"en_HK", L"en"},    {"ms_SG", L"ms"},
    };
    // Holds every code the cases expect. A language left out of this list would come back as en,
    // and its case would then fail for a reason unrelated to the mapping.
    const std::wstring available = L"de;en;fr;ja;zh_CN;zh_TW;ms";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Must exist before CalculateInstallerLanguage is called and lives to the end of the pass,
        // so each case runs under its own system language.
        SystemLanguage language(c.locale);
        auto logger = std::make_shared<RecordingLogger>();
        const std::wstring got = CalculateInstallerLanguage(available, logger);
        EXPECT_EQ(got, c.expected);
        // A mapped language that is on offer gives no warning; falling back to English gives two,
        // so this also shows that the en results were not reached by falling back.
        EXPECT_EQ(logger->count(Severity::Warning), 0);
        // ASSERT rather than EXPECT, because the lines below index up to element 3 and would read
        // past the end of a shorter vector.
        ASSERT_GE(logger->lines.size(), 4u);
        EXPECT_EQ(logger->lines[0].second, L"Mapping system locale to installer lang code...");
        EXPECT_EQ(logger->lines[3].second, L"Calculated installer lang code string as: " + got);
    }
}

// fr is worked out correctly from the locale but is missing from the list, so the result is reset
// to en and the log records both the finding and the reset.
TEST(InstallerLanguageTest, FallsBackToEnglishWhenTheLanguageIsNotOffered) {
    SystemLanguage language("fr_FR.UTF-8");
    auto logger = std::make_shared<RecordingLogger>();
    EXPECT_EQ(CalculateInstallerLanguage(L"de;en;ja", logger), L"en");
    EXPECT_EQ(logger->count(Severity::Warning), 2);
    EXPECT_EQ(logger->lines.back().second, L"Resetting calculated installer lang code string to en.");
    // The locale is split at the underscore and the encoding is cut off: fr_FR.UTF-8 gives fr and
    // FR.
    EXPECT_EQ(logger->lines[1].second, L"  Language: fr");
    EXPECT_EQ(logger->lines[2].second, L"  Country: FR");

    // The system language is still French. Entries match regardless of blanks and case, and the
    // result is the calculated fr, not the list's spelling " FR ". With an empty list the answer
    // is en, although en is not offered either.
    EXPECT_EQ(CalculateInstallerLanguage(L"de; FR ;en", std::make_shared<RecordingLogger>()), L"fr");
    EXPECT_EQ(CalculateInstallerLanguage(L"", std::make_shared<RecordingLogger>()), L"en");
}

class StringLibraryFactoryTest : public ::testing::Test {
protected:
    // The marker for a missing id keeps it apart from an id whose text is empty.
    static std::wstring lookup(const IStringLibrary& library, const std::wstring& id) {
        std::wstring value;
        return library.TryGetString(id, value) ? value : L"<none>";
    }
    // Captures the log and also owns the root folder under which the test's Windows paths are laid
    // out. Each test gets its own, as GoogleTest builds a new fixture object per test.
    propstest::CapturedLog log_;
};

TEST_F(StringLibraryFactoryTest, ListsTheLanguagesOfProperlyNamedFilesOnly) {
    // The first three names are well formed; two of them carry en, which is listed once. The
    // others each break one rule: wrong ending, no name before .lang_, an empty code, no .xml, or
    // a blank inside the code.
    for (const char* name : {"zavrel.lang_en.uitext.xml", "zavrel.lang_pt_BR.uitext.xml", "product.lang_en.uitext.xml",
                             "readme.txt", "zavrel.lang_de.uitext.xml.bak", "lang_fr.uitext.xml", "x.lang_.uitext.xml",
                             "x.lang_it.uitext", "x.lang_a b.uitext.xml"}) {
        // The content is the same bare root for every file, so only the name can decide whether a
        // language is listed.
        testsupport::writeFile(log_.root() / "drives/c/engine/uitext" / name, "<uitext/>");
    }
    EXPECT_EQ(ListUITextLanguages(L"C:\\engine\\uitext\\"), L"en;pt_BR");
    // A folder that does not exist gives an empty list, not a failure.
    EXPECT_EQ(ListUITextLanguages(L"C:\\nowhere\\"), L"");
}

// The function is given the engine folder and finds the files in its uitext subfolder, then picks
// from their languages as CalculateInstallerLanguage does.
TEST_F(StringLibraryFactoryTest, InstallerLanguageComesFromTheEngineFolder) {
    for (const char* name : {"zavrel.lang_de.uitext.xml", "zavrel.lang_en.uitext.xml", "zavrel.lang_ja.uitext.xml"}) {
        testsupport::writeFile(log_.root() / "drives/c/engine/uitext" / name, "<uitext/>");
    }
    {
        // The inner block ends this SystemLanguage before the French one below is created, so the
        // two do not overlap.
        SystemLanguage language("ja_JP");
        EXPECT_EQ(GetInstallerLanguage(L"C:\\engine\\"), L"ja");
    }
    SystemLanguage language("fr_FR");
    log_.clear();
    EXPECT_EQ(GetInstallerLanguage(L"C:\\engine\\"), L"en");
    EXPECT_TRUE(log_.has("Calculated installer lang code string is not in available setup langs list: de;en;ja"));
}

TEST_F(StringLibraryFactoryTest, MissingLanguageFallsBackToEnglish) {
    // Both files define the same id with different text, so the value that comes back tells which
    // file was loaded.
    writeWindowsFile(log_, L"C:\\ui\\product.lang_en.uitext.xml", uitextXml("en", {{"Name", "Product"}}));
    writeWindowsFile(log_, L"C:\\ui\\product.lang_fr.uitext.xml", uitextXml("fr", {{"Name", "Produit"}}));
    log_.clear();
    EXPECT_EQ(lookup(*StringLibraryFactoryUtil::CreateProductStringLibrary(L"fr", L"C:\\ui\\"), L"name"), L"Produit");
    EXPECT_TRUE(log_.has("Found product uitext in: C:\\ui\\product.lang_fr.uitext.xml"));

    // Without this the messages of the French call would still be in the log, and the checks below
    // could match them.
    log_.clear();
    EXPECT_EQ(lookup(*StringLibraryFactoryUtil::CreateProductStringLibrary(L"de", L"C:\\ui\\"), L"name"), L"Product");
    EXPECT_TRUE(log_.has("Error: Product uitext not found in: C:\\ui\\product.lang_de.uitext.xml"));
    EXPECT_TRUE(log_.has("Error: Could not load product uitext file for the following locale: de. Defaulting to English."));

    log_.clear();
    // Here neither the German nor the English file exists. The call still returns a library
    // object, which the last check can dereference, but it holds no strings.
    const auto framework = StringLibraryFactoryUtil::CreateFrameworkStringLibrary(L"de", L"C:\\fw\\");
    EXPECT_TRUE(log_.has("Error: Framework uitext not found in: C:\\fw\\setup.ui.framework.lang_de.uitext.xml"));
    EXPECT_TRUE(log_.has("Could not load framework uitext file for the following locale: de. Defaulting to English."));
    EXPECT_TRUE(log_.has("UI Text file doesn't exists: C:\\fw\\setup.ui.framework.lang_en.uitext.xml"));
    EXPECT_FALSE(framework->HasString(L"Name"));
}

// Three naming schemes: pages use the page name plus .lang_fr in the given folder, the engine uses
// zavrel.lang_fr under uitext, and the basic library uses fr.uitext.xml under actions\strings with
// no .lang_ part.
TEST_F(StringLibraryFactoryTest, PageEngineAndActionFileNames) {
    writeWindowsFile(log_, L"C:\\pages\\Welcome.lang_fr.uitext.xml", uitextXml("fr", {{"Hello", "Bonjour"}}));
    writeWindowsFile(log_, L"C:\\engine\\uitext\\zavrel.lang_fr.uitext.xml", uitextXml("fr", {{"Engine", "Moteur"}}));
    writeWindowsFile(log_, L"C:\\du\\actions\\strings\\fr.uitext.xml", uitextXml("fr", {{"Act", "Action"}}));
    log_.clear();
    EXPECT_EQ(lookup(*StringLibraryFactoryUtil::CreateDialogStringLibrary(L"fr", L"C:\\pages\\", L"Welcome"), L"hello"),
              L"Bonjour");
    EXPECT_TRUE(log_.has("Found dialog uitext in: C:\\pages\\Welcome.lang_fr.uitext.xml"));
    EXPECT_EQ(lookup(*StringLibraryFactoryUtil::CreateStringLibrary(L"fr", L"C:\\engine\\"), L"engine"), L"Moteur");
    EXPECT_EQ(lookup(*StringLibraryFactoryUtil::CreateBasicStringLibrary(L"fr", L"C:\\du\\"), L"act"), L"Action");

    log_.clear();  // the engine library has no English fall-back
    EXPECT_FALSE(StringLibraryFactoryUtil::CreateStringLibrary(L"de", L"C:\\engine\\")->HasString(L"engine"));
    EXPECT_TRUE(log_.has("UI Text file doesn't exists: C:\\engine\\uitext\\zavrel.lang_de.uitext.xml"));
}

// EXPECT_DEATH runs the statement in a child process and matches its standard error against the
// pattern. LogToStandardError therefore comes first in the comma expression, so that the text of
// the failed check arrives there.
TEST(StringLibraryFactoryDeathTest, FoldersMustBeGiven) {
    EXPECT_DEATH((propstest::LogToStandardError(), StringLibraryFactoryUtil::CreateProductStringLibrary(L"en", L"")),
                 "productUITextDir.empty");
    EXPECT_DEATH((propstest::LogToStandardError(), StringLibraryFactoryUtil::CreateFrameworkStringLibrary(L"en", L"")),
                 "frameworkUITextDir.empty");
    // The page name is filled in, so the empty folder is the argument that stops the call.
    EXPECT_DEATH((propstest::LogToStandardError(), StringLibraryFactoryUtil::CreateDialogStringLibrary(L"en", L"", L"P")),
                 "dialogUITextDir.empty");
}

}  // namespace
