// LangPackActionsTest.cpp — the portal language-pack actions over a temporary system root: web
// sites in its metabase, the DU's batch files as scripted stand-ins that record every run.
#include <zavrel/uncategorized/Uncategorized.h>

#include "SiteRootPath.h"
#include "UncategorizedTestSupport.h"
#include "WebSitesTestSupport.h"

#include <platform/Com.h>
#include <platform/HostPath.h>

#include <ScriptedTool.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using uncategorizedtest::runAction;

namespace {

// Both folders in this path hold a blank, so the batch can start only if its path stays one piece
// on the command line. The failure test at the end expects it in quotes in the logged line.
const std::wstring kAddBatch = L"C:\\Portal DU\\lang packs\\add.bat";
const std::wstring kRemoveBatch = L"C:\\Portal DU\\lang packs\\remove.bat";

// Gives each test a machine of its own: sites in the metabase, two recording batches on the C:
// drive and a report file they write to. A test starts an action through runAction and then
// compares runs() with the batch runs it expects.
class LangPackActions : public testing::Test {
protected:
    void SetUp() override {
        // Site 3 is stored without a trailing separator and with a blank in its folder, site 4
        // with a separator, so both forms of a root are covered. Site 1 serves the case that mixes
        // a good id with unreadable ones.
        uncategorizedtest::installWebSites({{L"3", L"C:\\Sites\\Three Site"}, {L"4", L"C:\\Sites\\Four\\"}, {L"1", L"C:\\inetpub\\wwwroot"}});
        fs::create_directories(platform::toHostPath(L"C:\\Portal DU\\lang packs"));
        testprograms::writeScriptedTool(platform::toHostPath(kAddBatch), {});
        testprograms::writeScriptedTool(platform::toHostPath(kRemoveBatch), {});
        // The batches run as child processes and inherit this variable from the test's
        // environment. setenv copies the text, so the temporary path may go away after the call.
        setenv("ZAVREL_TEST_CHILD_OUT", report().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZAVREL_TEST_CHILD_OUT");
        // A test that sets an exit rule and stops early would otherwise pass the rule on to the
        // next test in this process.
        unsetenv("ZAVREL_TEST_CHILD_EXIT_WHEN");
    }

    fs::path report() const { return root_.path() / "batches.txt"; }

    /// One batch run: the batch's host path and its arguments.
    using BatchRun = uncategorizedtest::ScriptedRun;
    // Reading also deletes the report, so a call returns what ran since the last call. Keep the
    // result if it is needed twice. After an action that started nothing, the file is missing;
    // fs::remove accepts that and the list is empty.
    std::vector<BatchRun> runs() const {
        std::vector<BatchRun> found = uncategorizedtest::scriptedRuns(report());
        fs::remove(report());
        return found;
    }

    // Languages are separated by semicolons and site ids by blanks. Both batches are passed
    // whatever the mode, so a test that sees one of them run knows that the mode chose it.
    static std::map<std::wstring, std::wstring> arguments(const std::wstring& mode, const std::wstring& languages = L"de;fr",
                                                          const std::wstring& sites = L"3 4") {
        return {{L"YOLDRACONFIGMODE", mode},
                {L"SELECTEDLANGPACK", languages},
                {L"YOLDRALANGPACKBATCH", kAddBatch},
                {L"DELETEYOLDRALANGPACKBATCH", kRemoveBatch},
                {L"IISID", sites}};
    }

    // Built before SetUp and destroyed after TearDown, so the report path and the batches stay
    // valid for the whole test.
    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST_F(LangPackActions, SiteRootsComeFromTheMetabaseWithTheirSeparator) {
    EXPECT_EQ(uncategorized::getSiteRootPath(L"3"), L"C:\\Sites\\Three Site\\");
    EXPECT_EQ(uncategorized::getSiteRootPath(L"4"), L"C:\\Sites\\Four\\");
    // Site 5 was not installed; the other ids are not plain numbers. " 3" is not trimmed here, so
    // a caller with a list such as " 3 " has to cut out the blanks first.
    for (const wchar_t* id : {L"5", L"", L"3/..", L"../3", L" 3"}) {
        SCOPED_TRACE(platform::toUtf8(id));
        EXPECT_EQ(uncategorized::getSiteRootPath(id), L"");
    }
    // The lookups above, found and failed alike, must each balance their COM initialization; one
    // missed exit path would leave the count above zero.
    EXPECT_EQ(platform::com::initializationCount(), 0u) << "the apartment is left again";
    // Without this key the machine counts as having no web server. Site 3 was found a moment ago,
    // so an empty answer below comes from the missing key and not from a wrong id.
    ASSERT_EQ(platform::registry::deleteKey(platform::registry::Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\W3SVC"), 0u);
    EXPECT_EQ(uncategorized::getSiteRootPath(L"3"), L"") << "no web server, no site";
}

TEST_F(LangPackActions, EachModeRunsItsBatchOncePerLanguageWithEverySite) {
    // A batch gets 123, the language code and then the site roots in the order of IISID, here "3
    // 4".
    const std::vector<std::string> de = {"123", "de", "C:\\Sites\\Three Site\\", "C:\\Sites\\Four\\"};
    const std::vector<std::string> fr = {"123", "fr", "C:\\Sites\\Three Site\\", "C:\\Sites\\Four\\"};
    const fs::path add = platform::toHostPath(kAddBatch);
    const fs::path remove = platform::toHostPath(kRemoveBatch);
    struct Case {
        const char* name;
        uncategorizedtest::ActionEntry entry;
        std::wstring mode;
        fs::path batch;
    };
    // Rolling back an install has to undo it, so the rollback entry answers INSTALL with the
    // remove batch.
    const Case cases[] = {
        {"install", ConfigYoldraLangPack, L"INSTALL", add},
        {"uninstall", ConfigYoldraLangPack, L"UNINSTALL", remove},
        {"rollback of an install", RollbackConfigYoldraLangPack, L"INSTALL", remove},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runAction(c.entry, arguments(c.mode));
        EXPECT_EQ(run.result, 0) << run.context->all();
        // The test's own reference is the last one left, so the action has not kept the context.
        EXPECT_EQ(run.useCountAfter, 1);
        // The comparison covers order too: de has to run before fr, as in "de;fr". As runs()
        // empties the report, the next case starts from nothing.
        EXPECT_EQ(runs(), (std::vector<BatchRun>{{c.batch, de}, {c.batch, fr}}));
    }
}

TEST_F(LangPackActions, InvalidModesAreRefusedInBothDirections) {
    struct Case {
        const char* name;
        uncategorizedtest::ActionEntry entry;
        std::wstring mode;
    };
    // Modes are compared with case, so "install" is refused. The rollback entry also refuses
    // UNINSTALL, which the other entry accepts.
    const Case cases[] = {
        {"lower case", ConfigYoldraLangPack, L"install"},
        {"empty", ConfigYoldraLangPack, L""},
        {"rollback of an uninstall", RollbackConfigYoldraLangPack, L"UNINSTALL"},
        {"rollback, unknown", RollbackConfigYoldraLangPack, L"REPAIR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runAction(c.entry, arguments(c.mode));
        EXPECT_EQ(run.result, 1);
        // The message ends with the mode as it was given; for the empty mode nothing follows the
        // colon and blank.
        EXPECT_TRUE(run.context->logged(Severity::Error, L"YOLDRACONFIGMODE invalid. sMode: " + c.mode)) << run.context->all();
        EXPECT_TRUE(runs().empty());
    }
}

TEST_F(LangPackActions, ListsAndSitesAsGiven) {
    struct Case {
        const char* name;
        std::wstring languages;
        std::wstring sites;
        // One inner list for each expected batch run, holding its arguments; an empty outer list
        // means that no batch starts.
        std::vector<std::vector<std::string>> expected;
        bool warned;
    };
    const Case cases[] = {
        {"empty pieces start nothing", L";de;;", L" 3 ", {{"123", "de", "C:\\Sites\\Three Site\\"}}, false},
        {"no language", L"", L"3", {}, false},
        // An unreadable site is left out, never passed as an empty argument; the default site is kept.
        {"unreadable sites", L"de", L"5 x/1 1", {{"123", "de", "C:\\inetpub\\wwwroot\\"}}, true},
        // A code with a blank stays one argument.
        {"odd code", L"de x", L"4", {{"123", "de x", "C:\\Sites\\Four\\"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runAction(ConfigYoldraLangPack, arguments(L"INSTALL", c.languages, c.sites));
        EXPECT_EQ(run.result, 0) << run.context->all();
        std::vector<std::vector<std::string>> seen;
        for (const auto& batchRun : runs()) seen.push_back(batchRun.arguments);
        EXPECT_EQ(seen, c.expected);
        // The sites "5 x/1 1" give two warnings, one for the missing site 5 and one for x/1, while
        // site 1 still reaches the batch. The action succeeds all the same.
        EXPECT_EQ(run.context->count(Severity::Warning), c.warned ? 2 : 0) << run.context->all();
    }
    // Without a batch for the chosen mode there is nothing to do: the action succeeds and does not
    // fall back to the add batch, which is still in the arguments.
    auto noBatch = arguments(L"UNINSTALL");
    noBatch.erase(L"DELETEYOLDRALANGPACKBATCH");
    EXPECT_EQ(runAction(ConfigYoldraLangPack, noBatch).result, 0);
    EXPECT_TRUE(runs().empty());
}

TEST_F(LangPackActions, FailedBatchRunsFailTheActionAfterEveryLanguage) {
    // Makes the run that is given de end with exit code 2, while the fr run ends normally.
    setenv("ZAVREL_TEST_CHILD_EXIT_WHEN", "de=2", 1);
    const auto failed = runAction(ConfigYoldraLangPack, arguments(L"INSTALL", L"de;fr"));
    EXPECT_EQ(failed.result, 1);
    EXPECT_EQ(runs().size(), 2u) << "the next language still runs";
    // A site root ends with a backslash, which is doubled before the closing quote; a single one
    // would escape the quote and join the next root to this argument.
    EXPECT_TRUE(failed.context->loggedContaining(
        L"Unable to execute: \"" + kAddBatch + L"\" 123 de \"C:\\Sites\\Three Site\\\\\" \"C:\\Sites\\Four\\\\\": the program ended with exit code 2"))
        << failed.context->all();
    // Cleared so that the failure below can come only from the missing batch.
    unsetenv("ZAVREL_TEST_CHILD_EXIT_WHEN");

    // With the batch file gone the start itself fails, which is logged differently from a program
    // that ran and returned an error.
    fs::remove(platform::toHostPath(kAddBatch));
    const auto missing = runAction(ConfigYoldraLangPack, arguments(L"INSTALL", L"de"));
    EXPECT_EQ(missing.result, 1);
    EXPECT_TRUE(missing.context->loggedContaining(L"the program could not be started")) << missing.context->all();
}
