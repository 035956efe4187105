// ServiceActionsTest.cpp — the service actions over the service table of a temporary system
// root, with the test child as the service program and a wait clock whose pauses cost no time.
#include <zavrel/uncategorized/Uncategorized.h>

#include "ServiceList.h"
#include "UncategorizedTestSupport.h"

#include <platform/Services.h>

#include <FakeWaitClock.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace svc = platform::services;
using uncategorizedtest::runAction;

TEST(UncategorizedSplitList, PiecesTrimmedAndKept) {
    // Each separator ends a piece, and what follows the last one counts if it has at least one
    // character, even a blank. So " SvcA ; ;SvcB;" gives three pieces with an empty one in the
    // middle, ";" gives one empty piece and not two, and "\tA B \t;  " gives "A B" and then an
    // empty piece from the two blanks. An empty text still gives one empty piece. Blanks inside a
    // piece stay.
    const std::pair<std::wstring, std::vector<std::wstring>> cases[] = {
        {L" SvcA ; ;SvcB;", {L"SvcA", L"", L"SvcB"}},
        {L"", {L""}},
        {L";", {L""}},
        {L"A", {L"A"}},
        {L"A;;B", {L"A", L"", L"B"}},
        {L"\tA B \t;  ", {L"A B", L""}},
        {L"Dienst \u00fc;", {L"Dienst \u00fc"}},
    };
    for (const auto& [text, pieces] : cases) {
        SCOPED_TRACE(platform::toUtf8(text));
        EXPECT_EQ(uncategorized::splitList(text), pieces);
    }
}

namespace {

// Each test gets its own service table in a fresh root, with the test child installed as the
// service program. The static helpers take no state from the fixture; they reach the table through
// the actions and the platform's service calls, so they work while root_ is alive.
class ServiceActions : public testing::Test {
protected:
    void SetUp() override {
        // The service program under a folder with a blank, as products install them.
        uncategorizedtest::placeTool(root_.path() / "drives" / "c", "Program Files/Tazzle Svc/svc.exe");
    }
    // Display name and description are derived from the service name, so a test can check them
    // without passing them in: "SvcA" becomes "SvcA display" and "runs SvcA".
    static std::int32_t create(const std::wstring& name) {
        const auto run = runAction(CreateTazzleNTService, {{L"SERVICENAME_TazzleNTService", name},
                                                           {L"SERVICE_BIN_PATH_TazzleNTService", kProgram},
                                                           {L"DISPLAYNAME_TazzleNTService", name + L" display"},
                                                           {L"DESCRIPTION_TazzleNTService", L"runs " + name}});
        return run.result;
    }
    // Returns 0 when the status cannot be read, which the tests take as "no such service". The
    // wait loop after the deletion depends on this to notice that the record has gone.
    static std::uint32_t state(const std::wstring& name) {
        svc::Status status;
        return svc::queryStatus(name, status) == 0 ? status.currentState : 0;
    }
    static bool exists(const std::wstring& name) {
        svc::Config config;
        return svc::queryConfig(name, config) == 0;
    }
    static uncategorizedtest::ActionRun runOn(uncategorizedtest::ActionEntry entry, const std::wstring& names) {
        return runAction(entry, {{L"SERVICENAME_TazzleNTService", names}});
    }

    // The path holds a blank and is given without quotes, with an option behind it. The create
    // action has to find where the program ends, and the test expects the quotes around the path
    // alone, with --sleep left outside them.
    static inline const std::wstring kProgram = L"C:\\Program Files\\Tazzle Svc\\svc.exe --sleep=60000";
    testsupport::TempSystemRoot root_;
    testsupport::FakeWaitClock clock_;
};

}  // namespace

