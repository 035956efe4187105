// MetabaseActionsTest.cpp — the IIS configuration actions on a machine with IIS 6 (the metabase
// of a temporary system root) and with IIS 7 (appcmd.exe), the tools standing as the test child
// that records each run's arguments.
#include <zavrel/uncategorized/Uncategorized.h>

#include "IISCommands.h"
#include "MetabaseTestSupport.h"
#include "UncategorizedTestSupport.h"

#include <platform/Com.h>
#include <platform/CommandLine.h>

#include <FakeWaitClock.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace metabasetest;
using uncategorizedtest::RecordingContext;

namespace {

using Args = std::map<std::wstring, std::wstring>;
using Strings = std::vector<std::string>;

const std::wstring kApp = L"/LM/W3SVC/1/ROOT/Reports";
// The tool paths are relative, so they can be joined to the folder that stands for C:.
const fs::path kAppcmd = "Windows/system32/inetsrv/appcmd.exe";
// Lies below the folder that installSharePoint registers as Location; the action finds the tool
// through that value.
const fs::path kStsadm = "Program Files/Common Files/web server extensions/60/bin/stsadm.exe";
const fs::path kRegIis = "Windows/Microsoft.NET/Framework/v2.0.50727/aspnet_regiis.exe";
// No test passes this path directly: the action derives it from the folder of the 1.x library in
// ASPDOTNET_1_DLLPATH.
const fs::path kRegIis1 = "Windows/Microsoft.NET/Framework/v1.1.4322/aspnet_regiis.exe";
// Holds one value for each web application the installer created, named by site and path, with the
// physical folder as its text. Repair and uninstall rely on it to tell their own applications from
// others.
const std::wstring kOwnedKey = L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\WebApplications";

/// The arguments of one entry: the site's settings and the entry's own.
Args entry(const std::wstring& metakey, std::uint32_t identifier, std::uint32_t dataType, const std::wstring& data,
           Args extra = {}) {
    // The action receives its settings as text, so the numbers are converted here. The name, such
    // as Entry6014, comes from the identifier and returns in the log lines that the tests compare.
    Args args = {{L"Metabase", L"Entry" + std::to_wstring(identifier)},
                 {L"WEBSITE_PORT", L"80"},
                 {L"WebsitePrefix", L"/LM/W3SVC/1/ROOT/"},
                 {L"WEBSITE_NAME", L"Default Web Site"},
                 {L"Metakey", metakey},
                 {L"Identifier", std::to_wstring(identifier)},
                 {L"Attributes", L"1"},
                 {L"UserType", L"2"},
                 {L"DataType", std::to_wstring(dataType)},
                 {L"Data", data},
                 {L"TazzleAttributes", L"0"}};
    // Assignment replaces a default of the same name: an extra TazzleAttributes of 2 wins over the
    // 0 above. Inserting the pair would keep the 0.
    for (auto& [name, value] : extra) args[name] = value;
    return args;
}

// Places the tools but no web server; the two derived fixtures add IIS 6 or IIS 7. The test for a
// machine without a web server uses this class directly.
class MetabaseActions : public testing::Test {
protected:
    // stsadm.exe is left out here, so a test has to call installSharePoint before it can expect an
    // exclusion.
    void SetUp() override {
        placeTool(drive(), kAppcmd);
        placeTool(drive(), kRegIis);
        placeTool(drive(), kRegIis1);
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    // Tool and registry value belong together: the value tells the action that SharePoint is there
    // and where, and the program then has to exist at that place.
    void installSharePoint() {
        placeTool(drive(), kStsadm);
        ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\Shared Tools\\Web Server Extensions\\6.0",
                                  L"Location", reg::Value::string(L"C:\\Program Files\\Common Files\\web server extensions\\60")),
                  0u);
    }
    std::vector<ToolRun> runs() const { return toolRuns(report_); }
    // Deletes the report, so the next runs() shows just the tools started afterwards. Call it
    // between steps whose runs are checked separately.
    void forgetRuns() { fs::remove(report_); }

    /// Runs one entry; the context stays for the checks.
    std::shared_ptr<RecordingContext> run(uncategorizedtest::ActionEntry action, Args args, bool canceled = false,
                                          std::int32_t expected = 0) {
        auto context = std::make_shared<RecordingContext>(std::move(args));
        // Set before the action starts, so the action finds the installation already cancelled.
        context->canceled = canceled;
        EXPECT_EQ(action(context), expected) << context->all();
        // Fails if the action still holds a reference to the context after it has returned.
        EXPECT_EQ(context.use_count(), 1);
        return context;
    }

    // Has to stay the first member: report_ is built from it and out_ from report_, and members
    // are initialized in the order of their declaration.
    testsupport::TempSystemRoot root_;
    // Stands in for the waits between retries and records each pause, which the test with a key
    // held open counts.
    testsupport::FakeWaitClock clock_;
    fs::path report_ = root_.path() / "tools.txt";
    ScopedVariable out_{"ZAVREL_TEST_CHILD_OUT", report_.string().c_str()};
    ScopedVariable windir_{"windir", "C:\\Windows"};
};

