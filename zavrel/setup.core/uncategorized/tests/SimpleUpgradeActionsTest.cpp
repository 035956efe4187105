// SimpleUpgradeActionsTest.cpp — stopping, starting and disabling the older servers and the
// upgrade manager's run, against a recording stand-in for the older platform's programs and
// services of the service table that run the test child.
#include <zavrel/uncategorized/SimpleUpgrade.h>

#include "SimpleUpgradeSteps.h"
#include "SimpleUpgradeTestSupport.h"

#include <platform/CommandLine.h>
#include <platform/HostPath.h>
#include <platform/Services.h>

#include <FakeWaitClock.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace svc = platform::services;
using namespace uncategorizedtest;

// The text is split at semicolons and parsed in two steps: `wanted` needs a first piece of "1" and
// at least four pieces, while the three flags come from pieces two to four. "0;true;true;true" is
// therefore not wanted but still has its flags set.
TEST(SimpleUpgradeConditions, ListPiecesAndFlags) {
    struct Case {
        std::wstring text;
        bool wanted, a, b, c;
    };
    // "1; TRUE ;False;tRuE;extra" shows that pieces are trimmed, that case is ignored and that a
    // fifth piece changes nothing. "1;true;false" has only three pieces, so even its readable
    // "true" is dropped and every flag stays false. Words such as "yes" or "on" count as false.
    const Case cases[] = {
        {L"1;true;false;false", true, true, false, false},
        {L"1;false;false;true", true, false, false, true},
        {L"1; TRUE ;False;tRuE;extra", true, true, false, true},
        {L"0;true;true;true", false, true, true, true},
        {L"1;true;false", false, false, false, false},
        {L"", false, false, false, false},
        {L"1;yes;1;on", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.text));
        const auto parsed = uncategorized::parseConditions(c.text);
        EXPECT_EQ(parsed.wanted, c.wanted);
        EXPECT_EQ(parsed.flagA, c.a);
        EXPECT_EQ(parsed.flagB, c.b);
        EXPECT_EQ(parsed.flagC, c.c);
    }
}

// With five or more pieces, everything between the third piece and the last is taken as the
// password. "old;6400;Admin;se;cr;et;secEnterprise" has seven pieces, and pieces four to six
// collapse into one mask, so the log does not even show how many semicolons the password held.
// With fewer pieces the mask swallows all that follows the port, at the price of hiding the user
// or the authentication too.
TEST(SimpleUpgradeConditions, PasswordPieceMaskedForTheLog) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"old;6400;Admin;s3cret;secEnterprise", L"old;6400;Admin;********;secEnterprise"},
        {L"old;6400;Admin;se;cr;et;secEnterprise", L"old;6400;Admin;********;secEnterprise"},
        // Fewer than five pieces: the password may stand in any piece after the port.
        {L"old;6400;Admin;s3cret", L"old;6400;********"},
        {L"old;6400;s3cret;secEnterprise", L"old;6400;********"},
        {L"old;6400;s3cret", L"old;6400;********"},
        {L"old;6400", L"old;6400"},
        {L"", L""},
    };
    for (const auto& [text, masked] : cases) {
        SCOPED_TRACE(platform::toUtf8(text));
        EXPECT_EQ(uncategorized::MaskedSystemText(text), masked);
    }
}

namespace {

// The blank, the quote and the non-ASCII letter would each expose a step that splits, quotes or
// converts the password wrongly on its way to a program.
const std::wstring kPassword = L"pa ss\"w\u00f6rd";

class SimpleUpgradeActions : public testing::Test {
protected:
    void SetUp() override {
        SetMachineText(kYarvelSharedKey, L"BINDIR", L"C:\\Yarvel\\bin\\");
        WriteRecordingTool(root_.drive() / "Yarvel" / "bin" / "cfgmanager");
        WriteRecordingTool(root_.drive() / "jre" / "bin" / "java");
    }
    /// The server arguments of a 4.0-line run, and the condition list.
    static std::map<std::wstring, std::wstring> serverArguments(const std::wstring& conditions) {
        // No server list is included, because the actions read differently named lists and each
        // test adds the ones it needs. The machine name becomes the prefix of a server, as in
        // "OLDBOX.srvA", and the CMS name and port are joined to "oldcms:6400".
        return {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", conditions},
                {L"SIMPLEUPGRADE_MACHINE_NAME", L"OLDBOX"},
                {L"SIMPLEUPGRADE_Brivo_CMSNAME", L"oldcms"},
                {L"SIMPLEUPGRADE_Brivo_PORT", L"6400"},
                {L"SIMPLEUPGRADE_Brivo_ADMINISTRATOR", L"Admin istrator"},
                {L"SIMPLEUPGRADE_Brivo_PASSSWORD", kPassword},
                {L"SIMPLEUPGRADE_Brivo_AUTHENTICATION", L"secEnterprise"}};
    }
    /// The report lines of the configuration manager's run for one server.
    static std::vector<std::string> serverRun(const std::string& word, const std::string& server) {
        // The order matters, since tests compare the whole report. The lone "-" after "-password"
        // takes the place of the password, which must turn up as the "stdin:" line instead.
        return {"run:cfgmanager", "arg:-" + word, "arg:OLDBOX." + server, "arg:-cms", "arg:oldcms:6400",
                "arg:-username", "arg:Admin istrator", "arg:-password", "arg:-", "arg:-authentication",
                "arg:secEnterprise", "stdin:" + platform::toUtf8(kPassword)};
    }
    // Every recorded line is searched, whatever its severity, and the offending line is printed
    // when the secret is found.
    static void expectNoSecretLogged(const RecordingContext& context, const std::wstring& secret) {
        for (const auto& line : context.lines) EXPECT_EQ(line.second.find(secret), std::wstring::npos) << platform::toUtf8(line.second);
    }
    std::vector<std::string> report() const { return ReportLines(report_); }

