// SharePointActionsTest.cpp — the SharePoint actions over a temporary system root: the version
// keys in its registry, a DU folder whose actions folder holds scripted stand-ins of the listing
// and configuration tools (they print what the test chose and record how they were started).
#include <zavrel/uncategorized/Uncategorized.h>

#include "SharePointTools.h"
#include "UncategorizedTestSupport.h"
#include "WebSitesTestSupport.h"

#include <platform/HostPath.h>
#include <platform/RunFolder.h>
#include <platform/Registry.h>

#include <ScriptedTool.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
namespace reg = platform::registry;
using uncategorizedtest::runAction;

namespace {

// Ends with a backslash so that a version such as "14.0" can be appended directly.
const std::wstring kVersionKeyStem = L"SOFTWARE\\Microsoft\\Shared Tools\\Web Server Extensions\\";
const std::wstring kDuFolder = L"C:\\DU Folder\\portal";  // "$du.dir" without its trailing "\"
const std::wstring kActions = kDuFolder + L"\\actions\\";

/// Sets (or, for nullptr, removes) the "SharePoint" value of the keys 12.0, 14.0 and 15.0.
void setVersionValues(const wchar_t* v2007, const wchar_t* v2010, const wchar_t* v2013) {
    const std::pair<const wchar_t*, const wchar_t*> keys[] = {{L"12.0", v2007}, {L"14.0", v2010}, {L"15.0", v2013}};
    for (const auto& [key, value] : keys) {
        // A null value removes what an earlier case may have set, so each call fixes all three
        // keys. The result of the removal is ignored because there may be nothing to remove.
        if (value != nullptr) {
            ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, kVersionKeyStem + key, L"SharePoint", reg::Value::string(value)), 0u);
        } else {
            (void)reg::deleteValue(reg::Hive::LocalMachine, kVersionKeyStem + key, L"SharePoint");
        }
    }
}

// Holds a DU folder and a registry of its own for each test. The scripted tools write to the
// report named by ZAVREL_TEST_CHILD_OUT, and programsRun() reads it back, so a test can tell which
// copy of a tool ran and not just that one did. Tests change one part of the finished arrangement
// to reach their case.
class SharePointActions : public testing::Test {
protected:
    void SetUp() override {
        // Relies on root_ being alive already, since host() maps the Windows paths into the
        // temporary root. As a member, root_ is built before SetUp runs and destroyed after
        // TearDown.
        arrangeDu();
        setenv("ZAVREL_TEST_CHILD_OUT", report().c_str(), 1);
    }
    void TearDown() override { unsetenv("ZAVREL_TEST_CHILD_OUT"); }

    /// The DU's actions folder with every item in place and a listing of two lines.
    static void arrangeDu() {
        fs::create_directories(host(kActions + L"Microsoft.VC80.CRT"));
        fs::create_directories(host(kActions + L"Microsoft.VC80.MFC"));
        std::ofstream(host(kActions + L"Microsoft.VC80.CRT\\msvcr80.dll")) << "crt";
        std::ofstream(host(kActions + L"Microsoft.VC80.MFC\\mfc80.dll")) << "mfc";
        std::ofstream(host(kActions + L"GetSharepointSites.exe.config")) << "<configuration/>";
        testprograms::writeScriptedTool(host(kActions + L"SharePointConfig.exe"), {});
        // Tests that need another listing call listing() again, which replaces the tool. The text
        // ends with a line break, as opposed to the listings elsewhere that stop in the middle of
        // the last line.
        listing("srvA;siteA;7;poolA\r\nsrvB;siteB;8;poolB\r\n");
    }