// The steps build on each other: created, started, checked, stopped, disabled, started again,
// deleted. Moving one changes what the later ones see; for example, SvcA must be stopped and
// disabled before the second start, and SvcB must be running when the deletion comes.
TEST_F(ServiceActions, WholeLifeOfTwoServices) {
    ASSERT_EQ(create(L"SvcA"), 0);
    ASSERT_EQ(create(L"SvcB"), 0);
    svc::Config config;
    ASSERT_EQ(svc::queryConfig(L"SvcA", config), 0u);
    // The program's path is stored quoted: a blank in it cannot start another program.
    EXPECT_EQ(config.commandLine, L"\"C:\\Program Files\\Tazzle Svc\\svc.exe\" --sleep=60000");
    EXPECT_EQ(config.displayName, L"SvcA display");
    EXPECT_EQ(config.description, L"runs SvcA");
    // Start type and dependencies are not among the arguments that create() passes, so these
    // values come from the action itself.
    EXPECT_EQ(config.startType, svc::kStartAuto);
    EXPECT_EQ(config.dependencies, (std::vector<std::wstring>{L"EventLog", L"Tcpip", L"RpcSs"}));

    // Blanks around a name and an empty entry between separators must do no harm. The same text
    // serves start, stop and delete, each of which has to act on SvcA and SvcB and pass over the
    // empty piece.
    const std::wstring list = L" SvcA ; ;SvcB;";
    auto run = runOn(StartTazzleNTService, list);
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(state(L"SvcA"), svc::kStateRunning);
    EXPECT_EQ(state(L"SvcB"), svc::kStateRunning);
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"Starting Tazzle service: SvcA"));
    EXPECT_EQ(runOn(StartTazzleNTService, list).result, 0) << "already running";

    // Property_Flag carries the name of the property that receives the answer. A service that does
    // not exist is answered with "false" and result 0, not reported as a failure.
    for (const auto& [name, expected] : {std::pair{L"SvcA", L"true"}, std::pair{L"Missing", L"false"}}) {
        run = runAction(CheckTazzleNTService, {{L"SERVICENAME_TazzleNTService", name}, {L"Property_Flag", L"IsUp"}});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.context->properties[L"IsUp"], expected);
    }

    run = runOn(StopTazzleNTService, list);
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(state(L"SvcA"), svc::kStateStopped);
    EXPECT_EQ(state(L"SvcB"), svc::kStateStopped);
    EXPECT_EQ(runOn(StopTazzleNTService, list).result, 0) << "already stopped";
    run = runAction(CheckTazzleNTService, {{L"SERVICENAME_TazzleNTService", L"SvcB"}, {L"Property_Flag", L"IsUp"}});
    EXPECT_EQ(run.context->properties[L"IsUp"], L"false") << "installed but stopped";

    // Unlike start and stop, disabling accepts a missing service in the list and still returns 0.
    run = runOn(DiableTazzleNTServices, L"SvcA;Missing");
    EXPECT_EQ(run.result, 0) << run.context->all();
    ASSERT_EQ(svc::queryConfig(L"SvcA", config), 0u);
    EXPECT_EQ(config.startType, svc::kStartDisabled);
    // A disabled service does not start; the second of the list still does.
    run = runOn(StartTazzleNTService, L"SvcA;SvcB");
    EXPECT_EQ(run.result, 1) << run.context->all();
    EXPECT_TRUE(run.context->logged(Severity::Error, L"Tazzle service did not start: SvcA"));
    EXPECT_EQ(state(L"SvcB"), svc::kStateRunning);

    // Deleting does not stop first: the running one goes once it is stopped.
    run = runOn(DeleteTazzleNTService, list);
    EXPECT_EQ(run.result, 0) << run.context->all();
    // SvcA is already stopped here, because its last start was refused, so its record goes at
    // once. SvcB is running and stays in the table, marked for deletion, until it stops.
    EXPECT_FALSE(exists(L"SvcA"));
    EXPECT_EQ(state(L"SvcB"), svc::kStateRunning);
    svc::Status status;
    EXPECT_EQ(svc::stopService(L"SvcB", status), 0u);
    // The record goes once the service is seen stopped.
    for (int poll = 0; poll < 500 && state(L"SvcB") != 0; ++poll) clock_.sleepMs(100);
    EXPECT_FALSE(exists(L"SvcB"));
    // 1060 is the Windows error for a service that does not exist. Deleting such a service logs
    // the code as information and still succeeds, so an uninstall can be repeated.
    run = runOn(DeleteTazzleNTService, L"SvcA");
    EXPECT_EQ(run.result, 0) << "already gone";
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"Removing Tazzle service: failure [1060]")) << run.context->all();
}

TEST_F(ServiceActions, RefusalsAndFailures) {
    // Creating needs a name and a program; a name in use is refused.
    for (const auto& [name, path] : {std::pair{L"", L"C:\\a.exe"}, std::pair{L"SvcA", L""}}) {
        const auto run = runAction(CreateTazzleNTService, {{L"SERVICENAME_TazzleNTService", name},
                                                           {L"SERVICE_BIN_PATH_TazzleNTService", path}});
        EXPECT_EQ(run.result, 1);
        EXPECT_FALSE(exists(L"SvcA"));
        // Also checks that no record was made under the empty name, which the first pair would
        // leave behind if the name were not tested first.
        EXPECT_FALSE(exists(L""));
    }
    ASSERT_EQ(create(L"SvcA"), 0);
    EXPECT_EQ(create(L"svca"), 1) << "names compare without regard to case";

    // An empty name argument fails; a list of only separators has nothing to do.
    for (const auto entry : {StartTazzleNTService, StopTazzleNTService, DeleteTazzleNTService}) {
        auto run = runOn(entry, L"");
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->logged(Severity::Error, L"Failed to get NT service Name"));
        EXPECT_EQ(run.useCountAfter, 1);
        EXPECT_EQ(runOn(entry, L" ; ;").result, 0);
    }
    EXPECT_EQ(runOn(DiableTazzleNTServices, L"").result, 0);
    auto run = runAction(CheckTazzleNTService, {{L"SERVICENAME_TazzleNTService", L"SvcA"}});
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"Failed to get Property Flag Name"));
    // With no flag name there is nowhere to put the answer, so no property may be written at all.
    EXPECT_TRUE(run.context->properties.empty());

    // A missing service fails a start and a stop, after the others had their turn.
    run = runOn(StartTazzleNTService, L"Missing;SvcA");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(state(L"SvcA"), svc::kStateRunning);
    EXPECT_EQ(runOn(StopTazzleNTService, L"SvcA;Missing").result, 1);
    EXPECT_EQ(state(L"SvcA"), svc::kStateStopped);
}

