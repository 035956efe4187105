// WebAndFontExecutorTest.cpp — the deployment, font and ASP.NET actions run by the native
// action executor, in the engine's process and in the agent program, from the library in a
// folder of a temporary system root.
#include "ExecutorFixture.h"

#include <platform/Fonts.h>
#include <platform/Services.h>

#include <FakeWaitClock.h>
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace reg = platform::registry;
namespace svc = platform::services;
using uncategorizedtest::RecordingContext;

namespace {


// Runs the deployment, font and ASP.NET actions through the native executor, once in the engine's
// process and once in the agent, and checks the properties, session fonts, registry and tool runs
// they leave behind. Set-up registers a stopped web server service and puts the same two
// applications in both tool folders: deploying reads the one under Ent, undeploying the one under
// App. Each tool run appends to a report file named by an environment variable, and toolRuns()
// turns that file into short texts. Service waits pass on a fake clock, so a state is read only
// after the clock has moved past the wait hint.
class WebAndFontsInExecutor : public uncategorizedtest::InExecutorTest {
protected:
    void SetUp() override {
        InExecutorTest::SetUp();
        uncategorizedtest::placeTool(drive(), "svc/tomcat.exe");
        svc::Config server;
        server.name = L"BrivoYarvel40Tomcat";
        server.commandLine = L"C:\\svc\\tomcat.exe --sleep=60000";
        ASSERT_EQ(svc::createService(server), 0u);
        for (const fs::path& tool : {drive() / "Ent" / "dunvex", drive() / "App" / "Quenex Vormil Enterprise Yarvel 4.0" / "dunvex"}) {
            testsupport::writeFile(tool / "conf" / "apps" / "portal.properties", "x");
            testsupport::writeFile(tool / "conf" / "apps" / "admin.properties", "x");
            uncategorizedtest::placeTool(tool, "dunvex.bat");
        }
    }
    void TearDown() override {
        svc::Status status;
        if (svc::stopService(L"BrivoYarvel40Tomcat", status) == 0) {
            clock_.sleepMs(svc::kPlainProgramWaitHint + 1);
            (void)svc::queryStatus(L"BrivoYarvel40Tomcat", status);
        }
    }

    /// The "-DAPP=" and step arguments of every tool run so far, then forgets them.
    std::vector<std::string> toolRuns() {
        // Takes "argv0:" as the start of a new run, so that arguments of the service program,
        // which writes to the same report, are skipped. The lines "arg:-DAPP=admin" and
        // "arg:undeploy" become "admin undeploy": the first adds an entry, the second extends it,
        // so the application has to come before the step.
        std::vector<std::string> found;
        bool tool = false;
        for (const std::string& line : testprograms::reportLines(report_)) {
            if (line.rfind("argv0:", 0) == 0) tool = line.find("dunvex.bat") != std::string::npos;
            if (tool && line.rfind("arg:-DAPP=", 0) == 0) found.push_back(line.substr(10));
            if (tool && (line == "arg:deploy" || line == "arg:undeploy")) found.back() += " " + line.substr(4);
        }
        // Without this the next call would count these runs again, and the check for no runs after
        // a refusal would fail.
        fs::remove(report_);
        return found;
    }

    testsupport::FakeWaitClock clock_;
    // Declared before reportTo_, which takes its path while the members are being initialised.
    fs::path report_ = root_.path() / "tool-runs.txt";
    testsupport::ScopedEnvironmentVariable reportTo_{"ZAVREL_TEST_CHILD_OUT", report_.c_str()};
};

}  // namespace

