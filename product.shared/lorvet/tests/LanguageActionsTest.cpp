// LanguageActionsTest.cpp — the language actions run by the native action executor, in the
// engine and in the agent, with the user's UI language posed through the environment.
#include <product/lorvet/Lorvet.h>

#include <ActionLibraryInExecutor.h>
#include <ScopedEnvironmentVariable.h>
#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using actiontest::RecordingContext;
using testsupport::ScopedEnvironmentVariable;

namespace {

using Arguments = std::map<std::wstring, std::wstring>;

// Fixture giving each test its own temporary system root with the action libraries laid out in it,
// so a test only has to pose the UI language, call `run` and inspect the recording context it
// returns.
class LorvetActions : public ::testing::Test {
protected:
    void SetUp() override {
        actiontest::layOutActionLibrary(drive(), {"libLorvet.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"});
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    /// Runs the action through the executor: in the engine, or in the agent process.
    static std::shared_ptr<RecordingContext> run(const wchar_t* entry, Arguments arguments, bool inEngine,
                                                 std::int32_t& result) {
        // The returned context is the one the action worked on, so properties and log lines are
        // read from it after the run, while the action's own return value goes out through
        // `result`.
        auto context = actiontest::executorContext(inEngine, std::move(arguments));
        result = actiontest::runInExecutor(context, L"Lorvet.dll", entry);
        return context;
    }

    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
};

}  // namespace

TEST_F(LorvetActions, TheUserLanguageBecomesTheInstallerCodeOrEnglish) {
    struct Case {
        const char* locale;
        const wchar_t* available;
        const wchar_t* expected;
        bool warned;
    };
    // The code is mapped first and then looked up in the list. "zh_HK" becomes "zh_TW", which is
    // offered and stays; "fr_FR" becomes "fr", which "en;de" lacks, so "en" results with a
    // warning. The lookup ignores letter case, but the answer keeps the mapping's own spelling:
    // "ZH_cn" in the list still yields "zh_CN".
    const Case cases[] = {
        {"fr_FR.UTF-8", L"en;fr;de", L"fr", false},
        {"fr_FR", L"en;de", L"en", true},
        {"zh_TW", L"en;zh_CN;zh_TW", L"zh_TW", false},
        {"zh_HK", L"en;zh_CN;zh_TW", L"zh_TW", false},
        {"zh_MO", L"en;zh_CN;zh_TW", L"zh_TW", false},
        {"zh_SG", L"en;ZH_cn", L"zh_CN", false},  // offered in another letter case
        {"zh_SG", L"en;zh_TW", L"en", true},
        {"de_AT", L" en ; de ", L"de", false},  // pieces trimmed
        {"en_HK", L"en;zh_TW", L"en", false},   // the country picks Chinese only for Chinese
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedEnvironmentVariable language("ZAVREL_UI_LANGUAGE", c.locale);
        // Starts at a value the action never returns, so a run that leaves it untouched cannot
        // pass for success or failure.
        std::int32_t result = -1;
        const auto context = run(L"MapSystemLocaleToInstallerLangCode",
                                 {{L"SystemLocale", L"SETUPLANG"}, {L"$available.ui.langs", c.available}}, true, result);
        EXPECT_EQ(result, 0) << context->all();
        EXPECT_EQ(context->properties[L"SETUPLANG"], c.expected);
        // Compared with the expected flag rather than just required, so a warning logged when the
        // code was offered fails as surely as one missing after a fallback.
        EXPECT_EQ(context->logged(Severity::Warning, L"Resetting calculated installer lang code string to en."), c.warned)
            << context->all();
    }
}

TEST_F(LorvetActions, AnEmptyTargetPropertyFailsAndWritesNothing) {
    std::int32_t result = -1;
    // `SystemLocale` is left out entirely; the action reads a missing argument as empty text and
    // returns before any property is written.
    const auto context = run(L"MapSystemLocaleToInstallerLangCode", {{L"$available.ui.langs", L"en"}}, true, result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(context->logged(Severity::Error, L"SystemLocale argument is empty.")) << context->all();
    EXPECT_TRUE(context->properties.empty());
}

TEST_F(LorvetActions, TheSelectionGainsTheUserLanguageAndTheRequiredPacks) {
    struct Case {
        const char* name;
        const char* locale;
        const wchar_t* current;
        const wchar_t* required;
        const wchar_t* expected;
    };
    // Traced for "ja_JP" with "en" selected: "ja" is not selected, so it is appended first; then
    // "De" is added, "EN" is skipped because "en" was already there, and "Fr" is added, giving
    // "en;ja;De;Fr". For "de_DE" with "de" required, the required check still sees only the
    // original "en", so "de" appears twice.
    const Case cases[] = {
        {"user language already selected, in another case", "fr_FR", L"EN;FR", L"en", L"EN;FR"},
        {"empty selection", "de_DE", L"", L"en", L"de;en"},
        {"required packs in their order and spelling", "ja_JP", L"en", L"De;EN;Fr", L"en;ja;De;Fr"},
        {"required tested against the selection as read", "de_DE", L"en", L"de", L"en;de;de"},
        {"language not offered: English", "ko_KR", L"fr", L"", L"fr;en"},
        {"empty required pieces name no pack", "de_DE", L"de", L"en; ;fr;", L"de;en;fr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironmentVariable language("ZAVREL_UI_LANGUAGE", c.locale);
        std::int32_t result = -1;
        const auto context = run(L"SetSelectedLangPacksWithSystemLocale",
                                 {{L"CurrentLangPacks", c.current},
                                  {L"RequiredLangPacks", c.required},
                                  {L"$available.langpack.langs", L"en;de;fr;ja"}},
                                 true, result);
        EXPECT_EQ(result, 0) << context->all();
        // The whole map is compared, so an extra property written by the action fails the case
        // too.
        EXPECT_EQ(context->properties, (std::map<std::wstring, std::wstring>{{L"_$SelectedLanguagePacks", c.expected}}));
    }
}

TEST_F(LorvetActions, RunInTheAgentTheAnswerAndTheLinesComeBack) {
    ScopedEnvironmentVariable language("ZAVREL_UI_LANGUAGE", "zh_TW");
    std::int32_t result = -1;
    // With `inEngine` false the action runs in the agent process, so the property and the log line
    // checked below must both have travelled back to this context.
    const auto context = run(L"MapSystemLocaleToInstallerLangCode",
                             {{L"SystemLocale", L"SETUPLANG"}, {L"$available.ui.langs", L"en;zh_TW"}}, false, result);
    EXPECT_EQ(result, 0) << context->all();
    EXPECT_EQ(context->properties[L"SETUPLANG"], L"zh_TW");
    EXPECT_TRUE(context->logged(Severity::Info, L"  Country: TW")) << context->all();
}
