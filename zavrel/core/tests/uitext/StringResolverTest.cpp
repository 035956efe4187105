// StringResolverTest.cpp — markers, recursion limits, the translation trace and the three
// resolvers.
#include "UITextTestSupport.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringResolver.h>

#include <platform/Locale.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using uitexttest::Strings;
using uitexttest::uitextXml;
using uitexttest::writeWindowsFile;

// Sets up a text library and a property bank whose values refer to each other, so one fixture
// covers plain text ids, nested ones, property markers and the trace.
class FormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // t1 to t6 each name the next id, which makes a chain longer than the nesting limit. The
        // last entry is the id Scoped with a scope name put directly in front of it.
        writeWindowsFile(log_, L"C:\\ui\\product.lang_en.uitext.xml",
                         uitextXml("en", {{"Title", "Setup"}, {"Hello", "Hello [UserName]"}, {"Yes", "Oui"},
                                          {"t1", "#t2#"}, {"t2", "#t3#"}, {"t3", "#t4#"}, {"t4", "#t5#"},
                                          {"t5", "#t6#"}, {"t6", "six #t7#"}, {"t7", "seven"},
                                          {"Scoped", "plain"}, {"alpha-4.0-coreScoped", "overridden"}}));
        library_ = std::make_shared<BasicStringLibrary>(L"C:\\ui\\product.lang_en.uitext.xml", L"en");
        bank_->setValue(L"UserName", L"Ann");
        // Answer holds a text id and A holds another property marker, so that what a property
        // value brings in can itself need translating.
        bank_->setValue(L"Answer", L"#Yes#");
        bank_->setValue(L"A", L"[B]");
        bank_->setValue(L"B", L"x");
        bank_->setValue(L"Plain", L"x");
        // Drops what loading the library logged, so a test counts only the errors of its own
        // calls.
        log_.clear();
    }
    // The switch is set through a static call and is not part of the fixture, so a test that turns
    // it on would otherwise leave the trace running for the next one.
    void TearDown() override { StringLibraryUtility::SetLogUIStrings(false); }

    // Without attributes there is nothing to say which properties are hidden, and the trace then
    // masks every property value.
    std::wstring withProperties(const std::wstring& text,
                                const std::shared_ptr<IPropertyAttributeProvider>& attributes = nullptr) {
        return StringLibraryUtility::FormatStringWithProperties(text, library_, bank_, resolver_, attributes);
    }

    propstest::CapturedLog log_;
    propstest::ModelFixture model_;
    // Built from model_, so model_ must stay declared above it: members are initialised in order
    // of declaration.
    std::shared_ptr<PropertyResolver> resolver_ = std::make_shared<PropertyResolver>(model_.index, model_.product);
    std::shared_ptr<BasicPropertyBank> bank_ = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<IStringLibrary> library_;
};

TEST_F(FormatTest, TextIdMarkers) {
    struct Case { const wchar_t* text; const wchar_t* expected; int errors; };
    // A doubled # gives a single one, an unknown id stays with its markers and logs an error, and
    // dots, hyphens and digits may be part of an id. For #t1# the ids t1 to t6 are replaced in
    // turn; the text of t6 is then kept as it is, with #t7# still in it.
    const Case cases[] = {
        {L"#Title#", L"Setup", 0},
        {L"#TITLE# v#title#", L"Setup vSetup", 0},
        {L"Setup ##1", L"Setup #1", 0},
        {L"#Unknown#", L"#Unknown#", 1},
        {L"a#b,e#f", L"a#b,e#f", 0},          // the comma ends the first marker; the second never closes
        {L"#alpha-4.0-coreScoped#", L"overridden", 0},
        {L"#Hello#", L"Hello [UserName]", 0},  // no property pass here
        {L"no markers", L"no markers", 0},
        {L"", L"", 0},
        {L"#t1#", L"six #t7#", 1},             // the sixth lookup is past the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.text));
        log_.clear();
        EXPECT_EQ(StringLibraryUtility::FormatString(c.text, library_), c.expected);
        EXPECT_EQ(log_.count("Error:"), c.errors);
    }
    // Relies on #t1# being the last case, because the log is cleared at the start of each pass. A
    // case added after it would remove the message checked here.
    EXPECT_TRUE(log_.has("DoBasicFormatString exceeded recursive depth with string: six #t7#"));
    log_.clear();
    StringLibraryUtility::FormatString(L"#Unknown#", library_);
    EXPECT_TRUE(log_.has("Error: Identifier not found in lookup: #Unknown#"));
}