TEST_F(WebAndFontsInExecutor, DeploysAndRemovesWebApplications) {
    // Deploy mode starts the service, which only the engine's process waits for on the test's clock.
    auto c = context(true, {{L"Mode", L"deploy"}, {L"InstallDir", L"C:\\App\\"}, {L"EnterpriseDir", L"C:\\Ent\\"}});
    ASSERT_EQ(run(c, L"TazzleDeployment"), 0) << c->all();
    // Applications go in name order, admin before portal although portal was written first, and
    // each is undeployed before it is deployed.
    EXPECT_EQ(toolRuns(), (std::vector<std::string>{"admin undeploy", "admin deploy", "portal undeploy", "portal deploy"}));
    svc::Status status;
    ASSERT_EQ(svc::queryStatus(L"BrivoYarvel40Tomcat", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateRunning);
    // Rollback needs the service stopped. Stopping it here leaves the agent, which does not share
    // the test's clock, nothing to wait for.
    ASSERT_EQ(svc::stopService(L"BrivoYarvel40Tomcat", status), 0u);
    clock_.sleepMs(svc::kPlainProgramWaitHint + 1);
    ASSERT_EQ(svc::queryStatus(L"BrivoYarvel40Tomcat", status), 0u);
    ASSERT_EQ(status.currentState, svc::kStateStopped);

    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        // No EnterpriseDir is given: undeploying works from the platform folder under InstallDir.
        c = context(inEngine, {{L"RollbackMode", L"undeploy"}, {L"InstallDir", L"C:\\App\\"}});
        ASSERT_EQ(run(c, L"RollbackTazzleDeployment"), 0) << c->all();
        EXPECT_EQ(toolRuns(), (std::vector<std::string>{"admin undeploy", "portal undeploy"}));
        // A refusal reaches the executor as the action's result.
        c = context(inEngine, {{L"Mode", L"Deploy"}, {L"InstallDir", L"C:\\App\\"}});
        EXPECT_EQ(run(c, L"TazzleOutOfBoxDeployment"), 1);
        // The first refused call also lacks the server texts. This one has them, leaving the
        // capital D of the mode as the reason.
        c = context(inEngine, {{L"Mode", L"Deploy"}, {L"WebAppServer", L"tomcat"}, {L"AppServerDir", L"C:\\Srv\\"}});
        EXPECT_EQ(run(c, L"TazzleOutOfBoxDeployment"), 1);
        EXPECT_TRUE(toolRuns().empty());
    }
}

TEST_F(WebAndFontsInExecutor, FontsAndAspNetProperties) {
    testsupport::writeFile(drive() / "Fonts" / "Tazzle.ttf", "true" + std::string(40, '\0'));
    const std::wstring regiis = L"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_regiis.exe";
    testsupport::writeFile(drive() / "Windows" / "Microsoft.NET" / "Framework" / "v2.0.50727" / "aspnet_regiis.exe", "tool");
    // Written to the 32-bit registry view, where the action has to look. The value ends with a
    // separator, so the tool's path is this text followed by the file name.
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\ASP.NET\\2.0.50727.0", L"Path",
                              reg::Value::string(L"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\"), reg::View::Registry32),
              0u);
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        auto c = context(inEngine, {{L"FontPath", L"C:\\Fonts\\Tazzle.ttf"}});
        ASSERT_EQ(run(c, L"RegisterFont"), 0) << c->all();
        // Added by the action's process, the font is the session's, not that process's.
        std::vector<std::wstring> held;
        ASSERT_EQ(platform::fonts::sessionFonts(held), 0u);
        EXPECT_EQ(held, std::vector<std::wstring>{L"C:\\Fonts\\Tazzle.ttf"});
        reg::Value listed;
        EXPECT_EQ(reg::readValue(reg::Hive::LocalMachine, platform::fonts::kInstalledFontsKey, L"Tazzle (TrueType)", listed), 0u);
        // Takes the font out again, so that the agent's pass starts from an empty session list and
        // its own registration is what gets checked.
        ASSERT_EQ(run(c, L"UnRegisterFont"), 0) << c->all();
        ASSERT_EQ(platform::fonts::sessionFonts(held), 0u);
        EXPECT_TRUE(held.empty());

        c = context(inEngine, {{L"ASPNETVERSION", L"v2.0.50727"}, {L"ASPDOTNETINSTALLEDVERSION", L"2.0.50727.0"}});
        // Runs in the same context as the next action. "v2.0.50727" loses its "v" and has its dots
        // replaced, giving "2_0_50727".
        ASSERT_EQ(run(c, L"MsiGETASPNETVersion"), 0);
        ASSERT_EQ(run(c, L"SetASPDotNetDllPath"), 0) << c->all();
        EXPECT_EQ(c->properties[L"ASPNETVERSION_UNDERSCORED"], L"2_0_50727");
        EXPECT_EQ(c->properties[L"ASPDOTNET_REGIISPATH"], regiis);
        // Indexing the map yields an empty text for a missing name too, so this holds whether the
        // property was set empty or not set.
        EXPECT_EQ(c->properties[L"ASPDOTNET_DLLPATH"], L"");
    }
}
