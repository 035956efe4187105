// ExecutorTest.cpp — the actions run by the native action executor, in the engine's process and
// in the agent program, from the library in a folder of a temporary system root.
#include "ExecutorFixture.h"

#include <platform/Services.h>

#include <FakeWaitClock.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace reg = platform::registry;
namespace svc = platform::services;
using uncategorizedtest::RecordingContext;

namespace {


// Adds to the laid-out library what these actions touch on the drive: a logs folder and a service
// program. The tests repeat their steps with the action in the engine's process and in the agent,
// expecting the same results from both.
class UncategorizedInExecutor : public uncategorizedtest::InExecutorTest {
protected:
    // The base class has to run first, because it lays out the library the executor loads. The
    // tool's place matches the C:\svc\svc.exe that the service test passes as its binary path.
    void SetUp() override {
        InExecutorTest::SetUp();
        fs::create_directories(drive() / "logs");
        uncategorizedtest::placeTool(drive(), "svc/svc.exe");
    }


    // Stands in for real time in the test's own process, so service waits there need not take real
    // seconds. It does not reach into the agent.
    testsupport::FakeWaitClock clock_;
};

}  // namespace

// Runs add and remove for both hosts and both hives, four rounds in all. PER_USER_INSTALL "0" has
// to lead to the local machine hive and "1" to the current user's.
TEST_F(UncategorizedInExecutor, ListsAndUnlistsTheProductInBothHives) {
    const std::wstring code = L"9E9E9E9E-0000-4000-8000-000000000001";
    for (const bool inEngine : {true, false}) {
        for (const auto& [perUser, hive] : {std::pair{L"0", reg::Hive::LocalMachine}, std::pair{L"1", reg::Hive::CurrentUser}}) {
            SCOPED_TRACE(std::string(inEngine ? "engine " : "agent ") + platform::toUtf8(perUser));
            auto c = context(inEngine, {{L"PRODUCT_CODE", code},
                                        {L"INSTALL_DIR", L"C:\\Program Files\\Tazzle"},
                                        {L"DISPLAY_NAME", L"Tazzle"},
                                        {L"PRODUCT_ID", L"product.tazzle-4.0-core-32,1.0.0.0"},
                                        {L"DISPLAY_VERSION", L"4.1.2"},
                                        {L"PER_USER_INSTALL", perUser},
                                        {L"LAUNCH_AS_UNINSTALL", L"true"}});
            ASSERT_EQ(run(c, L"AddARPEntry"), 0) << c->all();
            const auto command = uncategorizedtest::entryValue(hive, code, L"UninstallString");
            ASSERT_TRUE(command);
            EXPECT_EQ(command->type, reg::ValueType::ExpandString);
            EXPECT_EQ(command->text, L"\"C:\\Program Files\\Tazzle\\setup.exe\" -u product.tazzle-4.0-core-32");
            c = context(inEngine, {{L"PRODUCT_CODE", code}, {L"PER_USER_INSTALL", perUser}});
            ASSERT_EQ(run(c, L"RemoveARPEntry"), 0) << c->all();
            // The removal is also what lets the next round with the other host start without an
            // entry in this hive.
            EXPECT_FALSE(uncategorizedtest::entryExists(hive, code));
        }
    }
}

// Both rounds use the same service name, so the second depends on the first having deleted its
// service.
TEST_F(UncategorizedInExecutor, ServicesThroughTheirLife) {
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        auto c = context(inEngine, {{L"SERVICENAME_TazzleNTService", L"TazzleAgent"},
                                    {L"SERVICE_BIN_PATH_TazzleNTService", L"C:\\svc\\svc.exe --sleep=60000"},
                                    {L"DISPLAYNAME_TazzleNTService", L"Tazzle Agent"}});
        ASSERT_EQ(run(c, L"CreateTazzleNTService"), 0) << c->all();
        EXPECT_EQ(run(c, L"CreateTazzleNTService"), 1) << "the name is taken";
        if (inEngine) {
            // The engine's process waits on the test's clock; the agent's waits would be real.
            ASSERT_EQ(run(c, L"StartTazzleNTService"), 0) << c->all();
            svc::Status status;
            ASSERT_EQ(svc::queryStatus(L"TazzleAgent", status), 0u);
            EXPECT_EQ(status.currentState, svc::kStateRunning);
            ASSERT_EQ(run(c, L"StopTazzleNTService"), 0) << c->all();
        }
        c = context(inEngine, {{L"SERVICENAME_TazzleNTService", L"TazzleAgent"}, {L"Property_Flag", L"AgentUp"}});
        ASSERT_EQ(run(c, L"CheckTazzleNTService"), 0) << c->all();
        // Holds for both hosts: in the engine's round the service was stopped again, in the
        // agent's it was not started.
        EXPECT_EQ(c->properties[L"AgentUp"], L"false");
        c = context(inEngine, {{L"SERVICENAME_TazzleNTService", L"TazzleAgent"},
                               {L"RunOnDuAction", L"Uninstall"},
                               {L"$du$action", L"Uninstall"}});
        ASSERT_EQ(run(c, L"DeleteTazzleNTService"), 0) << c->all();
        svc::Config config;
        EXPECT_EQ(svc::queryConfig(L"TazzleAgent", config), svc::kErrorServiceDoesNotExist);
        // A failure reaches the executor as the action's result.
        c = context(inEngine, {{L"SERVICE_BIN_PATH_TazzleNTService", L"C:\\svc\\svc.exe"}});
        // No service name is given this time, so creation has to fail, and both hosts have to hand
        // back the same 1.
        EXPECT_EQ(run(c, L"CreateTazzleNTService"), 1);
    }
}