// The passes are text ids, then properties, then text ids again. #Hello# becomes "Hello
// [UserName]" and then "Hello Ann"; [Answer] becomes #Yes# and then Oui.
TEST_F(FormatTest, PropertyMarkersAndThreePasses) {
    struct Case { const wchar_t* text; const wchar_t* expected; int depthErrors; };
    // A property name ends at the first character that cannot belong to it, and the text so far is
    // then left as it stands. [A] gives [B] and then x, which is as deep as properties go, hence
    // its one depth error.
    const Case cases[] = {
        {L"#Hello#", L"Hello Ann", 0},
        {L"[]", L"[", 0},
        {L"[a[b]", L"[a[b]", 0},             // the second '[' ends the first marker and opens none
        {L"[a [b]", L"[a x", 0},             // a blank ends the first marker; the second is a marker
        {L"[$debug]", L"[$debug]", 0},       // '$' is no name character
        {L"[Answer]", L"Oui", 0},            // a value's text id is translated by the third pass
        {L"[A]", L"x", 1},                   // property values nest one level only
        {L"[Plain]", L"x", 0},
        {L"[Nobody]", L"[Nobody]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.text));
        log_.clear();
        EXPECT_EQ(withProperties(c.text), c.expected);
        // Counts the depth message alone, so other errors a case may log do not matter here.
        EXPECT_EQ(log_.count("DoBasicFormatString exceeded recursive depth"), c.depthErrors);
    }
}

TEST_F(FormatTest, NullLibraryLeavesTheText) {
    EXPECT_EQ(StringLibraryUtility::FormatString(L"#Title#", nullptr), L"#Title#");
    // The property pass is skipped as well: A has a value in the bank, yet [A] comes back
    // untouched. Each of the two calls logs the error once.
    EXPECT_EQ(StringLibraryUtility::FormatStringWithProperties(L"[A]", nullptr, bank_, resolver_), L"[A]");
    EXPECT_EQ(log_.count("Error: Cannot format string using NULL string library."), 2);
}

TEST_F(FormatTest, TraceShowsEachStepWhenSwitchedOn) {
    StringLibraryUtility::FormatString(L"#Title#", library_);
    EXPECT_FALSE(log_.has("UIText:"));

    StringLibraryUtility::SetLogUIStrings(true);
    // Starting at t4 the chain needs four lookups, t4 to t7, and stays within the limit, unlike
    // the one from t1.
    EXPECT_EQ(StringLibraryUtility::FormatString(L"#t4# and #Title#", library_), L"six seven and Setup");
    const std::string trace = log_.text();
    EXPECT_TRUE(log_.has("UIText: Translating the string '#t4# and #Title#'"));
    EXPECT_TRUE(log_.has("UIText: ---- id (Title) resolves to 'Setup' in library product.lang_en.uitext.xml"));
    // The dashes show the nesting: four for an id in the text itself, eight for t5, which was
    // found inside the text of t4.
    EXPECT_TRUE(log_.has("UIText: -------- id (t5) resolves to '#t6#' in library product.lang_en.uitext.xml"));
    EXPECT_TRUE(log_.has("UIText: Final translated string: 'six seven and Setup'"));
    // Later steps (and their subtrees) are written before earlier ones.
    EXPECT_LT(trace.find("id (Title)"), trace.find("id (t4)"));
    EXPECT_LT(trace.find("id (t4)"), trace.find("id (t5)"));
}

TEST_F(FormatTest, SecretValuesNeverReachTheTrace) {
    StringLibraryUtility::SetLogUIStrings(true);
    // Lets the formatter ask whether a property is declared hidden. It masks only what is logged;
    // the returned text keeps the real values.
    const auto attributes = CreatePropertyAttributeProvider(model_.product, model_.index, resolver_);
    // The bank holds the full names, with the part before the $, while the text below uses the
    // short ones, which the resolver has to match up.
    bank_->setValue(L"_$Secret", L"s3cr3t-value");                 // declared hidden by the product
    bank_->setValue(L"DbPassword", L"pw-value");                    // named as a password
    bank_->setValue(L"beta-4.0-core$Beta", L"visible-value");       // declared, not hidden
    bank_->setValue(L"Nested", L"[DbPassword]");
    log_.clear();

    EXPECT_EQ(withProperties(L"[Secret] [DbPassword] [Beta]", attributes), L"s3cr3t-value pw-value visible-value");
    EXPECT_FALSE(log_.has("s3cr3t-value"));
    EXPECT_FALSE(log_.has("pw-value"));
    EXPECT_TRUE(log_.has("visible-value"));
    EXPECT_TRUE(log_.has("UIText: Final translated string: '******** ******** visible-value'"));

    log_.clear();  // the depth error would show the nested value
    EXPECT_EQ(withProperties(L"[Nested]", attributes), L"pw-value");
    // [Nested] leads to [DbPassword] and then to pw-value, one level too many, so the error is
    // logged. Its text is masked because a hidden value went into it.
    EXPECT_TRUE(log_.has("DoBasicFormatString exceeded recursive depth with string: ********"));
    EXPECT_FALSE(log_.has("pw-value"));

    log_.clear();  // without declarations to consult no property value is shown
    // Beta was shown above, when the provider could be asked about it. Without the provider it is
    // treated as hidden.
    EXPECT_EQ(withProperties(L"[Beta]"), L"visible-value");
    EXPECT_FALSE(log_.has("visible-value"));
}

TEST_F(FormatTest, ScopedTextIdsOverridePlainOnes) {
    const auto resolver = std::make_shared<BasicStringResolver>(library_);
    // The lookup tries the scope name joined to the id, then the plain id, and finally returns the
    // id itself. With alpha-4.0-core the joined id exists; with beta-4.0-core it does not, so the
    // plain text is used.
    EXPECT_EQ(StringLibraryUtility::LookupScopedString(resolver, L"alpha-4.0-core", L"Scoped"), L"overridden");
    EXPECT_EQ(StringLibraryUtility::LookupScopedString(resolver, L"beta-4.0-core", L"Scoped"), L"plain");
    EXPECT_EQ(StringLibraryUtility::LookupScopedString(resolver, L"beta-4.0-core", L"Nothing"), L"Nothing");
    // Without a resolver the id is returned as it is, even though the library holds a text for
    // Title.
    EXPECT_EQ(StringLibraryUtility::LookupScopedString(nullptr, L"x", L"Title"), L"Title");
    EXPECT_EQ(resolver->Translate(L"#Hello#"), L"Hello [UserName]");
    EXPECT_TRUE(resolver->HasString(L"title"));
}

// ---- The engine's and the page runtime's resolvers ---------------------------------------

using uitexttest::SystemLanguage;

// The resolvers take their language from the property with this full name, so the tests switch
// language by writing to it.
const std::wstring kLanguageId = L"setup.core.prime-4.0-core$SetupUILanguage";

class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every text carries its source and language, as in product-fr, so a result shows which
        // file it came from. Shared is in all four files and Page in two, which reveals the order
        // of preference.
        for (const char* language : {"en", "fr", "de"}) {
            const std::string l = language;
            // Widens character by character, which is correct because the language codes are plain
            // ASCII.
            const std::wstring w(l.begin(), l.end());
            writeWindowsFile(log_, L"C:\\engine\\uitext\\zavrel.lang_" + w + L".uitext.xml",
                             uitextXml(l, {{"Engine", "engine-" + l}, {"Shared", "engine-" + l}}));
            writeWindowsFile(log_, L"C:\\fw\\setup.ui.framework.lang_" + w + L".uitext.xml",
                             uitextXml(l, {{"Framework", "fw-" + l}, {"Shared", "fw-" + l}, {"Page", "fw-" + l}}));
            writeWindowsFile(log_, L"C:\\product\\product.lang_" + w + L".uitext.xml",
                             uitextXml(l, {{"Product", "product-" + l}, {"Shared", "product-" + l}}));
            writeWindowsFile(log_, L"C:\\pages\\Welcome.lang_" + w + L".uitext.xml",
                             uitextXml(l, {{"Page", "welcome-" + l}, {"Shared", "welcome-" + l}}));
        }
        // The resolvers learn the product, framework and page folders from these special
        // properties, while the engine folder is given to InstallData directly.
        specials_->setValue(L"$product.uitext.dir", L"C:\\product\\");
        specials_->setValue(L"$framework.uitext.dir", L"C:\\fw\\");
        specials_->setValue(L"$dialog.uitext.dir", L"C:\\pages\\");
        // Both are handed to the install data before a test builds a resolver from it.
        data_->SetSpecialPropBank(specials_);
        data_->SetPropertyResolver(resolver_);
        log_.clear();
    }

    propstest::CapturedLog log_;
    propstest::ModelFixture model_;
    std::shared_ptr<PropertyResolver> resolver_ = std::make_shared<PropertyResolver>(model_.index, model_.product);
    std::shared_ptr<BasicPropertyBank> specials_ = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<InstallData> data_ = std::make_shared<InstallData>(L"C:\\engine\\", L"C:\\boot\\", nullptr);
};