    // Members are initialised in the order of declaration: `report_` is built from `root_`, and
    // `reportVariable_` from `report_`. Reordering them would read a member before it is
    // constructed.
    OlderPlatformRoot root_;
    testsupport::FakeWaitClock clock_;
    fs::path report_ = root_.path() / "tools.report";
    testsupport::ScopedEnvironmentVariable reportVariable_{"UPGRADE_TOOL_REPORT", report_.c_str()};
};

}  // namespace

TEST_F(SimpleUpgradeActions, NoSimpleUpgradeOnlyLogs) {
    // Each entry is paired with its name because the expected log lines begin with that name in
    // brackets.
    const std::pair<uncategorizedtest::ActionEntry, const wchar_t*> actions[] = {
        {SimpleUpgradePreparation, L"SimpleUpgradePreparation"},
        {SimpleUpgradeStopOldBrivoServers, L"SimpleUpgradeStopOldBrivoServers"},
        {SimpleUpgradeStartOldBrivoServers, L"SimpleUpgradeStartOldBrivoServers"},
        {SimpleUpgradeDisableOldBrivoServers, L"SimpleUpgradeDisableOldBrivoServers"},
        {SimpleUpgradeRunUpgradeManager, L"SimpleUpgradeRunUpgradeManager"},
    };
    for (const auto& [entry, name] : actions) {
        // The upgrade manager accepts only the text "1" itself, not a list.
        for (const wchar_t* conditions : {L"0;true;true;true", L"1;true;false", L"1;true;false;false"}) {
            // A complete list with the first flag set is a real request for the four server
            // actions, so they skip it. The upgrade manager's action still has to decline it.
            const bool wanted = std::wstring(conditions) == L"1;true;false;false";
            if (wanted && entry != SimpleUpgradeRunUpgradeManager) continue;
            SCOPED_TRACE(platform::toUtf8(std::wstring(name) + L" " + conditions));
            auto arguments = serverArguments(conditions);
            // The stop and disable actions get a server to work on, so an empty report shows that
            // the conditions held them back and not an empty list.
            arguments[L"SIMPLEUPGRADE_Norsa_SERVERS_LIST"] = L"srvA";
            const auto run = runAction(entry, arguments);
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(run.useCountAfter, 1);
            EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[" + std::wstring(name) + L"] Running"));
            EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[" + std::wstring(name) + L"] No simple upgrade")) << run.context->all();
            EXPECT_TRUE(run.context->properties.empty());
        }
    }
    EXPECT_TRUE(report().empty()) << "no program ran";
}