    static fs::path host(const std::wstring& path) { return platform::toHostPath(path); }
    fs::path report() const { return root_.path() / "tools.txt"; }
    /// The listing tool of the DU prints `output` and ends with `exitCode`.
    static void listing(const std::string& output, int exitCode = 0) {
        testprograms::ScriptedTool tool;
        tool.output = output;
        tool.exitCode = exitCode;
        testprograms::writeScriptedTool(host(kActions + L"GetSharepointSites.exe"), tool);
    }
    /// The host paths of the tools that ran, in order.
    std::vector<fs::path> programsRun() const { return testprograms::scriptedToolsRun(report()); }
    // Runs the listing action with the two properties it needs. The SharePoint version is not an
    // argument: the action reads it from the registry, so a test sets the version values before
    // calling this.
    static uncategorizedtest::ActionRun enumerate(const std::wstring& architecture = L"64") {
        return runAction(EnumSharePointServers, {{L"$du.dir", kDuFolder}, {L"$os.memoryarchitecture", architecture}});
    }

    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST(SharePointListing, LinesAndFieldsAsTheToolWritesThem) {
    // Empty lines and empty fields are dropped, so "srvA;;siteA;7;poolA;extra" yields srvA, siteA,
    // 7 and poolA, and the fifth field is ignored. "short;3;x" has three fields and is kept apart
    // as a short line. CR and LF may come in any mixture, and the last line counts without a line
    // end.
    const auto listing = uncategorized::ParseSiteListing(L"\r\n\r\nsrvA;;siteA;7;poolA;extra\r\r\n\nshort;3;x\nsrvB;siteB;8;poolB");
    ASSERT_EQ(listing.sites.size(), 2u);
    EXPECT_EQ(listing.sites[0].server, L"srvA");
    EXPECT_EQ(listing.sites[0].name, L"siteA");
    EXPECT_EQ(listing.sites[0].metabaseNumber, L"7");
    EXPECT_EQ(listing.sites[0].appPools, L"poolA");
    EXPECT_EQ(listing.sites[1].appPools, L"poolB");
    EXPECT_EQ(listing.shortLines, (std::vector<std::wstring>{L"short;3;x"}));
}

// The versions are tried from the oldest to the newest and the first match wins. A value matches
// only when it is exactly "Installed", so "Removed" under 12.0 lets the search go on to 2013, and
// "installed" counts as not installed.
TEST_F(SharePointActions, VersionFromTheRegistryOldestInstalledWins) {
    struct Case {
        const char* name;
        const wchar_t* v2007;
        const wchar_t* v2010;
        const wchar_t* v2013;
        std::wstring architecture;
        std::wstring exists;
        std::wstring version;  // "" : SPVersion not written
        std::wstring line;
    };
    // "none" and "lower case" both report "0" but with different lines: the first has no value to
    // read, the second has one that does not match.
    const Case cases[] = {
        {"none", nullptr, nullptr, nullptr, L"64", L"0", L"",
         L"Unable to find the SharePoint Registry. Microsoft Sharepoint Server 2007, 2010, or 2013 / Service 3.0 is NOT Installed "},
        {"2007 and 2013", L"Installed", nullptr, L"Installed", L"64", L"1", L"2007",
         L"Microsoft Sharepoint Server 2007 / Service 3.0 is Installed..."},
        {"2010 on 32 bits", nullptr, L"Installed", nullptr, L"32", L"1", L"2010",
         L"Microsoft Sharepoint Server 2010 / Service 3.0 is Installed.."},
        {"2013, unknown architecture", L"Removed", nullptr, L"Installed", L"", L"1", L"2013",
         L"Microsoft Sharepoint Server 2013 / Service 3.0 is Installed.."},
        {"lower case", nullptr, L"installed", nullptr, L"64", L"0", L"",
         L"Microsoft Sharepoint Server 2007, 2010, or 2013 / Service 3.0 is NOT Installed..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before each case because the registry is shared by the whole loop; "Installed" left
        // over from the 2007 case would otherwise win in the ones after it.
        setVersionValues(c.v2007, c.v2010, c.v2013);
        const auto run = runAction(CheckSharePointExists, {{L"$os.memoryarchitecture", c.architecture}});
        EXPECT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(run.useCountAfter, 1);
        EXPECT_EQ(run.context->properties[L"doesSharePointExist"], c.exists);
        // SPVersion must be absent, not empty, when nothing is installed. It is counted before it
        // is read by index, since indexing a map would add the missing entry.
        EXPECT_EQ(run.context->properties.count(L"SPVersion"), c.version.empty() ? 0u : 1u);
        if (!c.version.empty()) {
            EXPECT_EQ(run.context->properties[L"SPVersion"], c.version);
        }
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, c.line)) << run.context->all();
        // Compares two truth values: the error line must be there when the architecture is empty
        // and must not be there otherwise. An unknown architecture is reported but does not fail
        // the action.
        EXPECT_EQ(run.context->logged(Severity::Error, L"os memeory architecture unknown. $os.memoryarchitecture: "),
                  c.architecture.empty());
    }
}

