// The server framework inside the test process: exception texts with and without the language
// module, the one-controller rule, the controller steps, the internal shutdown in local console
// mode, pid files and the service status rules in debug mode.
#include "CorvakTestSupport.h"
#include "ModuleSupport.h"

#include <corvak/SFileSys.h>
#include <corvak/SINTService.h>
#include <corvak/SIServer.h>
#include <corvak/SResManager.h>

#include <fstream>
#include <thread>

using namespace corvaktest;

namespace {

// Drives the server framework without a child process, using a server that does nothing but count
// its stops. The exception texts are compared before and after the language module is loaded. In
// the controller and service tests one thread signals the controller's static steps while another
// waits for them, so neither half can finish alone. Controllers are limited to one per process,
// and each test's own ends with its scope. Pid files go to a temporary system root, where drives/c
// takes the place of drive C.
class NullServer : public SIServer {
public:
    bool initServer(const CParamLineArgs&, const SLibString&, const SLibString&) override { return true; }
    bool isRunnable() override { return true; }
    void runServer(bool) override {}
    void stopServer() override { ++stops; }
    void uninitServer() override {}
    bool doCommand(const SLibString&) override { return true; }
    int stops = 0;
};

// release() gives up the unique_ptr's ownership, which leaves the reference-counted pointer as the
// holder of the server.
CSmartRefCountPtr<SIServer> nullServer() { return CSmartRefCountPtr<SIServer>(std::make_unique<NullServer>().release()); }

} // namespace

TEST(ServerExceptionTest, TextsWithAndWithoutTheLanguageModule) {
    struct Case {
        const char* name;
        SIServerException exception;
        const char* withModule;
        const char* withoutModule;
    };
    // The detail shows up in toString just when there is a reason. The two are joined without a
    // blank of their own: "r " and "d" give "r d", and the blank comes from the reason. The
    // missing option has the same text with and without the module.
    const Case cases[] = {
        {"no reason", SIServerException(SIServerException::InitializationFailure, lib(""), lib("d")),
         "The root server reported an error Initialization Failure.",
         "The root server reported an error Unknown exception caught in server."},
        {"reason and detail", SIServerException(SIServerException::OutOfMemory, lib("r "), lib("d")),
         "The root server reported an error Out of Memory. (Reason: r d).",
         "The root server reported an error Unknown exception caught in server. (Reason: r d)."},
        {"option missing", SIServerException(SIServerException::CommandLineOptionMissing, lib("port"), lib("")),
         "Command line option 'port' is missing", "Command line option 'port' is missing"},
        {"unknown code", SIServerException(static_cast<SIServerException::ErrorCodes>(42), lib(""), lib("")),
         "The root server reported an error Unknown.",
         "The root server reported an error Unknown exception caught in server."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(narrow(c.exception.toString()), c.withoutModule);
    }
    // The first loop has to run before this point, since from here on the module supplies the
    // texts. It must be installed and its folder selected before Initialize looks for it.
    ModuleRoot modules;
    modules.install(CORVAK_LANGUAGE_MODULE_DIR, {"Zumbel140_en"});
    modules.useBinDir();
    ASSERT_TRUE(SResManager::Initialize());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(narrow(c.exception.toString()), c.withModule);
    }
    // summary is the text of toString followed by a colon and the detail.
    EXPECT_EQ(narrow(cases[1].exception.summary()), "The root server reported an error Out of Memory. (Reason: r d).:d");
    // Undoes Initialize, so that tests run later in this process do not begin with the module
    // loaded.
    SResManager::Terminate();
}