// A machine whose settings go into the metabase itself. The tests read the values back from there
// and expect runs of stsadm.exe and aspnet_regiis.exe alone.
class MetabaseActionsIIS6 : public MetabaseActions {
protected:
    void SetUp() override {
        MetabaseActions::SetUp();
        installWebServer(6);
        // Puts the script maps on the service key, from where the site's keys inherit them. Tests
        // compare with the same scriptMaps(34) to see that the shared list was extended in a copy
        // and not changed.
        ASSERT_EQ(mb::writeValue(L"/LM/W3SVC", multiString(6014, scriptMaps(34))), mb::kOk);
    }
};

// A machine on which applications, handlers and restrictions become appcmd.exe command lines,
// which the tests compare argument by argument, while the metabase stays untouched.
class MetabaseActionsIIS7 : public MetabaseActions {
protected:
    void SetUp() override {
        MetabaseActions::SetUp();
        installWebServer(7, 5);
    }
};

}  // namespace

TEST(IISCommandQuoting, EveryPieceStaysOneArgumentByTheWindowsRules) {
    // The hard cases are backslashes before a quote or at the end, which need doubling, the empty
    // text, which vanishes without quotes, and a piece whose own quote tries to start a second
    // argument.
    const std::wstring pieces[] = {L"plain", L"two words", L"", L"say \"hi\"", L"C:\\dir\\", L"C:\\a b\\\\", L"a\\\"b",
                                   L"x\" /extra:\"y", L"\t", L"ünïcode name"};
    for (const auto& piece : pieces) {
        SCOPED_TRACE(platform::toUtf8(piece));
        for (const auto& quoted : {uncategorized::QuoteArgument(piece), uncategorized::QuoteArgumentIfNeeded(piece)}) {
            // The word after the piece shows an error that the piece alone would hide: a closing
            // quote that is escaped by mistake would pull "next" into the second argument, and the
            // count would no longer be three.
            const auto split = platform::splitCommandLine(L"tool.exe " + quoted + L" next");
            ASSERT_EQ(split.size(), 3u);
            EXPECT_EQ(split[1], piece);
            EXPECT_EQ(split[2], L"next");
        }
    }
}

TEST(IISCommandFields, SplitDropsEmptyPiecesAndPadsToTheCapacity) {
    using V = std::vector<std::wstring>;
    // Comma and semicolon both separate, so the handler name behind the semicolon becomes the
    // fourth field.
    EXPECT_EQ(uncategorized::SplitMetadataFields(L".rpt,C:\\x.dll,1;RptHandler", L",;", 4), (V{L".rpt", L"C:\\x.dll", L"1", L"RptHandler"}));
    // The empty pieces are dropped before the padding: a and b move to the front and two empty
    // fields fill up to the capacity of 4. Callers can thus index fields up to the capacity
    // without checking the size.
    EXPECT_EQ(uncategorized::SplitMetadataFields(L",,a;;b,", L",;", 4), (V{L"a", L"b", L"", L""}));
    // Six pieces with a capacity of 5: the sixth is dropped and not joined to the fifth.
    EXPECT_EQ(uncategorized::SplitMetadataFields(L"1,2,3,4,5,6", L",", 5), (V{L"1", L"2", L"3", L"4", L"5"}));
    EXPECT_EQ(uncategorized::SplitMetadataFields(L"", L",", 2), (V{L"", L""}));
}