// A key that cannot be read leaves it open whether the product is there. Reporting "0" would let
// an installation continue on a wrong answer, so the action fails and leaves the properties unset.
TEST_F(SharePointActions, UnreadableVersionKeyIsAFailureNotAbsence) {
    setVersionValues(nullptr, L"Installed", nullptr);
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, kVersionKeyStem + L"14.0", reg::KeyAccess::Deny), 0u);
    const auto run = runAction(CheckSharePointExists, {{L"$os.memoryarchitecture", L"64"}});
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->properties.empty()) << "neither \"0\" nor a version is claimed";
    // Error 5 is the Windows code for access denied, here caused by the Deny set on the 14.0 key.
    EXPECT_TRUE(run.context->logged(Severity::Error, L"getSharePointInstalledVersion crashed.: error 5")) << run.context->all();
    EXPECT_EQ(enumerate().result, 1) << "the listing cannot choose its tool either";
}

TEST_F(SharePointActions, ListingRunFromThisRunsPrivateCopyFillsTheFourLists) {
    setVersionValues(nullptr, L"Installed", nullptr);
    // Tools planted under the shared temporary folder's plain names are never run.
    const fs::path temp = host(platform::tempFolder());
    for (const char* name : {"GetSharepointSites.exe", "SharePointConfig.exe"}) {
        testprograms::ScriptedTool planted;
        // If the planted copy ran, its "evil" fields would appear in the four properties checked
        // below, and its path would appear in the report.
        planted.output = "evil;evil;1;evil\r\n";
        testprograms::writeScriptedTool(temp / name, planted);
    }
    // One listing covers the uneven input: a blank line, a doubled separator, a surplus field, a
    // line with three fields, and a last line without a line end. Three of its lines have enough
    // fields, so each property must hold three entries.
    listing("srvA;siteA;7;poolA\r\n\r\nsrvB;;siteB;8;poolB;extra\r\nshort;line;3\r\nsrvC;siteC;9;poolC");
    const auto run = enumerate();
    ASSERT_EQ(run.result, 0) << run.context->all();
    auto& properties = run.context->properties;
    // Servers and metabase numbers are joined with blanks, site names and pools with semicolons,
    // and each entry, the last included, is followed by its separator. The number list has the
    // blank-separated form that the merge action takes as IISID.
    EXPECT_EQ(properties[L"AvailableYoldraVServer"], L"srvA srvB srvC ");
    EXPECT_EQ(properties[L"AvailableYoldraVServerName"], L"siteA;siteB;siteC;");
    EXPECT_EQ(properties[L"AvailableYoldraVServerMetaNum"], L"7 8 9 ");
    EXPECT_EQ(properties[L"AvailableYoldraVAppPools"], L"poolA;poolB;poolC;");
    // A line that is too short costs one warning and is left out; the action still succeeds with
    // the others.
    EXPECT_TRUE(run.context->logged(Severity::Warning, L"Skipped a GetSharepointSites line with fewer than four fields: short;line;3"));
    EXPECT_TRUE(run.context->logged(
        Severity::Info, L"Fetched: YoldraServer=srvB, YoldraServerName=siteB, YoldraServerMetaNum=8, YoldraAppPools=poolB"));
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Source dir: " + kActions + L"GetSharepointSites.exe.config"));

    // The tool ran from a folder made for this run, which only this user may enter.
    const auto programs = programsRun();
    ASSERT_EQ(programs.size(), 1u);
    const fs::path folder = programs[0].parent_path();
    EXPECT_EQ(folder.parent_path(), host(platform::tempFolder()).parent_path() / "Temp");
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // rest of the name differs from run to run, as the end of this test checks.
    EXPECT_EQ(folder.filename().string().rfind("SharePointTools.", 0), 0u) << folder;
    EXPECT_TRUE(run.context->loggedContaining(L"Execute: \"" + platform::toWindowsPath(programs[0]) + L"\""));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0700 gives the owner full access
    // and group and others none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The configuration tool and its runtimes wait there for the web.config merge; the tool's
    // configuration file is never copied.
    EXPECT_TRUE(fs::exists(folder / "SharePointConfig.exe"));
    EXPECT_TRUE(fs::exists(folder / "Microsoft.VC80.CRT" / "msvcr80.dll"));
    EXPECT_TRUE(fs::exists(folder / "Microsoft.VC80.MFC" / "mfc80.dll"));
    EXPECT_FALSE(fs::exists(folder / "GetSharepointSites.exe.config"));

    // A second run takes a folder of its own.
    ASSERT_EQ(enumerate().result, 0);
    // The report was not removed between the runs, so it now lists both programs in order, and
    // index 1 is the second run.
    ASSERT_EQ(programsRun().size(), 2u);
    EXPECT_NE(programsRun()[1].parent_path(), folder);
}