TEST_F(SimpleUpgradeActions, StopStartAndDisableDriveTheConfigurationManager) {
    struct Case {
        const char* name;
        uncategorizedtest::ActionEntry entry;
        std::map<std::wstring, std::wstring> lists;
        std::vector<std::pair<std::string, std::string>> runs;  // command word, server
    };
    // " srvA ; ;srvB;" splits into four or more pieces, of which only srvA and srvB have text left
    // after trimming. The first case also hands over "svc115" in the list of the 11.5 line, which
    // must cause no run here.
    const Case cases[] = {
        {"stop, trimmed names, empty pieces name no server", SimpleUpgradeStopOldBrivoServers,
         {{L"SIMPLEUPGRADE_Norsa_SERVERS_LIST", L" srvA ; ;srvB;"}, {L"SIMPLEUPGRADE_SERVERS_LIST", L"svc115"}},
         {{"managedstop", "srvA"}, {"managedstop", "srvB"}}},
        {"start stops its stop list first", SimpleUpgradeStartOldBrivoServers,
         {{L"SIMPLEUPGRADE_START_Norsa_SERVERS_LIST", L"srvA;srvB"}, {L"SIMPLEUPGRADE_STOP_Norsa_SERVERS_LIST", L"srvC"}},
         {{"managedstop", "srvC"}, {"managedstart", "srvA"}, {"managedstart", "srvB"}}},
        {"disable", SimpleUpgradeDisableOldBrivoServers, {{L"SIMPLEUPGRADE_Norsa_SERVERS_LIST", L"srvA"}}, {{"disable", "srvA"}}},
    };
    for (const auto& c : cases) {
        // The second list sets the last two flags together. The configuration manager must still
        // be used, and the service branch must not run as well: it would fail the action over
        // "svc115", a service that was never created.
        for (const wchar_t* conditions : {L"1;true;false;false", L"1;false;TRUE;true"}) {
            SCOPED_TRACE(std::string(c.name) + " " + platform::toUtf8(conditions));
            fs::remove(report_);
            auto arguments = serverArguments(conditions);
            // `insert` keeps entries that already exist, which is harmless here because none of
            // the list names occurs in `serverArguments`.
            arguments.insert(c.lists.begin(), c.lists.end());
            const auto run = runAction(c.entry, arguments);
            ASSERT_EQ(run.result, 0) << run.context->all();
            std::vector<std::string> expected;
            for (const auto& [word, server] : c.runs) {
                const auto lines = serverRun(word, server);
                expected.insert(expected.end(), lines.begin(), lines.end());
            }
            // Each value is one argument whatever it holds; the password comes on standard input.
            EXPECT_EQ(report(), expected);
            expectNoSecretLogged(*run.context, kPassword);
            const auto& first = c.runs.front();
            // The logged command line differs from the real one: it shows quotes and a mask,
            // whereas the program receives unquoted values and "-" for the password. Only the
            // first run of each case is checked in the log.
            const std::wstring logged = L"\"C:\\Yarvel\\bin\\cfgmanager.exe\" -" + platform::fromUtf8(first.first) + L" \"OLDBOX." +
                                        platform::fromUtf8(first.second) +
                                        L"\" -cms \"oldcms:6400\" -username \"Admin istrator\" -password ******** -authentication \"secEnterprise\"";
            EXPECT_TRUE(run.context->loggedEnding(Severity::Info, logged)) << run.context->all();
        }
    }
}

// The blocks share one system root and do not restore what they remove, so their order matters:
// first the tool fails, then it is deleted, then its recorded folder goes too.
TEST_F(SimpleUpgradeActions, AFailedServerStepFailsTheActionAfterTheOthersRan) {
    auto arguments = serverArguments(L"1;true;false;false");
    arguments[L"SIMPLEUPGRADE_Norsa_SERVERS_LIST"] = L"srvA;srvB";
    {
        SCOPED_TRACE("the configuration manager refuses");
        testsupport::ScopedEnvironmentVariable failing("UPGRADE_TOOL_EXIT", "3");
        const auto run = runAction(SimpleUpgradeStopOldBrivoServers, arguments);
        EXPECT_EQ(run.result, 1);
        const auto lines = report();
        // Two runs show that the failure for srvA did not keep srvB from being tried. "Done" is
        // logged even though the action returns 1.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("run:cfgmanager")), 2);
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[SimpleUpgradeStopOldBrivoServers] managedstop of srvB failed: the configuration manager returned 3"));
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[SimpleUpgradeStopOldBrivoServers] Done"));
    }
    {
        SCOPED_TRACE("a password holding a line break");
        // The two runs of the block above are still in the report and would hide whether this
        // block started a program.
        fs::remove(report_);
        auto broken = arguments;
        // The program reads its password as one line, so "se\ncret" would arrive as "se" with
        // "cret" as a stray second line. The action has to refuse before starting anything.
        broken[L"SIMPLEUPGRADE_Brivo_PASSSWORD"] = L"se\ncret";
        const auto run = runAction(SimpleUpgradeStopOldBrivoServers, broken);
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(report().empty()) << "a cut password never reaches the configuration manager";
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[SimpleUpgradeStopOldBrivoServers] the administrator's password holds a line "
                                                              L"break; it cannot be handed to the configuration manager"));
        // Searching for the tail alone also catches a log line that shows only the part after the
        // break.
        expectNoSecretLogged(*run.context, L"cret");
    }
    {
        SCOPED_TRACE("the configuration manager is missing");
        fs::remove(root_.drive() / "Yarvel" / "bin" / "cfgmanager");
        const auto run = runAction(SimpleUpgradeDisableOldBrivoServers, arguments);
        EXPECT_EQ(run.result, 1);
        int missing = 0;
        // The path is looked up again for each server, so srvA and srvB each leave their own line.
        for (const auto& line : run.context->lines) missing += line.second.ends_with(L"PathFileExists fails [2]") ? 1 : 0;
        EXPECT_EQ(missing, 2) << "one line per server";
    }
    {
        SCOPED_TRACE("no binaries folder recorded");
        ASSERT_EQ(platform::registry::deleteValue(platform::registry::Hive::LocalMachine, kYarvelSharedKey, L"BINDIR"), 0u);
        const auto run = runAction(SimpleUpgradeStopOldBrivoServers, arguments);
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"PathFileExists fails [2]")) << run.context->all();
    }
}