TEST_F(MetabaseActionsIIS6, AWebApplicationIsConfiguredAndRemovedWithItsTools) {
    installSharePoint();
    const Args aspNet = {{L"ASPDOTNET_REGIISPATH", L"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_regiis.exe"}};
    // The first entry makes the key a virtual directory and is the one that starts tools. The
    // folder in the second ends in two backslashes, which must not reach the metabase.
    const Args entries[] = {
        entry(kApp, 1002, 2, L"IIsWebVirtualDir", aspNet),
        entry(kApp, 3001, 2, L"C:\\Web\\Reports\\\\"),
        entry(kApp, 6016, 1, L"513"),
        entry(kApp, 6014, 5, L".rpt,C:\\Tools\\x.dll,1;RptHandler"),
        entry(kApp, 2168, 5, L"1,C:\\Tools\\x.dll,0,Grp,Reports"),
    };
    std::uint64_t savesBefore = 0, savesAfter = 0;
    ASSERT_EQ(mb::saveCount(savesBefore), mb::kOk);
    for (const auto& args : entries) run(ConfigureTazzleMetabase, args);
    ASSERT_EQ(mb::saveCount(savesAfter), mb::kOk);
    // Five entries run as separate actions, and each has to save its change; a single save at the
    // end would raise the count by 1 only.
    EXPECT_GE(savesAfter - savesBefore, 5u);

    mb::Value value;
    ASSERT_EQ(mb::readValue(kApp, 3001, value), mb::kOk);
    EXPECT_EQ(value.texts, std::vector<std::wstring>{L"C:\\Web\\Reports"});
    ASSERT_EQ(mb::readValue(kApp, 6016, value), mb::kOk);
    EXPECT_EQ(value.number, 513u);
    // A list written on the application hides the inherited one, so the inherited maps are copied
    // and the new one is appended. The handler name after the semicolon is not stored.
    auto maps = scriptMaps(34);
    maps.push_back(L".rpt,C:\\Tools\\x.dll,1");
    EXPECT_EQ(ownTexts(kApp, 6014), maps);
    EXPECT_EQ(ownTexts(kApp, 2168), std::vector<std::wstring>{L"1,C:\\Tools\\x.dll,0,Grp,Reports"});
    auto tools = runs();
    // Both runs come from entry 1002: the exclusion goes first and the registration second. The
    // other four entries start no tool.
    ASSERT_EQ(tools.size(), 2u);
    // The address is made of the port and the part of the key behind ROOT, with a slash at the
    // end.
    EXPECT_EQ(tools[0].args, (Strings{"-o", "addpath", "-url", "http://localhost:80/Reports/", "-type", "exclusion"}));
    EXPECT_EQ(tools[1].args, (Strings{"-s", "W3SVC/1/ROOT/Reports"}));

    forgetRuns();
    // Removal goes backwards, so the entry that made the key a virtual directory is undone last.
    for (auto it = std::rbegin(entries); it != std::rend(entries); ++it) run(UnConfigureTazzleMetabase, *it);
    EXPECT_FALSE(mb::keyExists(kApp));  // nothing of it is left
    // The service's own list has neither gained nor lost a map.
    EXPECT_EQ(ownTexts(L"/LM/W3SVC", 6014), scriptMaps(34));
    tools = runs();
    // Removal takes back the exclusion but starts no registration tool.
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].args, (Strings{"-o", "deletepath", "-url", "http://localhost:80/Reports/", "-type", "exclusion"}));
}

TEST_F(MetabaseActionsIIS6, ACancelledInstallationRemovesTheEntry) {
    run(ConfigureTazzleMetabase, entry(kApp, 6016, 1, L"513"));
    ASSERT_TRUE(hasValue(kApp, 6016));
    // With the cancel flag set the same call takes the value out again. It still returns 0 and
    // logs the usual success line, so the missing value is the sign of the rollback.
    const auto c = run(ConfigureTazzleMetabase, entry(kApp, 6016, 1, L"513"), true);
    EXPECT_FALSE(hasValue(kApp, 6016));
    EXPECT_TRUE(c->loggedEnding(Severity::Info, L"TazzleMetabase: Entry 'Entry6016' added successfully."));
}

TEST_F(MetabaseActionsIIS6, UnsupportedTypesOnlyLogAndVirtualDirectoriesWithoutSharePointRunNoExclusion) {
    // Data types 3 and 4 are skipped with an information line, and the action returns 0. Such an
    // entry does not even create the key, as the check below shows.
    const auto binary = run(ConfigureTazzleMetabase, entry(kApp, 5000, 3, L"00"));
    EXPECT_TRUE(binary->loggedEnding(Severity::Info, L"TazzleMetabase: Primary key: 'Entry5000' binary type is currently not supported!"));
    const auto expand = run(ConfigureTazzleMetabase, entry(kApp, 5001, 4, L"%windir%"));
    EXPECT_TRUE(expand->loggedEnding(Severity::Info, L"TazzleMetabase: Entry 'Entry5001'; EXPANDSZ_METADATA not currently supported! Skipping entry.."));
    EXPECT_FALSE(mb::keyExists(kApp));
    // The entry names no registration tool and SharePoint is not installed, so neither of the two
    // programs has a reason to run.
    run(ConfigureTazzleMetabase, entry(kApp, 1002, 2, L"IIsWebVirtualDir"));
    EXPECT_TRUE(runs().empty());
}