TEST_F(ServiceActions, DeleteOnlyInTheNamedKindOfTransaction) {
    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> filter;
        bool deleted;
    };
    // The filter lets the deletion through when RunOnDuAction is absent or empty, or when it
    // equals $du$action letter for letter. "uninstall" against "Uninstall" is therefore a skip,
    // and so is a filter with no transaction kind to compare it with.
    const Case cases[] = {
        {"differs in letter case", {{L"RunOnDuAction", L"uninstall"}, {L"$du$action", L"Uninstall"}}, false},
        {"other kind", {{L"RunOnDuAction", L"Uninstall"}, {L"$du$action", L"Install"}}, false},
        {"no kind known", {{L"RunOnDuAction", L"Uninstall"}}, false},
        {"same kind", {{L"RunOnDuAction", L"Uninstall"}, {L"$du$action", L"Uninstall"}}, true},
        {"empty filter", {{L"RunOnDuAction", L""}, {L"$du$action", L"Install"}}, true},
        {"no filter", {{L"$du$action", L"Install"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A skipped case leaves the service in place for the next one, while a case that deletes
        // leaves none. Creating it when it is missing gives each case a service to start from
        // without tripping over the refusal of a name in use.
        if (!exists(L"SvcA")) {
            ASSERT_EQ(create(L"SvcA"), 0);
        }
        auto args = c.filter;
        args[L"SERVICENAME_TazzleNTService"] = L"SvcA";
        const auto run = runAction(DeleteTazzleNTService, args);
        // Skipping counts as success, so the result cannot tell the two outcomes apart; the
        // service table and the log line do.
        EXPECT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(exists(L"SvcA"), !c.deleted);
        if (!c.deleted) {
            // In the "no kind known" case the property is absent and the log line is expected with
            // nothing after the colon. at() is used because the map is const, and RunOnDuAction is
            // present in each case that skips.
            const auto kind = c.filter.count(L"$du$action") ? c.filter.at(L"$du$action") : L"";
            EXPECT_TRUE(run.context->logged(Severity::Info, L"Skipping action for the following kind of DU transaction: " + kind +
                                                                L" (run for: " + c.filter.at(L"RunOnDuAction") + L")"))
                << run.context->all();
        }
    }
}

TEST(UncategorizedCrash, NoExceptionLeavesAnAction) {
    // The texts differ in their full stops and brackets, and each is compared as a whole line, so
    // changing one in an action means changing it here.
    const std::pair<uncategorizedtest::ActionEntry, const wchar_t*> cases[] = {
        {AddARPEntry, L"AddARPEntry crashed"},
        {RemoveARPEntry, L"RemoveARPEntry crashed"},
        {StartTazzleNTService, L"StartTazzleNTService crashed."},
        {StopTazzleNTService, L"StopTazzleNTService crashed."},
        {DeleteTazzleNTService, L"DeleteTazzleNTService crashed"},
        {CreateTazzleNTService, L"CreateTazzleNTService crashed"},
        {CheckTazzleNTService, L"CheckTazzleNTService crashed."},
        {DiableTazzleNTServices, L"[DiableTazzleNTServices] crashed"},
    };
    for (const auto& [entry, line] : cases) {
        SCOPED_TRACE(platform::toUtf8(line));
        auto context = std::make_shared<uncategorizedtest::RecordingContext>();
        // Makes reading an argument throw inside the action. The action has to turn that into
        // result 1 and an error line that ends with the exception's text.
        context->throwOnArgument = true;
        EXPECT_EQ(entry(context), 1);
        // Checked on the exception path as well: unwinding must release the action's reference to
        // the context.
        EXPECT_EQ(context.use_count(), 1);
        EXPECT_TRUE(context->logged(Severity::Error, std::wstring(line) + L": argument store is gone")) << context->all();
    }
}
