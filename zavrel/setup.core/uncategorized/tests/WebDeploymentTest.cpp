// WebDeploymentTest.cpp — the web application deployment actions over the service table of a
// temporary system root: the server's service runs the test child, the deployment tool
// ("dunvex.bat") is the test child reporting every run, and the application folders are made
// by the tests.
#include <zavrel/uncategorized/Uncategorized.h>

#include "FolderRemoval.h"
#include "MetabaseTestSupport.h"
#include "UncategorizedTestSupport.h"
#include "WebDeployment.h"

#include <platform/Services.h>

#include <FakeWaitClock.h>
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace svc = platform::services;
using uncategorizedtest::runAction;

namespace {

using Arguments = std::map<std::wstring, std::wstring>;

// Drives the deployment actions from their arguments to what they leave behind: the tool's runs,
// the service's state, the work folder and the log. A run checks its mode and folders, stops the
// service, runs the tool for each application in name order, and in deploy mode clears the work
// folder and starts the service again. Deploying reads the tool folder under EnterpriseDir,
// undeploying the one in this platform folder under InstallDir. The last two tests call the path
// check and the folder removal directly, without a service.
const std::wstring kPlatformFolder = L"Quenex Vormil Enterprise Yarvel 4.0";

/// One run of the tool as the test child reported it: its program text and its arguments.
using metabasetest::ToolRun;

// Holds a system root with a registered but stopped service and a tool in both places the actions
// look. Tests that need a running service call start() themselves, and add the application files
// they want.
class WebDeployment : public testing::Test {
protected:
    // Both applications folders start empty, so a test that adds files to one of them also shows
    // which folder the action read.
    void SetUp() override {
        uncategorizedtest::placeTool(drive("c"), "svc/tomcat.exe");
        svc::Config server;
        server.name = uncategorized::kWebServerService;
        server.displayName = L"Tomcat";
        server.commandLine = L"C:\\svc\\tomcat.exe --sleep=60000";
        ASSERT_EQ(svc::createService(server), 0u);
        installTool(drive("c") / "Ent" / "dunvex");
        installTool(drive("c") / "App" / kPlatformFolder / "dunvex");
    }

    void TearDown() override {
        // A service left running is stopped, so its process does not outlive the test.
        svc::Status status;
        if (svc::stopService(uncategorized::kWebServerService, status) == 0) {
            clock_.sleepMs(svc::kPlainProgramWaitHint + 1);
            (void)svc::queryStatus(uncategorized::kWebServerService, status);
        }
    }

    // A path such as C:\App in an action's arguments is drive("c") / "App" on disk; the folder
    // name is the lower-case letter.
    fs::path drive(const char* letter) const { return root_.path() / "drives" / letter; }

    static void installTool(const fs::path& folder) {
        fs::create_directories(folder / "conf" / "apps");
        uncategorizedtest::placeTool(folder, "dunvex.bat");
    }
    /// Property files naming web applications, in the applications folder of `toolFolder`.
    static void addApplications(const fs::path& toolFolder, std::initializer_list<const char*> files) {
        for (const char* file : files) testsupport::writeFile(toolFolder / "conf" / "apps" / file, "app.name=x\n");
    }

    // Leaves the report in place, so runs add up over several actions in one test. A test that
    // needs a fresh count removes report_ first.
    std::vector<ToolRun> runs() const {
        std::vector<ToolRun> found = metabasetest::toolRuns(report_);
        // The server's service runs the same test child: only the tool's runs count.
        std::erase_if(found, [](const ToolRun& run) { return run.program.find("tomcat.exe") != std::string::npos; });
        return found;
    }

    // Gives 0 when the query fails, for instance once the service is deleted, so that a comparison
    // with a real state fails instead of reading an unset status.
    static std::uint32_t state() {
        svc::Status status;
        return svc::queryStatus(uncategorized::kWebServerService, status) == 0 ? status.currentState : 0;
    }
    // Expects a stopped service. A failed ASSERT here ends only this helper, not the calling test,
    // which goes on with its own checks.
    void start() {
        ASSERT_EQ(svc::startService(uncategorized::kWebServerService, {}), 0u);
        // A program without a dispatcher reads as running once its wait hint has passed.
        clock_.sleepMs(svc::kPlainProgramWaitHint + 1);
        ASSERT_EQ(state(), svc::kStateRunning);
    }