TEST(ServerControllerTest, OneControllerStepsAndShutdownFlag) {
    AssertCapture reports;
    {
        SIServerController first(lib("a"), lib("A"), lib(""), nullServer());
        EXPECT_TRUE(SIServerController::hasInstance());
        {
            // The second controller is still constructed; the broken rule shows up as an assertion
            // report, which reports collects.
            SIServerController second(lib("b"), lib("B"), lib(""), nullServer());
            EXPECT_TRUE(reports.reported(
                "SIServerController::m_pWaitUninitialize==NULL && SIServerController::m_pWaitStop==NULL && "
                "SIServerController::m_pWaitInitialize==NULL && SIServerController::m_pWaitRun==NULL",
                "Only one SIServerController per process"));
        }
    }
    // Built after the block above has destroyed both earlier controllers, so it is the only one
    // alive.
    SIServerController controller(lib("a"), lib("A"), lib(""), nullServer());
    // Before a step is signalled its result reads true without waiting.
    EXPECT_TRUE(SIServerController::isInited());
    EXPECT_TRUE(SIServerController::shouldUninit());
    // Takes the service's part: it signals the initialization as failed and then allows the run.
    std::thread service([] {
        SIServerController::initialize(false);
        SIServerController::runService(true);
    });
    // Waits for the other thread's signal and returns the value given to initialize, so the result
    // does not depend on which thread gets there first. canRunService does the same for
    // runService.
    EXPECT_FALSE(SIServerController::canInit());
    EXPECT_TRUE(SIServerController::canRunService());
    service.join();
    EXPECT_FALSE(SIServerController::isInited());

    // A restart request stands until the process ends.
    SIServerController::setServerRestartFlag();
    EXPECT_EQ(SIServerController::getServerRestartFlag(), SIServerController::RestartRequested);
    // The flag is static and would otherwise be carried into later tests.
    SIServerController::setServerRestartFlag(SIServerController::NoRestart);
}

TEST(ServerControllerTest, PidFileIsReplacedAndEmptyPathDoesNothing) {
    testsupport::TempSystemRoot root;
    // No pid file wanted counts as success.
    EXPECT_TRUE(SIServer::writePidToFile(SLibString(), 5));
    std::filesystem::create_directories(root.path() / "drives" / "c");
    // The old content is longer than the new pid on purpose: writing "42" over it without
    // truncating would leave "423456789".
    std::ofstream(root.path() / "drives" / "c" / "p.pid") << "123456789";
    EXPECT_TRUE(SIServer::writePidToFile(lib("C:\\p.pid"), 42));
    EXPECT_EQ(testsupport::readFile(root.path() / "drives" / "c" / "p.pid"), "42");
    // Missing folders are not created, so the write fails.
    EXPECT_FALSE(SIServer::writePidToFile(lib("C:\\missing\\folder\\p.pid"), 42));
}

TEST(ServiceStatusTest, DebugModeRunsStartWithoutReports) {
    testsupport::TempSystemRoot root;
    CSmartRefCountPtr<SIServer> server = nullServer();
    SIServerController controller(lib("Dbg"), lib("Debug"), lib(""), server);
    // Service and controller share one server object. That is why the stop count read at the end
    // through server reflects service->stop().
    CSmartRefCountPtr<SINTService> service(std::make_unique<SINTService>(LT("Dbg"), LT("Debug"), server).release());
    service->setDebug(true);
    EXPECT_EQ(narrow(service->getName()), "Dbg");
    // Takes the main program's part: it waits until run has initialized the server, then lets it
    // go on. Without this thread run would have nobody to allow its next step.
    std::thread main([&] {
        EXPECT_TRUE(SIServerController::canInit());
        SIServerController::runService(true);
    });
    // run wants writable argument texts and a closing null pointer, as main receives them, so a
    // string literal would not do.
    char name[] = "Dbg";
    char* argv[] = {name, nullptr};
    service->run(1, argv);  // start on this thread; runServer(true) returns at once here
    // The thread uses this function's locals by reference and has to end before they do.
    main.join();
    EXPECT_TRUE(SIServerController::shouldUninit());
    EXPECT_EQ(service->currentState(), 0u);  // nothing reported in debug mode
    service->stop();
    EXPECT_EQ(static_cast<NullServer*>(server.get())->stops, 1);
}