TEST_F(ResolverTest, EngineResolverGuessesTheLanguageThenFollowsTheProperty) {
    SystemLanguage system("de_AT");
    ZavrelStringResolver resolver(data_);
    // No language is set, so de is taken from the system locale de_AT. Shared comes from the
    // product, which wins over framework and engine.
    EXPECT_EQ(resolver.Translate(L"#Engine# #Framework# #Product# #Shared#"), L"engine-de fw-de product-de product-de");
    EXPECT_TRUE(log_.has("SetupUILanguage property has not been set before initializing the string library."));
    EXPECT_TRUE(log_.has("Guessing language as: de"));

    log_.clear();
    EXPECT_TRUE(resolver.HasString(L"framework"));  // still loaded: no reload while the property is empty
    EXPECT_FALSE(log_.has("Guessing language"));

    // No reload is asked for: the next Translate notices the new value and switches from German to
    // French.
    data_->GetBasePropBank()->setValue(kLanguageId, L"fr");
    EXPECT_EQ(resolver.Translate(L"#Shared#"), L"product-fr");
    data_->GetBasePropBank()->setValue(L"UserName", L"Ann");
    // This resolver also fills in property markers, and it sees values that were set after it was
    // created.
    EXPECT_EQ(resolver.Translate(L"#Engine# [UserName]"), L"engine-fr Ann");
}