    // Order matters: report_ is built from root_, and reportTo_ from report_. Destruction goes the
    // other way, so the environment variable is put back before the root is removed, and both
    // outlive TearDown, which still needs the service table and the clock.
    testsupport::TempSystemRoot root_;
    testsupport::FakeWaitClock clock_;
    fs::path report_ = root_.path() / "tool-runs.txt";
    testsupport::ScopedEnvironmentVariable reportTo_{"ZAVREL_TEST_CHILD_OUT", report_.c_str()};
};

// The arguments as the tool receives them, after the command line's quoting has been undone.
// Deploy mode passes this full set to its undeploy step as well; undeploy mode leaves out the
// instance and the service name.
std::vector<std::string> deployArguments(const std::string& application, const char* step) {
    return {"tomcat6", "-Das_dir=C:\\App\\Tomcat6\\", "-Das_instance=localhost",
            "-Das_service_name=BrivoYarvel40Tomcat", "-DAPP=" + application, step};
}

}  // namespace

TEST_F(WebDeployment, DeployRunsTheToolTwicePerApplicationThenClearsTheWorkFolderAndRestarts) {
    const fs::path tool = drive("c") / "Ent" / "dunvex";
    // Three of these five count. The extension is matched without regard to case, so
    // "Mid.PROPERTIES" is in, and only the last extension is cut, which makes "a.b.properties" the
    // application "a.b". The text file and the ".bak" file are passed over.
    addApplications(tool, {"zeta.properties", "a.b.properties", "Mid.PROPERTIES", "readme.txt", "x.properties.bak"});
    // A folder with a matching name is not an application and must not add a run.
    fs::create_directories(tool / "conf" / "apps" / "folder.properties");
    const fs::path work = drive("c") / "App" / "Tomcat6" / "work";
    testsupport::writeFile(work / "Catalina" / "localhost" / "app" / "page_jsp.class", "compiled");
    // A link inside the work folder goes itself; what it points at stays.
    testsupport::writeFile(drive("c") / "keep" / "data.txt", "kept");
    fs::create_directory_symlink(drive("c") / "keep", work / "linked");
    start();

    const auto run = runAction(TazzleDeployment, {{L"Mode", L"deploy"}, {L"InstallDir", L"C:\\App\\"}, {L"EnterpriseDir", L"C:\\Ent\\"}});
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(run.useCountAfter, 1);

    const std::vector<ToolRun> done = runs();
    // Three applications with two runs each.
    ASSERT_EQ(done.size(), 6u);
    // The order ignores case: by character code "Mid" would come before "a.b".
    const std::vector<std::string> order = {"a.b", "Mid", "zeta"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        // Each application owns two neighbouring entries: for "Mid", i is 1, so entry 2 is its
        // undeploy run and entry 3 its deploy run.
        EXPECT_EQ(done[2 * i].program, "C:\\Ent\\dunvex\\dunvex.bat");
        EXPECT_EQ(done[2 * i].args, deployArguments(order[i], "undeploy"));
        EXPECT_EQ(done[2 * i + 1].args, deployArguments(order[i], "deploy"));
    }
    // The work folder itself is gone, not just emptied.
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(testsupport::readFile(drive("c") / "keep" / "data.txt"), "kept");
    EXPECT_EQ(state(), svc::kStateRunning);

    const auto& log = *run.context;
    // Lines are matched by their end, so text in front of them does not matter. The "Deployment
    // dir" line names the folder under InstallDir, while the "Deploying webapp" line names the one
    // under EnterpriseDir that the applications were read from.
    for (const std::wstring& line : std::vector<std::wstring>{L"TazzleDeployment mode:deploy",
                                    L"TazzleDeployment: Deployment dir @ C:\\App\\" + kPlatformFolder + L"\\dunvex\\conf\\apps\\*.properties",
                                    std::wstring(L"TazzleDeployment: Tomcat is installed @ C:\\App\\Tomcat6\\"),
                                    std::wstring(L"TazzleDeployment: Stop Tomcat (BrivoYarvel40Tomcat) before running dunvex"),
                                    std::wstring(L"Deploying webapp a.b from: C:\\Ent\\dunvex\\conf\\apps\\*.properties"),
                                    std::wstring(L"Undeploying first, then deploying."),
                                    std::wstring(L"Clean up work dir 'C:\\App\\Tomcat6\\work' before start up Tomcat."),
                                    std::wstring(L"TazzleDeployment: Start Tomcat (BrivoYarvel40Tomcat) after running dunvex on deploy mode ")})
        EXPECT_TRUE(log.loggedEnding(Severity::Info, line)) << platform::toUtf8(line) << "\n" << log.all();
    // The server folder ends with a backslash, which is doubled before the closing quote. A single
    // one would escape the quote and run the argument into the next; doubled, it reaches the tool
    // as one backslash, as deployArguments() expects.
    EXPECT_TRUE(log.loggedEnding(Severity::Info, L"Deploying with command: \"C:\\Ent\\dunvex\\dunvex.bat\" \"tomcat6\" "
                                                 L"-Das_dir=\"C:\\App\\Tomcat6\\\\\" -Das_instance=\"localhost\" "
                                                 L"-Das_service_name=BrivoYarvel40Tomcat -DAPP=\"zeta\" deploy"))
        << log.all();
    EXPECT_EQ(log.count(Severity::Error), 0) << log.all();
}

