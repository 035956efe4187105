// SharePointSiteValidatorTest.cpp — ValidateSelectedSharePointSites over folders of a temporary
// system root, with a scripted root-site-collection tool that answers an exit code per site and
// records how it was started; and the validator loaded by the engine's runner.
#include "GraxenTestSupport.h"
#include "SharePointSites.h"

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <LogCapture.h>
#include <ScriptedTool.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using graxentest::Call;

// The path holds a blank, so copying and checking are exercised with one. Neither folder ends in a
// backslash, yet the logged paths below show one added.
const std::wstring kSource = L"C:\\Product Src\\sp";
const std::wstring kTarget = L"C:\\Program Files\\Portal\\sp";
// The answer when the version, a folder, a file or the copying is unusable. It names no site,
// unlike the messages that follow a run of the tool.
const std::wstring kUnusable = L"#ErrorNoRootSiteCollectionOnSelectedSharePointSite#\n\n#Error_Unknown#";

// A scripted tool and its configuration file wait in the source folder, and the target folder
// starts empty. A test calls the validator with the values from `arguments`, which copies the tool
// over and runs it for the selected sites. The message, the log, the target folder and the tool's
// report then show how far the call got.
class SharePointSiteValidator : public ::testing::Test {
protected:
    SharePointSiteValidator() {
        fs::create_directories(platform::toHostPath(kSource));
        fs::create_directories(platform::toHostPath(kTarget));
        testprograms::ScriptedTool tool;
        tool.output = "checked\n";
        // The tool's exit code depends on its first argument: an empty site gives 1, beta 4 and
        // gamma 7. Sites not listed, such as delta, are accepted with 0.
        tool.exitCodeByFirstArgument = {{"", 1}, {"http://beta", 4}, {"http://gamma", 7}};
        testprograms::writeScriptedTool(platform::toHostPath(kSource + L"\\RootSite.exe"), tool);
        std::ofstream(platform::toHostPath(kSource + L"\\RootSite.exe.config")) << "<configuration/>";
        // The tool inherits this variable and writes its report there. The destructor takes it
        // away, so later tests in the process do not see it.
        setenv("ZAVREL_TEST_CHILD_OUT", report().c_str(), 1);
    }
    ~SharePointSiteValidator() override { unsetenv("ZAVREL_TEST_CHILD_OUT"); }

    // The file does not exist until a tool has run, so its absence proves that none was started.
    fs::path report() const { return root.path() / "tool.txt"; }

    /// A complete set of arguments, with three available sites of which the first and third share
    /// the metabase number 1; `changes` replaces or adds values.
    static std::map<std::wstring, std::wstring> arguments(std::map<std::wstring, std::wstring> changes) {
        std::map<std::wstring, std::wstring> values = {
            {L"SharePointServerVersion", L"2013"},
            {L"SrcPath", kSource},
            {L"TgtPath", kTarget},
            {L"RootSiteCollectionExe", L"RootSite.exe"},
            {L"SrcRootSiteCollectionConfig", L"RootSite.exe.config"},
            {L"TgtRootSiteCollectionConfig", L"RootSite.config"},
            {L"AvailableYoldraVServer", L"http://alpha http://beta http://alpha:443 "},
            {L"AvailableYoldraVServerMetaNum", L"1 2 1 "},
        };
        // Assignment is used so that a change replaces a default; `insert` would keep the old
        // value.
        for (auto& [name, value] : changes) values[name] = value;
        return values;
    }

    // `log` is built from `root.path()`, so this order of the two members matters.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
};

TEST(SharePointSiteSteps, ExitCodesMapToTheirIds) {
    // Zero maps to empty text, which means no error. Codes without an id of their own, such as 6
    // between known ones and -1, fall back to #Error_Unknown#, so an unexpected exit still rejects
    // the site.
    const std::pair<std::int32_t, std::wstring> cases[] = {
        {0, L""},
        {1, L"#Error_Empty_URI#"},
        {2, L"#Error_Not_Well_Format#"},
        {3, L"#Error_Invalid_URI#"},
        {4, L"#Error_NoSiteCollection#"},
        {5, L"#Error_NoRootSiteCollection#"},
        {9, L"#Error_Uncaught_Exception#"},
        {6, L"#Error_Unknown#"},
        {-1, L"#Error_Unknown#"},
    };
    for (const auto& [code, id] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(graxen::ErrorIdForExitCode(code), id);
    }
}

// Number "10" belongs to b and e, "9" to a and c, and "3" to d alone. A number used once is no
// shared binding, so d is left out.
TEST(SharePointSiteSteps, SharedBindingsGroupedByNumberTextInListOrder) {
    // Groups in ascending text order of the numbers ("10" before "9"), sites in list order.
    EXPECT_EQ(graxen::FindSharedBindings({L"9", L"10", L"9", L"3", L"10"}, {L"a", L"b", L"c", L"d", L"e"}),
              (std::vector<std::wstring>{L"b", L"e", L"a", L"c"}));
    EXPECT_TRUE(graxen::FindSharedBindings({L"1", L"01"}, {L"a", L"b"}).empty()) << "numbers compare as exact texts";
}