TEST_F(ResolverTest, PageResolverPrefersProductThenPageThenFramework) {
    // This view of the properties includes the special ones, so the page resolver can find its
    // folders through it.
    const auto bank = data_->GetBasePropBankWithSpecials();
    bank->setValue(kLanguageId, L"fr");
    // The property is already fr, so the default language en is not used.
    DialogStringResolver resolver(bank, resolver_, L"en");
    // No page is chosen yet, so Page comes from the framework. The engine's own texts are not part
    // of this resolver, as the next check shows.
    EXPECT_EQ(resolver.Translate(L"#Page# #Shared# #Framework#"), L"fw-fr product-fr fw-fr");
    EXPECT_FALSE(resolver.HasString(L"Engine"));

    log_.clear();
    resolver.SetDialog(L"Welcome", bank);
    EXPECT_TRUE(log_.has("String library: Dialog Welcomehas not been initialized; init'ng now..."));
    // The page now wins over the framework for Page, but the product still wins over the page for
    // Shared.
    EXPECT_EQ(resolver.Translate(L"#Page# #Shared#"), L"welcome-fr product-fr");

    log_.clear();
    // Choosing the same page in the same language logs no new initialisation.
    resolver.SetDialog(L"Welcome", bank);  // the page library is kept
    EXPECT_FALSE(log_.has("has not been initialized"));

    resolver.ClearDialog();
    // With the page cleared, the framework's text for Page shows through again.
    EXPECT_EQ(resolver.Translate(L"#Page#"), L"fw-fr");

    resolver.SetDialog(L"Welcome", bank);
    // The change takes effect at the next SetDialog, even though it names the page already in use.
    bank->setValue(kLanguageId, L"de");
    resolver.SetDialog(L"Welcome", bank);  // a new language reloads everything
    EXPECT_EQ(resolver.Translate(L"#Page# #Framework#"), L"welcome-de fw-de");
}

// With no property value the resolver falls back on the language given to its constructor. Unlike
// the engine's resolver, which keeps its libraries while the property is empty, it guesses again
// on SetDialog.
TEST_F(ResolverTest, PageResolverUsesItsDefaultLanguageWhileThePropertyIsEmpty) {
    const auto bank = data_->GetBasePropBankWithSpecials();
    DialogStringResolver resolver(bank, resolver_, L"de");
    EXPECT_EQ(resolver.Translate(L"#Framework#"), L"fw-de");
    EXPECT_EQ(log_.count("Guessing language as: de"), 1);
    resolver.SetDialog(L"", bank);  // the empty property differs from "de": reloads and warns again
    EXPECT_EQ(log_.count("Guessing language as: de"), 2);
}

}  // namespace