TEST_F(WebDeployment, UndeployRunsOncePerApplicationFromTheInstalledPlatformAndLeavesTheServiceStopped) {
    addApplications(drive("c") / "App" / kPlatformFolder / "dunvex", {"one.properties", "two.properties", "three.properties"});
    // A decoy: if the enterprise folder were read in undeploy mode, a run for "other" would turn
    // up.
    addApplications(drive("c") / "Ent" / "dunvex", {"other.properties"});
    testsupport::writeFile(drive("c") / "App" / "Tomcat6" / "work" / "x", "stays");
    start();

    // Mode says deploy, yet the rollback entry goes by RollbackMode. Had it read Mode, there would
    // be two runs per application and a started service.
    const auto run = runAction(RollbackTazzleDeployment, {{L"Mode", L"deploy"},
                                                          {L"RollbackMode", L"undeploy"},
                                                          {L"InstallDir", L"C:\\App\\"},
                                                          {L"EnterpriseDir", L"C:\\Ent\\"}});
    ASSERT_EQ(run.result, 0) << run.context->all();
    const std::vector<ToolRun> done = runs();
    ASSERT_EQ(done.size(), 3u);
    // Name order puts "three" before "two".
    const char* order[] = {"one", "three", "two"};
    for (std::size_t i = 0; i < done.size(); ++i) {
        EXPECT_EQ(done[i].program, platform::toUtf8(L"C:\\App\\" + kPlatformFolder + L"\\dunvex\\dunvex.bat"));
        // Four arguments only: no instance and no service name in undeploy mode.
        EXPECT_EQ(done[i].args, (std::vector<std::string>{"tomcat6", "-Das_dir=C:\\App\\Tomcat6\\",
                                                               std::string("-DAPP=") + order[i], "undeploy"}));
    }
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"Undeploying webapp: one"));
    // The line appears for the first application and not for the last, although all three were
    // undeployed, so the log does not tell how many runs there were.
    EXPECT_FALSE(run.context->loggedContaining(L"Undeploying webapp: two"));
    EXPECT_EQ(state(), svc::kStateStopped);
    EXPECT_TRUE(fs::exists(drive("c") / "App" / "Tomcat6" / "work" / "x")) << "only deploy mode clears the work folder";
}