TEST_F(MetabaseActionsIIS6, FailuresFailTheActionAndSayWhat) {
    // Needed for the tool counts below: without SharePoint no exclusion would start, and the cases
    // that expect one run would see none.
    installSharePoint();
    struct Case {
        const char* name;
        Args args;
        // Brings about the failure just before the action; cases that fail through their arguments
        // alone leave it empty.
        std::function<void()> prepare;
        std::wstring line;
        std::size_t toolRuns;
    };
    // The counts show the order of work. Bad lists fail before any tool; the metabase is saved
    // before tools start, so 20 busy answers leave the command unrun; a missing or underivable
    // registration tool fails after the exclusion ran, hence 1.
    const Case cases[] = {
        {"script map without a comma", entry(kApp, 6014, 5, L".rpt"), {},
         L"TazzleMetabase: Entry 'Entry6014' has no commas but is a ScriptMap! Entry not configured...", 0},
        {"MIME map without a comma", entry(kApp, 6015, 5, L".rpt"), {},
         L"TazzleMetabase: Entry 'Entry6015' has no commas but is a MimeMap! Entry not configured...", 0},
        {"restriction with one comma", entry(kApp, 2168, 5, L"1,C:\\x.dll"), {},
         L"TazzleMetabase: Entry 'Entry2168' has only 1 comma but is a WebSvrRestrictionList! Entry not configured...", 0},
        {"metabase busy at saving", entry(kApp, 1002, 2, L"IIsWebVirtualDir"),
         [] { ASSERT_EQ(mb::injectBusyAnswers(mb::BusyCall::SaveData, L"", 20), mb::kOk); },
         L"TazzleMetabase: 1 tool command(s) not run: the metabase was not saved.", 0},
        {"registration tool missing",
         entry(kApp, 1002, 2, L"IIsWebVirtualDir", {{L"ASPDOTNET_REGIISPATH", L"C:\\Missing\\aspnet_regiis.exe"}}), {},
         L"TazzleMetabase: could not start \"C:\\Missing\\aspnet_regiis.exe\" -s W3SVC/1/ROOT/Reports (error 2)", 1},
        {"1.x library without a folder",
         entry(kApp, 1002, 2, L"IIsWebVirtualDir",
               {{L"ASPDOTNET_REGIISPATH", L"C:\\x\\aspnet_regiis.exe"}, {L"TazzleAttributes", L"2"}, {L"ASPDOTNET_1_DLLPATH", L"isapi.dll"}}),
         {}, L"GetAspNetRegIisCmdVersion1 failed", 1},
        {"exclusion tool answers an error", entry(kApp, 1002, 2, L"IIsWebVirtualDir"),
         [] { setenv("ZAVREL_TEST_CHILD_EXIT_WHEN", "addpath=3", 1); },
         L"TazzleMetabase: \"C:\\Program Files\\Common Files\\web server extensions\\60\\bin\\stsadm.exe\" -o addpath -url "
         L"http://localhost:80/Reports/ -type exclusion answered 3", 1},
        // Last: the key stays denied.
        {"the installer's records withhold access", entry(kApp, 6016, 1, L"1"),
         [] {
             // The installer's records lie under this key. Denying access to it makes the entry
             // fail with error 5, access denied, although the metabase itself could be written.
             const std::wstring records = L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\MetabaseValues";
             ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, records), 0u);
             ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, records, reg::KeyAccess::Deny), 0u);
         },
         L"TazzleMetabase - threw an exception was thrown: error 5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetRuns();
        // An empty std::function tests as false; calling it would throw.
        if (c.prepare) c.prepare();
        const auto context = run(ConfigureTazzleMetabase, c.args, false, 1);
        // Taken back before the next case, whose tools would otherwise fail as well.
        unsetenv("ZAVREL_TEST_CHILD_EXIT_WHEN");
        EXPECT_TRUE(context->loggedEnding(Severity::Error, c.line)) << context->all();
        EXPECT_EQ(runs().size(), c.toolRuns);
        (void)mb::injectBusyAnswers(mb::BusyCall::SaveData, L"", 0);
    }
}

TEST_F(MetabaseActionsIIS6, AKeyHeldOpenElsewhereFailsTheEntryAfterEveryRetry) {
    // The key has to exist before another client can hold it open.
    ASSERT_EQ(mb::createKey(kApp), mb::kOk);
    // This test uses the metabase interface directly, so it needs a COM apartment of its own.
    ASSERT_EQ(platform::com::initialize(), platform::com::kOk);
    std::shared_ptr<mb::AdminBase> other;
    std::uint32_t handle = 0;
    ASSERT_EQ(mb::createAdminBase(mb::kContextAll, other), mb::kOk);
    // The open handle with write permission locks the key, so the action cannot open it for its
    // own write.
    ASSERT_EQ(other->OpenKey(mb::kMasterRootHandle, kApp, mb::kPermissionWrite, 1000, handle), mb::kOk);
    const auto c = run(ConfigureTazzleMetabase, entry(kApp, 6016, 1, L"1"), false, 1);
    EXPECT_TRUE(c->loggedEnding(Severity::Error, L"TazzleMetabase: Entry 'Entry6016'; failed to set data!"));
    // At least ten pauses prove that the action tried again and again before it gave up, and did
    // not fail at the first refusal.
    EXPECT_GE(clock_.pauses.size(), 10u);
    EXPECT_EQ(other->CloseKey(handle), mb::kOk);
    // The object has to be released before COM is left on the next line.
    other.reset();
    platform::com::uninitialize();
    EXPECT_FALSE(hasValue(kApp, 6016));
}