// With 2013 no private copy is made for the listing: the program path is the one in the DU's
// actions folder. With 2010, in the test before, the same tool had to run from a copy.
TEST_F(SharePointActions, From2013TheListingToolRunsWhereTheDuKeepsIt) {
    setVersionValues(nullptr, nullptr, L"Installed");
    const auto run = enumerate();
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(programsRun(), (std::vector<fs::path>{host(kActions + L"GetSharepointSites.exe")}));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"Execute: \"" + kActions + L"GetSharepointSites.exe\""));
    EXPECT_EQ(run.context->properties[L"AvailableYoldraVServer"], L"srvA srvB ");
}

TEST_F(SharePointActions, ListingFailuresSetNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::wstring line;
    };
    // Covers what is checked before the tool starts (items present, tools executable) and what can
    // go wrong afterwards. The failing tool prints a complete line as well, so its exit code 3
    // must outweigh its output. "srvA;siteA;7" has three fields, which leaves no site and ends
    // like an empty listing.
    const Case cases[] = {
        {"runtime folder missing", [] { fs::remove_all(host(kActions + L"Microsoft.VC80.MFC")); }, L"REQUIRED FILES ARE IS MISSING"},
        {"listing tool missing", [] { fs::remove(host(kActions + L"GetSharepointSites.exe")); }, L"REQUIRED FILES ARE IS MISSING"},
        {"listing tool not executable", [] { fs::permissions(host(kActions + L"GetSharepointSites.exe"), fs::perms(0644)); },
         L"GetSharepointSites.exe" + std::wstring(L"IS NOT EXECUTABLE.")},
        {"configuration tool not executable", [] { fs::permissions(host(kActions + L"SharePointConfig.exe"), fs::perms(0644)); },
         L"SharePointConfig.exe" + std::wstring(L"IS NOT EXECUTABLE.")},
        {"listing tool fails", [] { listing("srvA;siteA;7;poolA\r\n", 3); },
         L"GetSharepointSites failed: the program ended with exit code 3"},
        {"nothing listed", [] { listing(""); }, L"GetSharepointSites returns empty string..."},
        {"only short lines", [] { listing("srvA;siteA;7\r\n"); }, L"GetSharepointSites returns empty string..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: first the whole folder is put back, undoing the damage of the case
        // before, then the case breaks its one item. Swapped, arrangeDu() would repair the item
        // before the action saw it.
        arrangeDu();
        setVersionValues(L"Installed", nullptr, nullptr);
        c.arrange();
        const auto run = enumerate();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->properties.empty());
        // An empty listing is logged as information and the other failures as errors, although the
        // result is 1 for all. The severity to expect is therefore picked by whether the "returns
        // empty" line was logged.
        EXPECT_TRUE(run.context->loggedEnding(run.context->loggedContaining(L"returns empty") ? Severity::Info : Severity::Error, c.line))
            << run.context->all();
    }
}

TEST_F(SharePointActions, EveryActionCrashGivesOne) {
    // The rollback action is expected to log the same text as ConfigYoldraLangPack, so the log
    // line alone does not tell which of the two failed.
    const std::pair<uncategorizedtest::ActionEntry, const wchar_t*> entries[] = {
        {CheckSharePointExists, L"CheckSharePointExists crashed.: argument store is gone"},
        {EnumSharePointServers, L"EnumSharePointServers crashed.: argument store is gone"},
        {MergeWebConfigXml, L"MergeWebConfigXml crashed.: argument store is gone"},
        {ConfigYoldraLangPack, L"ConfigYoldraLangPack crashed.: argument store is gone"},
        {RollbackConfigYoldraLangPack, L"ConfigYoldraLangPack crashed.: argument store is gone"},
    };
    for (const auto& [entry, line] : entries) {
        SCOPED_TRACE(platform::toUtf8(line));
        auto context = std::make_shared<uncategorizedtest::RecordingContext>();
        context->throwOnArgument = true;
        EXPECT_EQ(entry(context), 1);
        // The alternative accepts an action whose first failing read lies in the version lookup,
        // which logs the exception under its own name. Result 1 is required either way.
        EXPECT_TRUE(context->logged(Severity::Error, line) || context->loggedContaining(L"getSharePointInstalledVersion crashed."))
            << context->all();
    }
}