TEST_F(WebDeployment, ChosenServerGetsItsTextsExactlyAsGiven) {
    installTool(drive("d") / "Platform" / "dunvex");
    // Blanks and quotes in the file name become part of the application name and have to survive
    // quoting on the command line.
    addApplications(drive("d") / "Platform" / "dunvex", {"my app \"v2\".properties"});
    testsupport::writeFile(drive("d") / "My Server" / "work" / "cache", "old");
    // InstallDir is absent because the server folder is given directly. The server type holds
    // blanks and an ampersand, and EnterpriseDir has no closing separator.
    const Arguments arguments = {{L"Mode", L"deploy"},
                                 {L"WebAppServer", L"jboss 7 & more"},
                                 {L"AppServerDir", L"D:\\My Server\\"},
                                 {L"EnterpriseDir", L"D:\\Platform"}};
    const auto run = runAction(TazzleOutOfBoxDeployment, arguments);
    ASSERT_EQ(run.result, 0) << run.context->all();
    const std::vector<ToolRun> done = runs();
    // One application, so entry 0 is its undeploy run and entry 1 the deploy run checked below.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].program, "D:\\Platform\\dunvex\\dunvex.bat") << "a separator is put after the folder";
    EXPECT_EQ(done[1].args, (std::vector<std::string>{"jboss 7 & more", "-Das_dir=D:\\My Server\\", "-Das_instance=localhost",
                                                           "-Das_service_name=BrivoYarvel40Tomcat", "-DAPP=my app \"v2\"", "deploy"}));
    // The work folder is looked for under the chosen server folder, not under a Tomcat6 folder.
    EXPECT_FALSE(fs::exists(drive("d") / "My Server" / "work"));
    EXPECT_EQ(state(), svc::kStateRunning) << "a stopped service is started after deploying";
}

TEST_F(WebDeployment, RefusalsLeaveTheServiceAlone) {
    // Both tool folders hold an application, so an action that went past its checks would show up
    // as a tool run.
    addApplications(drive("c") / "Ent" / "dunvex", {"a.properties"});
    addApplications(drive("c") / "App" / kPlatformFolder / "dunvex", {"a.properties"});
    struct Case {
        const char* name;
        uncategorizedtest::ActionEntry entry;
        Arguments arguments;
        std::wstring errorLine;
    };
    // A complete set of folders. Most cases add to it only what leads to the refusal; those about
    // a missing or relative folder spell out their own arguments.
    const Arguments own = {{L"InstallDir", L"C:\\App\\"}, {L"EnterpriseDir", L"C:\\Ent\\"}};
    // Takes the base by value, so own stays unchanged from case to case, and a name present in
    // both gets the later value.
    auto with = [](Arguments base, const Arguments& more) {
        for (const auto& [name, value] : more) base[name] = value;
        return base;
    };
    const Case cases[] = {
        {"capital mode", TazzleDeployment, with(own, {{L"Mode", L"Deploy"}}), L"Unknown mode: Deploy"},
        {"capital rollback mode", RollbackTazzleDeployment, with(own, {{L"RollbackMode", L"UNDEPLOY"}}), L"Unknown mode: UNDEPLOY"},
        {"no mode", TazzleDeployment, own, L"Unknown mode: "},
        {"rollback reads its own mode", RollbackTazzleOutOfBoxDeployment,
         with(own, {{L"Mode", L"undeploy"}, {L"WebAppServer", L"tomcat"}, {L"AppServerDir", L"C:\\Srv"}}), L"Unknown mode: "},
        {"no server folder", TazzleOutOfBoxDeployment, with(own, {{L"Mode", L"deploy"}, {L"WebAppServer", L"tomcat"}}),
         L"AppServerDir can not be empty : ."},
        {"no server type", RollbackTazzleOutOfBoxDeployment,
         with(own, {{L"RollbackMode", L"undeploy"}, {L"AppServerDir", L"C:\\Srv"}}), L"WebAppServer can not be empty : ."},
        {"relative enterprise folder", TazzleDeployment, {{L"Mode", L"deploy"}, {L"InstallDir", L"C:\\App\\"}, {L"EnterpriseDir", L"Ent\\"}},
         L"TazzleDeployment: refused EnterpriseDir 'Ent\\': the path is relative"},
        {"no enterprise folder", TazzleDeployment, {{L"Mode", L"deploy"}, {L"InstallDir", L"C:\\App\\"}},
         L"TazzleDeployment: refused EnterpriseDir '': the path is empty"},
        {"no install folder to undeploy from", TazzleDeployment, {{L"Mode", L"undeploy"}, {L"EnterpriseDir", L"C:\\Ent\\"}},
         L"TazzleDeployment: refused InstallDir '': the path is empty"},
        {"server at a drive root", TazzleOutOfBoxDeployment,
         with(own, {{L"Mode", L"deploy"}, {L"WebAppServer", L"tomcat"}, {L"AppServerDir", L"C:\\"}}),
         L"TazzleDeployment: refused server folder 'C:\\': the path is a drive or share root"},
        {"relative server folder", TazzleOutOfBoxDeployment,
         with(own, {{L"Mode", L"deploy"}, {L"WebAppServer", L"tomcat"}, {L"AppServerDir", L"Srv"}}),
         L"TazzleDeployment: refused server folder 'Srv': the path is relative"},
    };
    // Started once for all cases: a refusal must leave the service running, so each case also
    // relies on the one before it.
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runAction(c.entry, c.arguments);
        EXPECT_EQ(run.result, 1);
        // Matching the end makes "Unknown mode: " mean an empty mode, since any text after it
        // would break the match.
        EXPECT_TRUE(run.context->loggedEnding(Severity::Error, c.errorLine)) << run.context->all();
        // A state check alone would miss a service that was stopped and started again, so the stop
        // message must be absent too.
        EXPECT_FALSE(run.context->loggedContaining(L"Stop Tomcat"));
        EXPECT_EQ(state(), svc::kStateRunning);
        EXPECT_TRUE(runs().empty());
    }
}