TEST_F(MetabaseActionsIIS6, WhatTheKeyHeldBeforeComesBackAtRemoval) {
    // Somebody else's web application, and a script map the site's keys inherit.
    const std::wstring old = L"/LM/W3SVC/1/ROOT/Old";
    mb::Value keyType;
    keyType.identifier = 1002;
    keyType.userType = 1;
    keyType.texts = {L"IIsWebVirtualDir"};
    // Copies the key type's value and changes what differs, so both values keep user type 1,
    // whereas the installer's entries use 2.
    mb::Value path = keyType;
    path.identifier = 3001;
    path.attributes = mb::kAttributeInherit;
    path.texts = {L"D:\\Theirs"};
    ASSERT_EQ(mb::writeValue(old, keyType), mb::kOk);
    ASSERT_EQ(mb::writeValue(old, path), mb::kOk);
    auto inherited = scriptMaps(34);
    // A map for .rpt is already inherited, so the install has to replace a mapping of the same
    // extension and not just add one.
    inherited.push_back(L".rpt,C:\\Theirs\\r.dll,1");
    ASSERT_EQ(mb::writeValue(L"/LM/W3SVC", multiString(6014, inherited)), mb::kOk);
    ASSERT_EQ(mb::writeValue(old, multiString(6015, {L".a,text/a", L".rpt,text/theirs"})), mb::kOk);

    const Args entries[] = {
        entry(old, 1002, 2, L"IIsWebVirtualDir"),
        entry(old, 3001, 2, L"C:\\Ours"),
        entry(old, 6014, 5, L".rpt,C:\\Ours\\x.dll,1;Rpt"),
        entry(old, 6015, 5, L".rpt,text/ours"),
    };
    // In the second round the key already holds the installer's own values. If these were recorded
    // as the earlier state, removal would bring back C:\Ours instead of D:\Theirs.
    for (int round = 0; round < 2; ++round)  // a repair writes the same entries again
        for (const auto& args : entries) run(ConfigureTazzleMetabase, args);
    mb::Value read;
    ASSERT_EQ(mb::readValue(old, 3001, read), mb::kOk);
    EXPECT_EQ(read.texts, std::vector<std::wstring>{L"C:\\Ours"});
    // The .rpt line is replaced in its place and the unrelated .a line stays.
    EXPECT_EQ(ownTexts(old, 6015), (std::vector<std::wstring>{L".a,text/a", L".rpt,text/ours"}));

    // Removal runs in the order of installation here, so the restored values must not depend on
    // undoing the entries backwards.
    for (const auto& args : entries) run(UnConfigureTazzleMetabase, args);
    ASSERT_EQ(mb::readValue(old, 3001, read), mb::kOk);
    EXPECT_EQ(read.texts, std::vector<std::wstring>{L"D:\\Theirs"});
    // The whole value comes back, attributes included, not just its text.
    EXPECT_EQ(read.attributes, mb::kAttributeInherit);
    ASSERT_EQ(mb::readValue(old, 1002, read), mb::kOk);
    EXPECT_EQ(read.texts, std::vector<std::wstring>{L"IIsWebVirtualDir"});
    EXPECT_FALSE(hasValue(old, 6014));  // inherits the site's maps again, theirs included
    EXPECT_EQ(ownTexts(old, 6015), (std::vector<std::wstring>{L".a,text/a", L".rpt,text/theirs"}));
    EXPECT_EQ(ownTexts(L"/LM/W3SVC", 6014), inherited);
}

// Uses the base fixture, so no web server is installed. The action has to fail with a clear line
// and must not create the key on its own.
TEST_F(MetabaseActions, WithoutTheWebServerNothingIsChangedAndTheActionFails) {
    const auto c = run(ConfigureTazzleMetabase, entry(kApp, 6016, 1, L"513"), false, 1);
    EXPECT_TRUE(c->loggedEnding(Severity::Error, L"TazzleMetabase: Could not initialize metabase handler! Ending action.."));
    EXPECT_FALSE(mb::keyExists(kApp));
}