// The map is empty, so the version, the folders and the tool all read as empty text. The selection
// therefore has to be looked at before those are checked.
TEST_F(SharePointSiteValidator, EmptySelectionPassesWithNothingElseGiven) {
    const ValidatorResult result = Call(ValidateSelectedSharePointSites, {});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.message.empty());
    EXPECT_TRUE(log.contains("PASS - selectedSharePointSites is empty"));
}

// Shared bindings are judged from the two lists alone, before the tool is involved. Sites are
// paired with numbers by position: alpha and alpha:443 both have 1, beta has 2.
TEST_F(SharePointSiteValidator, SelectedSitesSharingAnIisSiteAreNamed) {
    struct Case {
        const char* name;
        std::wstring selected;
        std::wstring message;
    };
    const Case cases[] = {
        {"first", L"http://alpha", L"#Error_SameIISBindingButDifferentProtocols#\n\nhttp://alpha\n"},
        // "http://alpha:443" holds "http://alpha" as part of it: both count as picked.
        {"third", L"http://alpha:443", L"#Error_SameIISBindingButDifferentProtocols#\n\nhttp://alpha\nhttp://alpha:443\n"},
        // The second site has its own IIS site: the tool decides (it rejects it).
        {"second", L"http://beta", L"#ErrorNoRootSiteCollectionOnSelectedSharePointSite#\n\nhttp://beta - #Error_NoSiteCollection#\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ValidatorResult result = Call(ValidateSelectedSharePointSites, arguments({{L"SelectedSharePointSites", c.selected}}));
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(result.severity.empty());
    }
    // Three sites meet two numbers. Beta does have a number at its position, but the lists as a
    // whole can no longer be paired, so the call is rejected.
    const ValidatorResult uneven = Call(ValidateSelectedSharePointSites,
                                        arguments({{L"SelectedSharePointSites", L"http://beta"}, {L"AvailableYoldraVServerMetaNum", L"1 2"}}));
    EXPECT_EQ(uneven.code, 1);
    EXPECT_EQ(uneven.message, L"Internal Error:\n\n AvailableYoldraVServer and AvailableYoldraVServerMetaNum does not have the same size");
}

TEST_F(SharePointSiteValidator, UnusableVersionFoldersOrFilesRejectBeforeAnyRun) {
    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> changes;
        const char* logged;
    };
    // Most cases change one value of a working set. The last one also sets version 2010, to show
    // that this version demands the configuration file too.
    const Case cases[] = {
        {"version 2016", {{L"SharePointServerVersion", L"2016"}}, "  sharePointServerVersion must be '2007', '2010' or '2013'"},
        {"no source folder", {{L"SrcPath", L"C:\\Nowhere"}}, "  srcPatch does not exist:C:\\Nowhere\\"},
        {"no target folder", {{L"TgtPath", L"C:\\Nowhere"}}, "  tgtPath does not exist:C:\\Nowhere\\"},
        {"no tool", {{L"RootSiteCollectionExe", L"Other.exe"}}, "  rootSiteCollectionExe does not exist:C:\\Product Src\\sp\\Other.exe"},
        {"no configuration", {{L"SrcRootSiteCollectionConfig", L"none.config"}, {L"SharePointServerVersion", L"2010"}},
         "  srcRootSiteCollectionConfig does not exist:C:\\Product Src\\sp\\none.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = arguments(c.changes);
        // Beta shares its number with no other site, so the call is not stopped by the shared
        // binding check and reaches the part under test.
        values[L"SelectedSharePointSites"] = L"http://beta";
        const ValidatorResult result = Call(ValidateSelectedSharePointSites, values);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.message, kUnusable);
        // The user sees the same message in every case, so the log is what tells the causes apart.
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
    }
    // Checked after the loop, this covers all the cases at once, since they share one report file
    // and one target folder.
    EXPECT_FALSE(fs::exists(report())) << "no tool ran";
    EXPECT_FALSE(fs::exists(platform::toHostPath(kTarget + L"\\RootSite.exe"))) << "nothing was copied";
}