// The steps build on each other: the services are started, must survive the disable action, and
// are then stopped. With only the last flag set, the actions work on services named in the lists
// without the "Norsa" part.
TEST_F(SimpleUpgradeActions, ElevenFiveLineStopsAndStartsItsServices) {
    for (const wchar_t* name : {L"SvcA", L"SvcB"}) {
        svc::Config config;
        config.name = name;
        config.displayName = name;
        // The sleep option keeps the child alive, so that a started service is still running when
        // its state is queried.
        config.commandLine = platform::fromUtf8(testprograms::childProgram().string()) + L" --sleep=60000";
        ASSERT_EQ(svc::createService(config), 0u);
    }
    // A failed query yields 0 in place of a state.
    const auto state = [](const wchar_t* name) {
        svc::Status status;
        return svc::queryStatus(name, status) == 0 ? status.currentState : 0u;
    };
    // The blank before SvcB must be trimmed, or the service would not be found and the log line
    // would not end in "start service: SvcB". An empty stop list is no failure.
    auto start = runAction(SimpleUpgradeStartOldBrivoServers, {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", L"1;false;false;true"},
                                                               {L"SIMPLEUPGRADE_START_SERVERS_LIST", L"SvcA; SvcB"},
                                                               {L"SIMPLEUPGRADE_STOP_SERVERS_LIST", L""}});
    ASSERT_EQ(start.result, 0) << start.context->all();
    EXPECT_TRUE(start.context->loggedEnding(Severity::Info, L"start service: SvcB"));
    EXPECT_EQ(state(L"SvcA"), svc::kStateRunning);
    EXPECT_EQ(state(L"SvcB"), svc::kStateRunning);

    // Disabling leaves the 11.5 line's services alone.
    const auto disable = runAction(SimpleUpgradeDisableOldBrivoServers,
                                   {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", L"1;false;false;true"}, {L"SIMPLEUPGRADE_SERVERS_LIST", L"SvcA"}});
    EXPECT_EQ(disable.result, 0);
    EXPECT_EQ(state(L"SvcA"), svc::kStateRunning);

    // A service that is not there fails the action; the others are still stopped.
    const auto stop = runAction(SimpleUpgradeStopOldBrivoServers,
                                {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", L"1;false;false;true"}, {L"SIMPLEUPGRADE_SERVERS_LIST", L"SvcA;Missing;SvcB"}});
    // The missing service stands between two real ones, so a stopped SvcB proves that the loop
    // went on after the failure.
    EXPECT_EQ(stop.result, 1) << stop.context->all();
    EXPECT_TRUE(stop.context->loggedEnding(Severity::Info, L"the service did not stop: Missing"));
    EXPECT_EQ(state(L"SvcA"), svc::kStateStopped);
    EXPECT_EQ(state(L"SvcB"), svc::kStateStopped);
    // `SetUp` has put the configuration manager in place, so an empty report means it was not
    // called, not that it could not be found.
    EXPECT_TRUE(report().empty()) << "the configuration manager is not used for the 11.5 line";
}

namespace {

// The folders are given with and without a closing backslash on purpose: "C:\jre\bin" and
// "C:\logs" need one added, "C:\Upgrade Manager\" must not get a second. The two passwords differ,
// so a swap of source and destination would show.
std::map<std::wstring, std::wstring> upgradeManagerArguments() {
    return {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", L"1"},
            {L"SIMPLEUPGRADE_JAVAHOME", L"C:\\jre\\bin"},
            {L"SIMPLEUPGRADE_JAR", L"C:\\Upgrade Manager\\"},
            {L"SIMPLEUPGRADE_LOCALE", L"de_DE"},
            {L"SIMPLEUPGRADE_SOURCE", L"oldbox;6400;Admin;" + kPassword + L";secEnterprise"},
            {L"SIMPLEUPGRADE_DESTINATION", L"newbox;6410;Administrator;n\u00e9w-s3cret;secLDAP"},
            {L"SIMPLEUPGRADE_LOGFILELOCATION", L"C:\\logs"}};
}

}  // namespace

TEST_F(SimpleUpgradeActions, UpgradeManagerGetsOneArgumentPerValueAndPasswordsOnItsInput) {
    const auto run = runAction(SimpleUpgradeRunUpgradeManager, upgradeManagerArguments());
    ASSERT_EQ(run.result, 0) << run.context->all();
    const std::vector<std::string> expected{
        "run:java",
        "arg:-jar", "arg:" + platform::toHostPath(L"C:\\Upgrade Manager\\upgrademanager.jar").string(),
        "arg:-locale", "arg:de_DE", "arg:-mode", "arg:livetolive",
        "arg:-source", "arg:oldbox:6400", "arg:-sourceusername", "arg:Admin", "arg:-sourcepassword", "arg:-",
        "arg:-sourceauthentication", "arg:secEnterprise",
        "arg:-destination", "arg:newbox:6410", "arg:-destinationusername", "arg:Administrator", "arg:-destinationpassword", "arg:-",
        "arg:-destinationauthentication", "arg:secLDAP",
        "arg:-logfile", "arg:" + platform::toHostPath(L"C:\\logs").string() + "/",
        "stdin:" + platform::toUtf8(kPassword), "stdin:" + platform::toUtf8(L"n\u00e9w-s3cret")};
    EXPECT_EQ(report(), expected);
    const std::wstring tag = L"[SimpleUpgradeRunUpgradeManager]";
    // The lists are logged with the password piece masked and the other four pieces readable.
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, tag + L" sSource = [oldbox;6400;Admin;********;secEnterprise]"));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, tag + L" sDestination = [newbox;6410;Administrator;********;secLDAP]"));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, tag + L" sJavahome = [C:\\jre\\bin]"));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, tag + L" Done"));
    expectNoSecretLogged(*run.context, kPassword);
    expectNoSecretLogged(*run.context, L"n\u00e9w-s3cret");
}