TEST_F(WebDeployment, FailedStepsFailTheActionAfterTheOthersHadTheirTurn) {
    // Two applications to deploy and one to undeploy, so the run counts of the two modes differ.
    addApplications(drive("c") / "Ent" / "dunvex", {"a.properties", "b.properties"});
    addApplications(drive("c") / "App" / kPlatformFolder / "dunvex", {"a.properties"});
    const Arguments deploy = {{L"Mode", L"deploy"}, {L"InstallDir", L"C:\\App\\"}, {L"EnterpriseDir", L"C:\\Ent\\"}};
    const Arguments undeploy = {{L"Mode", L"undeploy"}, {L"InstallDir", L"C:\\App\\"}, {L"EnterpriseDir", L"C:\\Ent\\"}};

    // A tool that ends with an error: each deploy run fails, the others still run, the service
    // is started again. The removal run of deploy mode may find nothing to remove: not counted.
    const fs::path failing = root_.path() / "failing-tool";
    // Passes its arguments on to the test child and adds --exit=3, so each run is still reported
    // before it ends with 3.
    testsupport::writeFile(failing, "#!/bin/sh\nexec '" + testprograms::childProgram().string() + "' \"$@\" --exit=3\n");
    fs::permissions(failing, fs::perms::owner_all);
    // The tool placed by SetUp has to go first, as creating a link fails when the name is taken.
    fs::remove(drive("c") / "Ent" / "dunvex" / "dunvex.bat");
    fs::create_symlink(failing, drive("c") / "Ent" / "dunvex" / "dunvex.bat");
    start();
    auto run = runAction(TazzleDeployment, deploy);
    EXPECT_EQ(run.result, 1);
    // Two applications with two runs each: a failed run does not cut the others short.
    EXPECT_EQ(runs().size(), 4u);
    // All four runs ended with 3, but only the two deploy runs are logged as errors.
    EXPECT_EQ(run.context->count(Severity::Error), 2) << run.context->all();
    EXPECT_TRUE(run.context->loggedContaining(L"TazzleDeployment: the deployment tool ended with exit code 3: "));
    EXPECT_EQ(state(), svc::kStateRunning);

    // A tool that cannot be started.
    fs::remove(drive("c") / "Ent" / "dunvex" / "dunvex.bat");
    fs::remove(report_);
    run = runAction(TazzleDeployment, deploy);
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->loggedContaining(L"TazzleDeployment: the deployment tool could not be started (error 2)"));
    EXPECT_EQ(state(), svc::kStateRunning);

    // The same failing tool in undeploy mode: the application was not taken out.
    fs::remove(drive("c") / "App" / kPlatformFolder / "dunvex" / "dunvex.bat");
    fs::create_symlink(failing, drive("c") / "App" / kPlatformFolder / "dunvex" / "dunvex.bat");
    // In undeploy mode the removal is the actual work, so here exit code 3 fails the action. The
    // service stays stopped, as it does after a successful undeploy.
    run = runAction(TazzleDeployment, undeploy);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(state(), svc::kStateStopped);

    // No service: nothing runs in either mode.
    ASSERT_EQ(svc::deleteService(uncategorized::kWebServerService), 0u);
    for (const auto* arguments : {&deploy, &undeploy}) {
        fs::remove(report_);
        run = runAction(TazzleDeployment, *arguments);
        EXPECT_EQ(run.result, 1);
        // The stop comes before any tool run, so a missing service ends the action there in both
        // modes.
        EXPECT_TRUE(run.context->loggedEnding(Severity::Error, L"TazzleDeployment: the service BrivoYarvel40Tomcat could not be stopped"));
        EXPECT_TRUE(runs().empty());
    }
}