// The selection is split at single blanks into four sites: delta, beta, an empty one and gamma.
// The tool accepts delta and refuses the others, and a refusal does not stop the remaining runs.
TEST_F(SharePointSiteValidator, ToolRunsPerSiteInTheTargetFolderWithTheSiteAsOneArgument) {
    // Two blanks give an empty site between them, which the tool is asked about too.
    const ValidatorResult result = Call(
        ValidateSelectedSharePointSites,
        arguments({{L"SelectedSharePointSites", L"http://delta/a\"b\\ http://beta  http://gamma"}, {L"SharePointServerVersion", L"2013"}}));
    EXPECT_EQ(result.code, 1);
    // Exit codes 4, 1 and 7 become the three ids in the order of the selection, with 7 falling
    // back to unknown. The accepted delta is not mentioned.
    EXPECT_EQ(result.message, L"#ErrorNoRootSiteCollectionOnSelectedSharePointSite#\n\n"
                              L"http://beta - #Error_NoSiteCollection#\n\n"
                              L" - #Error_Empty_URI#\n\n"
                              L"http://gamma - #Error_Unknown#\n\n");
    // One run per site, each seeing exactly its site as its only argument (after the script's
    // own exit option), run from the target folder.
    std::vector<std::string> sites;
    std::vector<std::string> folders;
    // An empty site is reported as a bare "arg:" and is kept as an empty text. The script's own
    // "--exit=" option is skipped, because it is not something the validator passed.
    for (const auto& line : testprograms::reportLines(report())) {
        if (line.rfind("arg:", 0) == 0 && line.rfind("arg:--exit=", 0) != 0) sites.push_back(line.substr(4));
        if (line.rfind("cwd:", 0) == 0) folders.push_back(line.substr(4));
    }
    // The quote and the closing backslash of the first site arrive unchanged, so neither split the
    // argument nor swallowed the one after it.
    EXPECT_EQ(sites, (std::vector<std::string>{"http://delta/a\"b\\", "http://beta", "", "http://gamma"}));
    // One working folder is reported per run, so the expected list repeats the target folder four
    // times.
    EXPECT_EQ(folders, std::vector<std::string>(sites.size(), platform::toHostPath(kTarget).string()));
    // Version 2013 takes the configuration file along under its target name.
    EXPECT_TRUE(fs::exists(platform::toHostPath(kTarget + L"\\RootSite.exe")));
    EXPECT_TRUE(fs::exists(platform::toHostPath(kTarget + L"\\RootSite.config")));

    // The 2013 call above left this file behind. It has to go first, or the check after the 2010
    // call would find the old copy.
    fs::remove(platform::toHostPath(kTarget + L"\\RootSite.config"));
    const ValidatorResult accepted =
        Call(ValidateSelectedSharePointSites, arguments({{L"SelectedSharePointSites", L"http://delta"}, {L"SharePointServerVersion", L"2010"}}));
    EXPECT_EQ(accepted.code, 0);
    EXPECT_TRUE(accepted.message.empty());
    EXPECT_FALSE(fs::exists(platform::toHostPath(kTarget + L"\\RootSite.config"))) << "2010 needs the file but does not copy it";
}

// The tool and its configuration file are present in the source folder, so the earlier checks pass
// and the failure comes from the copying itself.
TEST_F(SharePointSiteValidator, CopyThatFailsRejectsBeforeAnyRun) {
    // Version 2013 takes the configuration file along; a target name in a folder that is not
    // there cannot be copied to.
    const ValidatorResult result = Call(ValidateSelectedSharePointSites,
                                        arguments({{L"SelectedSharePointSites", L"http://delta"},
                                                   {L"TgtRootSiteCollectionConfig", L"missing\\RootSite.config"}}));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, kUnusable);
    EXPECT_TRUE(log.contains("FAIL - copy file from C:\\Product Src\\sp\\RootSite.exe.config to "
                             "C:\\Program Files\\Portal\\sp\\missing\\RootSite.config"))
        << log.text();
    // Preparation may not be logged as passed once one of its copies has failed.
    EXPECT_FALSE(log.contains("PASS - preparaEnvironment"));
    EXPECT_FALSE(fs::exists(report())) << "no tool ran";
}

TEST_F(SharePointSiteValidator, ToolThatCannotStartRejectsEverySiteAsUnknown) {
    // Without execute permission the file still exists and can be copied, so the preparation
    // succeeds and the failure shows up at the start of the tool.
    fs::permissions(platform::toHostPath(kSource + L"\\RootSite.exe"), fs::perms(0644));
    const ValidatorResult result =
        Call(ValidateSelectedSharePointSites, arguments({{L"SelectedSharePointSites", L"http://delta http://epsilon"}}));
    EXPECT_EQ(result.code, 1);
    // Delta is accepted when the tool runs, so the rejection comes from the failed start. Epsilon
    // is still tried after it and gets its own line.
    EXPECT_EQ(result.message, L"#ErrorNoRootSiteCollectionOnSelectedSharePointSite#\n\n"
                              L"http://delta - #Error_Unknown#\n\nhttp://epsilon - #Error_Unknown#\n\n");
}

}  // namespace
