// RunActionTest.cpp — declared actions run through RunAction, the registry and a real library of
// test actions, with arguments bound from the property banks, in all three modes.
#include "SequenceTestSupport.h"

#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/SequenceExecutorUtil.h>
#include <zavrel/core/ui/MessageDialogProvider.h>

#include <stdexcept>

namespace {

using namespace sequencetest;
using SequenceExecutorUtil::RunAction;

// Runs the declared actions of the test DU through RunAction and checks return codes, log lines
// and the properties the actions write back. Control passes from RunAction to the registry, which
// makes an executor for the source type on demand, and from there to an entry point in the test
// library. Arguments travel the other way: the action asks its context, which formats raw values
// against the bank. The bank, log and registry are shared by all runs within a test, so counts are
// often compared with an earlier value, while each run gets a new context.
class RunActionTest : public ActionMachine {
protected:
    /// The reference of the test DU's install sequence.
    std::shared_ptr<InstallModel::IActionRef> recordReference() const {
        // The install sequence of the seed has the Record action as its first child. at() throws
        // if the sequence is empty, and the cast gives null if the child is no action reference.
        return std::dynamic_pointer_cast<InstallModel::IActionRef>(
            du->getIAFData()->installRootSequence->getChildElements()->at(0));
    }
    // A context keeps its first answer for each argument, so every run needs a new one to see
    // changed bank values. The monitor and the dialogs may both be null.
    std::shared_ptr<IActionContext> context(const std::map<std::wstring, std::wstring>& arguments,
                                            std::shared_ptr<IProgressMonitor> monitor = nullptr,
                                            std::shared_ptr<IMessageDialogProvider> dialogs = nullptr) {
        return CreateDefaultActionContext(
            bank, CreateSequenceExecutorArgProvider(CreateMapArgProvider(arguments), ContextType::ActionContext),
            InstallLogLogger::GetInstallLogLogger(), resolver, scope, std::move(monitor), std::move(dialogs));
    }
};

TEST_F(RunActionTest, EachModeRunsItsEntryWithArgumentsBoundFromTheBanks) {
    const auto reference = recordReference();
    const auto record = declaration(L"Record");
    // Binding joins the reference's arguments with the declared defaults: Read and secret come
    // from the reference, Result and port from the declaration. The values are still raw, so
    // "[Port]" is replaced only when the context is asked for it.
    const auto arguments = SequenceExecutorUtil::BindActionArguments(reference, record);
    EXPECT_EQ(*arguments, (SequenceExecutorUtil::TextMap{
                              {L"Read", L"port,secret,$zavrel$folder,$internal.contextType,unknown"},
                              {L"Result", L""},
                              {L"port", L"[Port]"},
                              {L"secret", L"[Secret]"}}));
    struct Case {
        ActionRunMode mode;
        std::wstring written;
        std::string modeLine;
    } cases[] = {
        {ActionRunMode::Execute, L"execute", "Performing action in EXECUTE mode."},
        {ActionRunMode::Rollback, L"rollback", "Performing action in ROLLBACK mode."},
        {ActionRunMode::Cleanup, L"cleanup", "Attempting cleanup (even though not quite implemented yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Log lines add up over the modes, so each run is checked for adding exactly one.
        const int before = log.count(c.modeLine);
        EXPECT_EQ(RunAction(record, c.mode, context(*arguments, CreateSilentProgressMonitor())), 0);
        EXPECT_EQ(log.count(c.modeLine), before + 1);
        // Each run overwrites the same properties in the bank, so they have to be checked before
        // the next mode starts.
        EXPECT_EQ(written(L"ActionMode"), c.written);
        EXPECT_EQ(written(L"Seen.port"), L"6400");        // the parameter's default names a property
        EXPECT_EQ(written(L"Seen.secret"), L"s3cret");    // hidden values still reach the action
        // The action records an argument under its name with "$" turned into "_", so
        // "$zavrel$folder" is found as "_zavrel_folder".
        EXPECT_EQ(written(L"Seen._zavrel_folder"), kEngineFolder);
        // The name was asked for in a different case than the provider's "$INTERNAL.ContextType"
        // and is still answered.
        EXPECT_EQ(written(L"Seen._internal.contextType"), L"ActionContext");
        EXPECT_EQ(written(L"Seen.unknown"), L"");          // never a null answer
        EXPECT_EQ(executor->lastObjectModel, L"64");
    }
    EXPECT_EQ(factoryCalls, 1);  // made once, for the folder of the first run
    EXPECT_EQ(factoryFolder, kEngineFolder);
    // All three modes went through the one executor, so its own counter reaches 3.
    EXPECT_EQ(executor->calls, 3);
    EXPECT_EQ(log.count("Error: Attempt to read non-context argument: unknown"), 3);  // once per context
    for (const char* line : {"  Action id:         Record", "  Source name:       ZavrelTestActions.dll",
                             "  Source type:       sharedlib", "  Source entry pt:   RecordCleanup",
                             "  Action source dir: C:\\pkg\\dunit\\test.actions-4.0-core-64\\",
                             "  Action model:      64", "ExecuteAction: calling actionExecutor->ExecuteAction()",
                             "TestActions: rollback", "*** Action returned success."})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(RunActionTest, ResultsAreReportedThroughTheContextAndReturnedUnchanged) {
    struct Case {
        const wchar_t* result;
        std::int32_t expected;
        std::string line;
    } cases[] = {
        {L"0", 0, "*** Action returned success."},   {L"1", 1, "Error: *** Action failed."},
        {L"2", 2, "*** Action result: rollback."},         {L"3", 3, "Error: *** Action result: unsupported type."},
        {L"7", 7, "Error: *** Action result: unknown."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const int before = log.count(c.line);
        // The Result argument becomes the action's return code, and RunAction passes it on even
        // when it has no name, as with 7. The map is given directly here, without binding it to a
        // reference.
        EXPECT_EQ(RunAction(declaration(L"ExecuteOnly"), ActionRunMode::Execute, context({{L"Result", c.result}})), c.expected);
        EXPECT_EQ(log.count(c.line), before + 1);
    }
    EXPECT_FALSE(log.contains("Error: *** Action result: rollback."));  // a warning, not an error
}

TEST_F(RunActionTest, AMissingEntryPointSkipsTheAction) {
    // This declaration has an execute entry only, so the two other modes find nothing to call.
    const auto executeOnly = declaration(L"ExecuteOnly");
    EXPECT_EQ(RunAction(executeOnly, ActionRunMode::Rollback, context({})), 1);
    EXPECT_EQ(RunAction(executeOnly, ActionRunMode::Cleanup, context({})), 1);
    EXPECT_EQ(RunAction(executeOnly, 5, context({})), 1);
    // The entry point is looked up before any executor is needed, so a skipped action doesn't even
    // cause one to be made.
    EXPECT_EQ(factoryCalls, 0);
    const auto& lines = log.lines();
    // Rollback logs its mode line before the missing entry is noticed, while cleanup logs only the
    // skip. The unknown mode 5 adds an error first, which makes five lines for three runs.
    const std::vector<std::string> expected = {"Performing action in ROLLBACK mode.",
                                               "No entry point - action skipped.",
                                               "No entry point - action skipped.",
                                               "Error: ExecuteAction: unrecognized entry point type",
                                               "No entry point - action skipped."};
    // Only the last lines are compared, since loading the package may have logged before. The min
    // keeps the start iterator inside the list when fewer lines exist, so the comparison fails
    // cleanly.
    std::vector<std::string> tail(lines.end() - std::min(lines.size(), expected.size()), lines.end());
    EXPECT_EQ(tail, expected);
}

TEST_F(RunActionTest, BadDeclarationsFailWithTheirErrorLine) {
    struct Case {
        const wchar_t* action;
        // 126 and 127 are the Windows codes for a module and a procedure that were not found. The
        // library was looked for in the engine folder, not in the DU's own folder.
        std::string line;
    } cases[] = {
        {L"MissingEntry", "Error: Couldn't get function 'NoSuchEntry'.  Error code: 127"},
        {L"MissingLibrary", "Error: Couldn't load library 'C:\\Program Files\\Zavrel\\NoSuchLibrary.dll'.  Error code: 126"},
        {L"Script", "Error: Couldn't find source type 'perl'"},
        {L"WrongCase", "Error: Couldn't find source type 'SharedLib'"},  // types compare exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Every bad declaration ends in the same code 1, so only the log line tells the causes
        // apart.
        EXPECT_EQ(RunAction(declaration(c.action), ActionRunMode::Execute, context({})), 1);
        EXPECT_TRUE(log.contains(c.line)) << log.text();
    }
    EXPECT_EQ(executor->calls, 2);  // the perl and SharedLib actions reached no executor
    // What the action throws is not caught on the way back.
    EXPECT_THROW((void)RunAction(declaration(L"Throwing"), ActionRunMode::Execute, context({})), std::runtime_error);
}

TEST_F(RunActionTest, TheNativeExecutorWaitsForAnAbsoluteEngineFolder) {
    const auto action = declaration(L"ExecuteOnly");
    // The registry reads the engine folder from this property when an action runs, so emptying it
    // here is enough to block the first creation.
    bank->setValue(L"$zavrel$folder", L"");
    EXPECT_EQ(RunAction(action, ActionRunMode::Execute, context({})), 1);
    EXPECT_TRUE(log.contains("Error: ActionExecutorRegistry not initialized."));
    EXPECT_TRUE(log.contains("Error: Couldn't create the action executors: the engine folder (\"$zavrel$folder\") is empty."));
    bank->setValue(L"$zavrel$folder", L"Zavrel\\");
    EXPECT_EQ(RunAction(action, ActionRunMode::Execute, context({})), 1);
    EXPECT_TRUE(log.contains("is not an absolute path: Zavrel\\"));
    // Neither the empty nor the relative folder got as far as the factory.
    EXPECT_EQ(factoryCalls, 0);

    bank->setValue(L"$zavrel$folder", kEngineFolder);
    // The two failures are not remembered: once the folder is absolute, the next run makes the
    // executor and succeeds.
    EXPECT_EQ(RunAction(action, ActionRunMode::Execute, context({})), 0);
    EXPECT_EQ(factoryCalls, 1);
    // Once made, the executor keeps its absolute folder; an empty folder is reported and the
    // action still runs.
    bank->setValue(L"$zavrel$folder", L"");
    // The same line was logged by the first run of this test, so only the increase counts.
    const int before = log.count("ActionExecutorRegistry not initialized.");
    EXPECT_EQ(RunAction(action, ActionRunMode::Execute, context({})), 0);
    EXPECT_EQ(log.count("ActionExecutorRegistry not initialized."), before + 1);
    EXPECT_EQ(factoryCalls, 1);
    // The registry's folder follows the property even though the executor made earlier does not.
    EXPECT_EQ(ActionExecutorRegistry::GetEngineFolder(), L"");
}

TEST_F(RunActionTest, WithoutTheNativeLibraryNoSharedLibExecutorIsRegistered) {
    ResetActionExecutorRegistry();  // the default factory: "Kelvash.dll" in the engine folder
    // The failed load is logged first, and then the lookup fails as for any unknown type, so both
    // lines are expected below.
    EXPECT_EQ(RunAction(declaration(L"ExecuteOnly"), ActionRunMode::Execute, context({})), 1);
    EXPECT_TRUE(log.contains("Error: Couldn't load library 'C:\\Program Files\\Zavrel\\Kelvash.dll'"));
    EXPECT_TRUE(log.contains("Error: Couldn't find source type 'sharedlib'"));
}

TEST_F(RunActionTest, FurtherSourceTypesReachTheExecutorsTheirFactoriesMake) {
    // A stand-in script executor: it answers 3 and records the engine folder it was made for.
    class ScriptExecutor final : public IActionExecutor {
    public:
        std::int32_t ExecuteAction(std::shared_ptr<IActionContext>, std::shared_ptr<IActionExecuteData> data) override {
            lastEntryPoint = *data->GetEntryPoint();
            return ActionResult::UnsupportedType;
        }
        std::wstring lastEntryPoint;
    };
    // The test holds the executor too, so it can read the entry point after the run.
    const auto script = std::make_shared<ScriptExecutor>();
    std::wstring madeFor;
    // The factory refers to locals of this test, so it must not be called once the test body has
    // ended. The fixture's destructor resets the registry, which drops it.
    ActionExecutorRegistry::SetExecutorFactory(L"perl", [&](const std::wstring& folder) {
        madeFor = folder;
        return script;
    });
    // A factory that answers null must not disturb the other types; the "sharedlib" run below
    // would show it.
    ActionExecutorRegistry::SetExecutorFactory(L"java", [](const std::wstring&) { return nullptr; });
    // The executor's 3 comes back unchanged, as a library's result does.
    EXPECT_EQ(RunAction(declaration(L"Script"), ActionRunMode::Execute, context({})), 3);
    EXPECT_EQ(script->lastEntryPoint, L"main");
    EXPECT_EQ(madeFor, kEngineFolder);
    EXPECT_EQ(RunAction(declaration(L"ExecuteOnly"), ActionRunMode::Execute, context({})), 0);  // "sharedlib" stays
    EXPECT_EQ(executor->calls, 1);

    // Removing a factory, or starting afresh, leaves the type without an executor in the next
    // registry.
    const std::string notFound = "Error: Couldn't find source type 'perl'";
    const auto factory = [&](const std::wstring&) { return script; };
    // The registry in use already holds a "perl" executor, so a reset is needed before a change of
    // factories can show.
    ResetActionExecutorRegistry();
    ActionExecutorRegistry::SetExecutorFactory(L"perl", factory);
    // A null factory takes back the one set just before, so the type is unknown in the next run.
    ActionExecutorRegistry::SetExecutorFactory(L"perl", nullptr);
    EXPECT_EQ(RunAction(declaration(L"Script"), ActionRunMode::Execute, context({})), 1);
    EXPECT_EQ(log.count(notFound), 1);
    ActionExecutorRegistry::SetExecutorFactory(L"perl", factory);
    // The reset comes after the factory was set and forgets it, so the count of the error line
    // goes from 1 to 2.
    ResetActionExecutorRegistry();
    EXPECT_EQ(RunAction(declaration(L"Script"), ActionRunMode::Execute, context({})), 1);
    EXPECT_EQ(log.count(notFound), 2);
}

TEST_F(RunActionTest, ProgressAndCancelReachTheAction) {
    auto monitor = CreateSilentProgressMonitor();
    EXPECT_EQ(RunAction(declaration(L"Progress"), ActionRunMode::Execute, context({}, monitor)), 0);
    EXPECT_EQ(written(L"Canceled"), L"false");
    monitor->setCanceled(true);
    // Cancelling doesn't stop RunAction or change its result: the action still runs, sees the flag
    // and returns 0. Reacting to it is left to the action.
    EXPECT_EQ(RunAction(declaration(L"Progress"), ActionRunMode::Execute, context({}, monitor)), 0);
    EXPECT_EQ(written(L"Canceled"), L"true");
    EXPECT_EQ(RunAction(declaration(L"Progress"), ActionRunMode::Execute, context({})), 0);
    EXPECT_EQ(written(L"Canceled"), L"false");  // no monitor: never canceled
}

TEST_F(RunActionTest, AUserErrorIsLoggedAndShownNeverDropped) {
    EXPECT_EQ(RunAction(declaration(L"Raising"), ActionRunMode::Execute, context({})), 1);
    EXPECT_TRUE(log.contains("Error: User error raised by action (flags 4): Disk is full"));
    // The path in the message is logged on an indented Error line of its own.
    EXPECT_TRUE(log.contains("Error:   C:\\"));
    // Without a dialog provider the message appears in the log just once.
    EXPECT_EQ(log.count("Disk is full"), 1);
    // With a message dialog provider the message reaches it as well (the silent one logs it).
    EXPECT_EQ(RunAction(declaration(L"Raising"), ActionRunMode::Execute,
                        context({}, nullptr, CreateMessageDialogProvider(true))),
              1);
    // One line is left from the first run, and the second adds at least two, one from the context
    // and one from the silent dialog, which makes 3 or more.
    EXPECT_GE(log.count("Disk is full"), 3);
}

}  // namespace