TEST_F(WebDeployment, NoApplicationsStillClearsAndRestarts) {
    testsupport::writeFile(drive("c") / "App" / "Tomcat6" / "work" / "x", "old");
    // InstallDir comes without a closing separator, and the Tomcat6 folder under it is still
    // found.
    const auto run = runAction(TazzleDeployment, {{L"Mode", L"deploy"}, {L"InstallDir", L"C:\\App"}, {L"EnterpriseDir", L"C:\\Ent\\"}});
    ASSERT_EQ(run.result, 0) << run.context->all();
    // The applications folder exists but is empty. That counts as success, unlike a folder that
    // cannot be listed.
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"TazzleDeployment: no web application found @ C:\\Ent\\dunvex\\conf\\apps\\*.properties"));
    EXPECT_FALSE(fs::exists(drive("c") / "App" / "Tomcat6" / "work"));
    // The service was never started by this test, so it is the action that brought it up.
    EXPECT_EQ(state(), svc::kStateRunning);
}

TEST_F(WebDeployment, ApplicationsFolderThatCannotBeListedFailsTheRun) {
    // A folder that is there but cannot be read says nothing of what is deployed: no success.
    // (A link that leads to itself stands for one the drive refuses to list.)
    struct Case {
        const char* mode;
        fs::path toolFolder;
        std::uint32_t serviceAfter;
    };
    // The order matters: undeploying leaves the service stopped, which start() needs for the
    // second case. Deploying leaves it running even after the listing failed.
    const Case cases[] = {
        {"undeploy", drive("c") / "App" / kPlatformFolder / "dunvex", svc::kStateStopped},
        {"deploy", drive("c") / "Ent" / "dunvex", svc::kStateRunning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const fs::path apps = c.toolFolder / "conf" / "apps";
        // SetUp made a real folder here, and the link can only be created once its name is free.
        fs::remove_all(apps);
        fs::create_directory_symlink(apps, apps);
        start();
        const auto run = runAction(TazzleDeployment, {{L"Mode", platform::fromUtf8(c.mode)},
                                                      {L"InstallDir", L"C:\\App\\"},
                                                      {L"EnterpriseDir", L"C:\\Ent\\"}});
        EXPECT_EQ(run.result, 1) << run.context->all();
        EXPECT_TRUE(run.context->loggedContaining(L"TazzleDeployment: cannot list the web applications @ ")) << run.context->all();
        EXPECT_TRUE(runs().empty());
        EXPECT_EQ(state(), c.serviceAfter);
    }
}

TEST(UncategorizedFolderRemoval, RefusedPaths) {
    // Each pair is a path and the reason for refusing it, empty when it is accepted. A path with a
    // leading separator but no drive counts as relative, and doubled inner separators or forward
    // slashes are fine. The NUL case gives its length of 8, because a text built from the pointer
    // alone would stop at the NUL and become the acceptable C:\App.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L"the path is empty"},
        {L"work", L"the path is relative"},
        {L"\\work", L"the path is relative"},
        {L"C:work", L"the path is relative to a drive's current folder"},
        {L"C:\\", L"the path is a drive or share root"},
        {L"C:\\\\", L"the path is a drive or share root"},
        {L"\\\\srv\\share\\", L"the path is a drive or share root"},
        {L"\\\\srv", L"the share path lacks its server or share"},
        {L"C:\\App\\..", L"the path holds a \".\" or \"..\" part"},
        {L"C:\\App\\.\\work", L"the path holds a \".\" or \"..\" part"},
        {L"C:\\App\\work.", L"a part of the path ends with a blank or a dot"},
        {L"C:\\App\\*", L"the path holds a wildcard, a quote or a NUL"},
        {std::wstring(L"C:\\App\0x", 8), L"the path holds a wildcard, a quote or a NUL"},
        {L"C:\\App\\work:stream", L"the path names a stream or a device"},
        {L"C:\\App\\Tomcat6\\\\work", L""},
        {L"c:/App/work", L""},
        {L"\\\\srv\\share\\work", L""},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(platform::toUtf8(path));
        EXPECT_EQ(uncategorized::RefusalOfFullPath(path, false), why);
    }
    // The second argument lets a drive or share root through; with false the same drive root is
    // refused above.
    EXPECT_EQ(uncategorized::RefusalOfFullPath(L"C:\\", true), L"");
    EXPECT_EQ(uncategorized::RefusalOfFullPath(L"\\\\srv\\share", true), L"");
}