namespace {

const std::wstring kFragment = L"C:\\DU Folder\\portal\\web fragment.xml";
// A quote inside and a backslash at the end are the hard cases of Windows command line quoting: a
// backslash right before a closing quote would escape it. The tool must receive this text
// unchanged.
const std::wstring kRemoveNodes = L"configuration/a\"b\\";

// Adds web sites to the DU arrangement, chosen by how they behave in a merge. Site 1 is the
// default site, 3 has a blank in its root, 4 has a root that already ends with a backslash, and 6
// has a root but no web.config. Site 5 is never set up, which makes it the one without a root.
class WebConfigMerge : public SharePointActions {
protected:
    void SetUp() override {
        // The base must run first: it lays out the DU folder and names the report that the
        // scripted tools write to.
        SharePointActions::SetUp();
        uncategorizedtest::installWebSites(
            {{L"1", L"C:\\inetpub\\wwwroot"}, {L"3", L"C:\\Sites\\Three Site"}, {L"4", L"C:\\Sites\\Four\\"}, {L"6", L"C:\\Sites\\Six"}});
        for (const char* site : {"inetpub/wwwroot", "Sites/Three Site", "Sites/Four"}) {
            fs::create_directories(root_.path() / "drives" / "c" / site);
            // The content names its own folder, so a backup can be traced to the site it was taken
            // from.
            std::ofstream(root_.path() / "drives" / "c" / site / "web.config") << "<configuration>" << site << "</configuration>";
        }
    }
    // The fragment and the nodes to remove are the same in each call. duFolder can point elsewhere
    // to take the DU's tools away while the rest stays as it was.
    static uncategorizedtest::ActionRun merge(const std::wstring& sites, const std::wstring& duFolder = kDuFolder) {
        return runAction(MergeWebConfigXml, {{L"SOURCEWEBCONFIG", kFragment},
                                             {L"RemoveNodesFromWEBCONFIG", kRemoveNodes},
                                             {L"IISID", sites},
                                             {L"$du.dir", duFolder}});
    }
    /// The arguments of each run of the configuration tool (without the script's own option).
    std::vector<std::vector<std::string>> toolArguments() const {
        // One entry for each start of the tool, in order, so comparing the whole list checks the
        // number of runs and the order of the sites along with the arguments.
        std::vector<std::vector<std::string>> runs;
        for (auto& run : uncategorizedtest::scriptedRuns(report())) runs.push_back(std::move(run.arguments));
        return runs;
    }
    // siteFolder must end with a backslash, since the file name is appended directly. Both site 3,
    // stored without one, and site 4, stored with one, are expected in this form.
    static std::vector<std::string> expectedArguments(const std::string& siteFolder) {
        return {"-x", "C:\\DU Folder\\portal\\web fragment.xml", siteFolder + "web.config", "configuration/a\"b\\"};
    }
};

}  // namespace

TEST_F(WebConfigMerge, EachSiteBackedUpThenMergedByTheRunsOwnTool) {
    setVersionValues(nullptr, L"Installed", nullptr);
    ASSERT_EQ(enumerate().result, 0);
    // The listing leaves its private folder behind, and the merge must use that same one. at(0)
    // throws if no tool ran, which fails the test with a clear cause.
    const fs::path runFolder = programsRun().at(0).parent_path();
    // Drops the listing tool's entry, so what is read below comes from the merge alone.
    fs::remove(report());
    // A tool under the shared temporary folder's plain name is never run.
    testprograms::writeScriptedTool(host(platform::tempFolder()) / "SharePointConfig.exe", {});

    // The extra blanks must not produce empty ids. Site 1 is passed over without making the result
    // a failure, which leaves 3 and 4, merged in the order given.
    const auto run = merge(L" 1  3 4 ");
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(toolArguments(), (std::vector<std::vector<std::string>>{expectedArguments("C:\\Sites\\Three Site\\"),
                                                                      expectedArguments("C:\\Sites\\Four\\")}));
    EXPECT_EQ(programsRun(), (std::vector<fs::path>{runFolder / "SharePointConfig.exe", runFolder / "SharePointConfig.exe"}));
    // The backup holds the text written in SetUp, so it was taken from the right site and with its
    // original content.
    EXPECT_EQ(testsupport::readFile(host(L"C:\\Sites\\Three Site\\web.config.backup")), "<configuration>Sites/Three Site</configuration>");
    EXPECT_TRUE(fs::exists(host(L"C:\\Sites\\Four\\web.config.backup")));
    EXPECT_FALSE(fs::exists(host(L"C:\\inetpub\\wwwroot\\web.config.backup"))) << "the default web site is never changed";
    EXPECT_TRUE(run.context->logged(Severity::Info, L"IIsID: 3Phycial path: C:\\Sites\\Three Site\\"));

    // A site without a readable root is skipped and reported; the others are still merged.
    fs::remove(report());
    // Site 5 stands first, so the one tool run counted below shows that the loop went on to site
    // 3. That site already has a backup from the merge above, and this does not stop the second
    // one.
    const auto partly = merge(L"5 3");
    EXPECT_EQ(partly.result, 1);
    EXPECT_TRUE(partly.context->logged(Severity::Error, L"Phycial path for IIsID: 5is empty. Skip..")) << partly.context->all();
    EXPECT_EQ(toolArguments().size(), 1u);
}