TEST_F(MetabaseActionsIIS7, AWebApplicationIsCreatedRecordedAndRemovedOnlyWhenItIsOurs) {
    const std::string appcmd = "C:\\Windows\\system32\\inetsrv\\appcmd.exe";
    const Args app = entry(L"/LM/W3SVC/1/ROOT/Reports/Viewer", 3001, 2, L"C:\\Web\\Viewer\\\\");
    // The site is named by WEBSITE_NAME, and the path is what follows ROOT in the key. The two
    // backslashes at the end of the folder are gone.
    const Strings add = {"add", "app", "/site.name:Default Web Site", "/path:/Reports/Viewer", "/physicalPath:C:\\Web\\Viewer"};
    const Strings pool = {"set", "app", "/app.name:Default Web Site/Reports/Viewer", "/applicationPool:Classic .NET AppPool"};
    const Strings remove = {"delete", "app", "Default Web Site/Reports/Viewer"};
    // Checks that appcmd.exe was the program in each run, returns the argument lists and clears
    // the report, so each check below covers one action.
    auto argsOf = [&] {
        std::vector<Strings> all;
        for (const auto& r : runs()) {
            EXPECT_EQ(r.program, appcmd);
            all.push_back(r.args);
        }
        forgetRuns();
        return all;
    };
    reg::Value owned;
    run(ConfigureTazzleMetabase, app);
    EXPECT_EQ(argsOf(), (std::vector<Strings>{add, pool}));
    // The record names the application as appcmd.exe does and keeps the folder without its
    // trailing backslashes.
    ASSERT_EQ(reg::readValue(reg::Hive::LocalMachine, kOwnedKey, L"Default Web Site/Reports/Viewer", owned), 0u);
    EXPECT_EQ(owned.text, L"C:\\Web\\Viewer");
    run(ConfigureTazzleMetabase, app);  // a repair makes our own application anew
    // Because the record marks the application as the installer's own, a repair deletes it first;
    // adding it on top would be refused as a duplicate.
    EXPECT_EQ(argsOf(), (std::vector<Strings>{remove, add, pool}));
    run(UnConfigureTazzleMetabase, app);
    EXPECT_EQ(argsOf(), (std::vector<Strings>{remove}));
    // A result other than 0 means that the record is gone; the next install therefore starts with
    // no claim to the application.
    EXPECT_NE(reg::readValue(reg::Hive::LocalMachine, kOwnedKey, L"Default Web Site/Reports/Viewer", owned), 0u);

    // Somebody else's application: appcmd refuses the duplicate; it is kept, then and at uninstall.
    ScopedVariable exists("ZAVREL_TEST_CHILD_EXIT_WHEN", "add=183");
    const auto c = run(ConfigureTazzleMetabase, app);
    // Code 183 stands for "already exists". The pool is not set after it, since that would change
    // an application that belongs to somebody else.
    EXPECT_EQ(argsOf(), (std::vector<Strings>{add}));
    EXPECT_TRUE(c->logged(Severity::Warning,
                          L"IIS7WebApplication: 'Default Web Site/Reports/Viewer' exists already; it is left as it is and kept at uninstall."));
    // With no record of its own, the uninstall starts no appcmd.exe at all.
    run(UnConfigureTazzleMetabase, app);
    EXPECT_TRUE(argsOf().empty());
}

TEST_F(MetabaseActionsIIS7, AFailingAddFailsTheAction) {
    // Unlike 183, which counts as a foreign application and lets the action succeed, 5 is a real
    // failure and gives the result 1.
    ScopedVariable fails("ZAVREL_TEST_CHILD_EXIT_WHEN", "add=5");
    const auto c = run(ConfigureTazzleMetabase, entry(kApp, 3001, 2, L"C:\\Web"), false, 1);
    EXPECT_TRUE(c->loggedEnding(Severity::Error, L"IIS7WebApplication: adding 'Default Web Site/Reports' answered 5"));
    EXPECT_EQ(runs().size(), 1u);  // no pool for an application that is not there
}