TEST(UncategorizedFolderRemoval, RemovesInsideTheRootOnly) {
    testsupport::TempSystemRoot root;
    const fs::path c = root.path() / "drives" / "c";
    // Lies beside the temporary root, not in it, and takes its name from the root so that it stays
    // distinct for each root.
    const fs::path outside = root.path().parent_path() / (root.path().filename().string() + "-outside");
    testsupport::writeFile(outside / "work" / "precious", "keep");
    testsupport::writeFile(c / "file.txt", "a file");
    fs::create_directories(c / "App");
    fs::create_directory_symlink(outside, c / "App" / "Away");
    fs::create_directory_symlink(outside / "work", c / "App" / "work");
    // Here the link is a parent of the folder to remove. Following it would delete outside\work,
    // so the call is refused with 87, the result a drive root gets below.
    EXPECT_EQ(uncategorized::RemoveFolderTree(L"C:\\App\\Away\\work"), 87u) << "a link above leads out of the root";
    EXPECT_EQ(uncategorized::RemoveFolderTree(L"C:\\App\\work"), 0u) << "the link itself goes";
    // Asks about the link itself; fs::exists would follow it and answer for its target.
    EXPECT_FALSE(fs::is_symlink(c / "App" / "work"));
    EXPECT_EQ(testsupport::readFile(outside / "work" / "precious"), "keep");
    // A file is not a folder tree: the call reports 267 and leaves it, as the last check confirms.
    EXPECT_EQ(uncategorized::RemoveFolderTree(L"C:\\file.txt"), 267u);
    // A folder that is not there counts as removed, even when its parent is missing too.
    EXPECT_EQ(uncategorized::RemoveFolderTree(L"C:\\missing\\work"), 0u);
    EXPECT_EQ(uncategorized::RemoveFolderTree(L"C:\\"), 87u);
    EXPECT_TRUE(fs::exists(c / "file.txt"));
    // The temporary root does not own this folder, so the test removes it. The checks above are
    // all EXPECTs, so a failed one does not skip this line.
    fs::remove_all(outside);
}