// No listing ran and no version is set, so there is no run folder to take over. The merge has to
// make one and fill it from the DU's actions folder.
TEST_F(WebConfigMerge, WithoutAnEarlierListingTheToolIsCopiedFromTheDu) {
    const auto run = merge(L"3");
    ASSERT_EQ(run.result, 0) << run.context->all();
    const auto programs = programsRun();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].parent_path().filename().string().rfind("SharePointTools.", 0), 0u) << programs[0];
    // The check returns 0 for a folder that passes, the same outcome the next step takes away by
    // widening the permissions.
    EXPECT_EQ(platform::checkPrivateFolder(platform::toWindowsPath(programs[0].parent_path())), 0u);

    // A run folder that others may now write to is no longer used; without the DU's tools there
    // is nothing safe to run.
    fs::permissions(programs[0].parent_path(), fs::perms(0777));
    const auto missing = merge(L"3", L"C:\\Elsewhere");
    EXPECT_EQ(missing.result, 1);
    EXPECT_TRUE(missing.context->logged(Severity::Error, L"REQUIRED FILES ARE IS MISSING")) << missing.context->all();
    // Still the single run from the first merge: the tool left in the widened folder was not
    // started, although it is still there.
    EXPECT_EQ(programsRun().size(), 1u);
}

TEST_F(WebConfigMerge, FailuresAndNothingToDo) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::map<std::wstring, std::wstring> arguments;
        std::int32_t result;
        std::wstring line;
        std::size_t toolRuns;
    };
    // RemoveNodesFromWEBCONFIG is left out, so the case in which the tool runs also shows that the
    // merge does not need it.
    const std::map<std::wstring, std::wstring> base = {
        {L"SOURCEWEBCONFIG", kFragment}, {L"IISID", L"3 4"}, {L"$du.dir", kDuFolder}};
    // Works on a copy, so one case's changes do not reach the next. A name already in base is
    // overwritten; for example, IISID "6 3" replaces "3 4".
    auto with = [&](std::map<std::wstring, std::wstring> changes) {
        auto values = base;
        for (auto& [name, value] : changes) values[name] = value;
        return values;
    };
    // The failures differ in how far they reach. A missing web.config at site 6 ends the action
    // before site 3 has its turn, giving no tool run at all, while a failing tool does not: both 3
    // and 4 are tried, giving two. An IISID of blanks alone returns 0, although its line is logged
    // as an error.
    const Case cases[] = {
        {"no fragment", [] {}, with({{L"SOURCEWEBCONFIG", L""}}), 1, L"SOURCEWEBCONFIG is empty or undefined.", 0},
        {"no site", [] {}, with({{L"IISID", L"  "}}), 0, L"No IIS ID found. exit.", 0},
        {"no web.config to back up", [] {}, with({{L"IISID", L"6 3"}}), 1, L"Failed to backup: C:\\Sites\\Six\\web.config", 0},
        {"tool fails", [] {
             testprograms::ScriptedTool failing;
             failing.exitCode = 4;
             testprograms::writeScriptedTool(host(kActions + L"SharePointConfig.exe"), failing);
         },
         base, 1, L"SharePointConfig failed for C:\\Sites\\Three Site\\web.config: the program ended with exit code 4", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of tool runs is counted for each case, so the report has to start empty each
        // time. Restoring the DU before c.arrange() keeps the failing tool that the last case
        // writes from being overwritten.
        fs::remove(report());
        arrangeDu();
        c.arrange();
        const auto run = runAction(MergeWebConfigXml, c.arguments);
        EXPECT_EQ(run.result, c.result);
        EXPECT_TRUE(run.context->logged(Severity::Error, c.line)) << run.context->all();
        EXPECT_EQ(toolArguments().size(), c.toolRuns);
    }
}