TEST_F(SimpleUpgradeActions, UpgradeManagerFailuresFailTheAction) {
    const std::wstring tag = L"[SimpleUpgradeRunUpgradeManager]";
    const std::wstring fiveElements =
        tag + L" SIMPLEUPGRADE_SOURCE or SIMPLEUPGRADE_DESTINATION must have 5 elements machine;port;user;password;authentication";
    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> changes;
        const char* exitCode;
        std::wstring line;
    };
    const Case cases[] = {
        {"four pieces, the user left out", {{L"SIMPLEUPGRADE_SOURCE", L"oldbox;6400;se-cret;secEnterprise"}}, nullptr, fiveElements},
        {"a password holding ';'", {{L"SIMPLEUPGRADE_DESTINATION", L"newbox;6410;Administrator;se;cret;secLDAP"}}, nullptr, fiveElements},
        {"a password holding a line break", {{L"SIMPLEUPGRADE_SOURCE", L"oldbox;6400;Admin;se\ncret;secEnterprise"}}, nullptr,
         tag + L" a password holds a line break; it cannot be handed to the upgrade manager"},
        {"no Java folder", {{L"SIMPLEUPGRADE_JAVAHOME", L""}}, nullptr,
         tag + L" SIMPLEUPGRADE_JAVAHOME, SIMPLEUPGRADE_JAR and SIMPLEUPGRADE_LOGFILELOCATION must not be empty"},
        {"no Java runtime", {{L"SIMPLEUPGRADE_JAVAHOME", L"C:\\nojre\\"}}, nullptr,
         tag + L" the Java runtime could not be started [2]: C:\\nojre\\java.exe"},
        {"the upgrade manager fails", {}, "2", tag + L" Failure [0, 2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto arguments = upgradeManagerArguments();
        // Assignment overwrites the good value here, where `insert` would have kept it.
        for (const auto& [name, value] : c.changes) arguments[name] = value;
        testsupport::ScopedEnvironmentVariable exitCode("UPGRADE_TOOL_EXIT", c.exitCode);
        const auto run = runAction(SimpleUpgradeRunUpgradeManager, arguments);
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, c.line)) << run.context->all();
        // "cret" is the common tail of the passwords in the changed entries and also of the
        // default destination password, so one search serves every case.
        expectNoSecretLogged(*run.context, L"cret");
    }
}