TEST_F(MetabaseActionsIIS7, HandlerMappingsAndRestrictionsBecomeAppcmdLines) {
    fs::create_directories(drive() / "Program Files" / "X");
    testsupport::writeFile(drive() / "Program Files" / "X" / "x.dll", "");
    // Starts behind the opening bracket, so a case can put "/+[" for adding or "/-[" for removing
    // in front of the same text.
    const std::string handler =
        "name='RptHandler',path='*.rpt',verb='*',scriptProcessor='C:\\Tools\\x.dll',modules='IsapiModule',"
        "preCondition='classicMode,runtimeVersionv2.0,bitness32',responseBufferLimit='0']";
    struct Case {
        const char* name;
        uncategorizedtest::ActionEntry action;
        Args args;
        std::vector<Strings> expected;
    };
    // The order matters: a removal runs appcmd.exe only for what was recorded, so each "removed"
    // case follows one that added the same mapping or restriction. A blank in a description
    // becomes an underscore, and an empty one becomes _Vormil_. Entries that have no appcmd.exe
    // form start nothing and still succeed.
    const Case cases[] = {
        {"script map", ConfigureTazzleMetabase, entry(kApp, 6014, 5, L".rpt,C:\\Tools\\x.dll,1;RptHandler"),
         {{"set", "config", "Default Web Site/Reports", "-section:system.webServer/handlers", "/+[" + handler}}},
        {"script map removed", UnConfigureTazzleMetabase, entry(kApp, 6014, 5, L".rpt,C:\\Tools\\x.dll,1;RptHandler"),
         {{"set", "config", "Default Web Site/Reports", "-section:system.webServer/handlers", "/-[" + handler}}},
        {"script map without a handler name", ConfigureTazzleMetabase, entry(kApp, 6014, 5, L".rpt,C:\\Tools\\x.dll,1"), {}},
        {"restriction with a description", ConfigureTazzleMetabase, entry(kApp, 2168, 5, L"1,C:\\Program Files\\X\\x.dll,0,Grp,My Ext"),
         {{"set", "config", "-section:system.webServer/security/isapiCgiRestriction",
           "/+[description='My_Ext',path='C:\\Program Files\\X\\x.dll',allowed='true']"}}},
        {"restriction without group or description", ConfigureTazzleMetabase, entry(kApp, 2168, 5, L"1,C:\\x.dll,0,,"),
         {{"set", "config", "-section:system.webServer/security/isapiCgiRestriction",
           "/+[description='_Vormil_',path='C:\\x.dll',allowed='true']"}}},
        {"restriction removed", UnConfigureTazzleMetabase, entry(kApp, 2168, 5, L"1,C:\\x.dll,0,,"),
         {{"set", "config", "-section:system.webServer/security/isapiCgiRestriction",
           "/-[description='_Vormil_',path='C:\\x.dll',allowed='true']"}}},
        {"no /ROOT/ in the path", ConfigureTazzleMetabase, entry(L"/LM/W3SVC/1", 3001, 2, L"C:\\Web"), {}},
        {"other identifiers", ConfigureTazzleMetabase, entry(kApp, 6016, 1, L"513"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetRuns();
        run(c.action, c.args);
        std::vector<Strings> all;
        for (const auto& r : runs()) all.push_back(r.args);
        EXPECT_EQ(all, c.expected);
    }
    EXPECT_FALSE(mb::keyExists(kApp));  // the metabase is not touched on IIS 7
}

TEST_F(MetabaseActionsIIS7, AddingAMappingThatIsThereAlreadyIsNoFailure) {
    const std::string element =
        "[name='RptHandler',path='*.rpt',verb='*',scriptProcessor='C:\\Tools\\x.dll',modules='IsapiModule',"
        "preCondition='classicMode,runtimeVersionv2.0,bitness32',responseBufferLimit='0']";
    const Args mapping = entry(kApp, 6014, 5, L".rpt,C:\\Tools\\x.dll,1;RptHandler");
    // The rule names the whole last argument with its sign, so it hits the adding or the removing
    // run but not both.
    struct Case {
        const char* name;
        std::string rule;
        uncategorizedtest::ActionEntry action;
        std::int32_t result;
        bool addedFirst;  // the mapping is this product's
    } const cases[] = {
        {"added again (a repair)", "/+" + element + "=183", ConfigureTazzleMetabase, 0, false},
        {"another error at install", "/+" + element + "=5", ConfigureTazzleMetabase, 1, false},
        {"exists at removal", "/-" + element + "=183", UnConfigureTazzleMetabase, 1, true},
    };
    // (Removing what is gone answers 1168, which an exit code of this host cannot carry.)
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a recorded mapping the removal would start nothing and could not fail. The
        // install runs before the rule is set, so it succeeds and leaves the record.
        if (c.addedFirst) run(ConfigureTazzleMetabase, mapping);
        ScopedVariable rule("ZAVREL_TEST_CHILD_EXIT_WHEN", c.rule.c_str());
        // Code 183 is forgiven when adding, as the mapping is then in place, but the same code at
        // removal fails the action.
        run(c.action, mapping, false, c.result);
    }
}

TEST_F(MetabaseActionsIIS7, MappingsAndRestrictionsAreRemovedOnlyWhenTheInstallAddedThem) {
    const std::wstring installer = L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\";
    // A mapping is recorded by application and handler name, joined by a bar; a restriction is
    // recorded by the path of its library. Each kind has its own key below the installer's.
    struct Case {
        const char* name;
        Args args;
        std::wstring records;
        std::wstring record;
        std::wstring logName;
    } const cases[] = {
        {"handler mapping", entry(kApp, 6014, 5, L".rpt,C:\\Tools\\x.dll,1;RptHandler"), L"HandlerMappings",
         L"Default Web Site/Reports|RptHandler", L"IIS7HandlerMappings"},
        {"restriction", entry(kApp, 2168, 5, L"1,C:\\Tools\\x.dll,0,Grp,My Ext"), L"WebServiceRestrictions",
         L"C:\\Tools\\x.dll", L"IIS7WebServiceRestriction"},
    };
    // Reduces each run to one character: the last argument begins with "/+[" or "/-[", so its
    // second character tells adding from removing. A run without arguments shows as a question
    // mark.
    auto signs = [&] {
        std::string all;
        for (const auto& r : runs()) all += r.args.empty() ? '?' : r.args.back()[1];
        forgetRuns();
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reg::Value recorded;
        const std::wstring key = installer + c.records;
        // Added by the install: recorded, kept through a repair, removed at uninstall.
        run(ConfigureTazzleMetabase, c.args);
        EXPECT_EQ(reg::readValue(reg::Hive::LocalMachine, key, c.record, recorded), 0u);
        {
            ScopedVariable exists("ZAVREL_TEST_CHILD_EXIT_WHEN", "set=183");
            // This is the repair: appcmd.exe now reports a duplicate, but it is the installer's
            // own, so the record must survive. Losing it here would leave the mapping behind at
            // uninstall.
            run(ConfigureTazzleMetabase, c.args);
        }
        EXPECT_EQ(reg::readValue(reg::Hive::LocalMachine, key, c.record, recorded), 0u);
        run(UnConfigureTazzleMetabase, c.args);
        // Install and repair each tried to add, then the uninstall removed once.
        EXPECT_EQ(signs(), "++-");
        EXPECT_NE(reg::readValue(reg::Hive::LocalMachine, key, c.record, recorded), 0u);

        // There before the install (appcmd refuses the duplicate): neither recorded nor removed.
        {
            ScopedVariable exists("ZAVREL_TEST_CHILD_EXIT_WHEN", "set=183");
            // The same answer, 183, now means the opposite, because the uninstall above deleted
            // the record: the mapping belongs to somebody else.
            const auto added = run(ConfigureTazzleMetabase, c.args);
            EXPECT_TRUE(added->logged(Severity::Warning, c.logName + L": '" + c.record +
                                                              L"' exists already; it is left as it is and kept at uninstall."));
        }
        const auto removed = run(UnConfigureTazzleMetabase, c.args);
        // Just the refused attempt to add shows up; the uninstall started nothing.
        EXPECT_EQ(signs(), "+");
        EXPECT_TRUE(removed->loggedContaining(L"'" + c.record + L"' was not added by this product; it is left in place."));
    }
}

TEST_F(MetabaseActionsIIS7, NoSiteNameOrDataCanAddAnArgument) {
    // The quote inside the name would end the quoted argument early if it were not escaped, and
    // /commit:"apphost would then reach appcmd.exe as a switch.
    const std::wstring site = L"Evil\" /commit:\"apphost";
    const auto c = run(ConfigureTazzleMetabase,
                       entry(L"/LM/W3SVC/1/ROOT/My App\\\"", 3001, 2, L"C:\\Web \"x\" App\\", {{L"WEBSITE_NAME", site}}));
    auto tools = runs();
    ASSERT_EQ(tools.size(), 2u) << c->all();
    // The name arrives whole behind /site.name:, quotes included. The backslash and quote in the
    // application path survive too, while the folder loses its last backslash.
    EXPECT_EQ(tools[0].args, (Strings{"add", "app", "/site.name:Evil\" /commit:\"apphost", "/path:/My App\\\"",
                                      "/physicalPath:C:\\Web \"x\" App"}));
    // The four are set, app, the application's name and its pool; a name that split would raise
    // the number.
    EXPECT_EQ(tools[1].args.size(), 4u);

    forgetRuns();
    // In the handler element the values stand between single quotes, so this name would close its
    // own value and add a second path. Quoting for the command line cannot prevent that, so the
    // entry is refused before any program starts.
    const auto quote = run(ConfigureTazzleMetabase, entry(kApp, 6014, 5, L".rpt,C:\\x.dll,1;Rpt',path='*"), false, 1);
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(quote->loggedContaining(L"holds a ' that appcmd cannot take"));
}

TEST_F(MetabaseActionsIIS7, VirtualDirectoriesStillGetTheirExclusionAndRegistration) {
    installSharePoint();
    // A TazzleAttributes of 2 selects the 1.x tool, so the path in ASPDOTNET_REGIISPATH, where no
    // program exists, must be passed over.
    run(ConfigureTazzleMetabase,
        entry(kApp, 1002, 2, L"IIsWebVirtualDir",
              {{L"ASPDOTNET_REGIISPATH", L"C:\\x\\aspnet_regiis.exe"}, {L"TazzleAttributes", L"2"},
               {L"ASPDOTNET_1_DLLPATH", L"C:\\Windows\\Microsoft.NET\\Framework\\v1.1.4322\\aspnet_isapi.dll"}}));
    const auto tools = runs();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].args, (Strings{"-o", "addpath", "-url", "http://localhost:80/Reports/", "-type", "exclusion"}));
    // The folder comes from the library path: aspnet_isapi.dll is replaced by aspnet_regiis.exe
    // beside it.
    EXPECT_EQ(tools[1].program, "C:\\Windows\\Microsoft.NET\\Framework\\v1.1.4322\\aspnet_regiis.exe");
    EXPECT_EQ(tools[1].args, (Strings{"-s", "W3SVC/1/ROOT/Reports"}));
}
