// MachineActionsExecutorTest.cpp — the detection, removal and program actions run by the native
// action executor, in the engine's process and in the agent program, from the library in a
// folder of a temporary system root.
#include "MachineActionsTestSupport.h"
#include "ExecutorFixture.h"

#include <platform/InstalledProducts.h>
#include <platform/Registry.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace reg = platform::registry;
using uncategorizedtest::RecordingContext;

namespace {


// Both rounds of the test use the same codes. That works because the first round removes the
// product before the second installs it again.
const wchar_t* const kProduct = L"{9A9A9A9A-0000-4000-8000-000000000001}";
const wchar_t* const kUpgrade = L"{0F0F0F0F-0000-4000-8000-0000000000E5}";

// Adds a logs folder and the test child as C:\Tools\child.exe to what the base fixture prepares,
// for the command lines of the test.
class MachineActionsInExecutor : public uncategorizedtest::InExecutorTest {
protected:
    void SetUp() override {
        // The drive comes from the base fixture, so its SetUp goes first.
        InExecutorTest::SetUp();
        fs::create_directories(drive() / "logs");
        uncategorizedtest::placeTool(drive(), "Tools/child.exe");
    }


};

}  // namespace

TEST_F(MachineActionsInExecutor, FindsAndRemovesAnOlderProductAndRunsAProgram) {
    // Written once before the loop, as no step below removes it; DetectIISVersion returns the
    // number as the decimal text "10" in both rounds.
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters", L"MajorVersion",
                              reg::Value::dword(10)),
              0u);
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        // Version 12.3.0 lies between the limits 12.0 and 12.9 passed to the detection below.
        uncategorizedtest::installProduct(drive(), platform::toUtf8(kProduct), platform::toUtf8(kUpgrade), "12.3.0", "Older");

        // Property and ProductCodeFound hold the names of the properties to fill: OlderFound
        // becomes "true" and OlderCode receives the product code.
        auto c = context(inEngine, {{L"MsiUpgradeCode", kUpgrade},
                                    {L"MinVersion", L"12.0"},
                                    {L"MaxVersion", L"12.9"},
                                    {L"Property", L"OlderFound"},
                                    {L"ProductCodeFound", L"OlderCode"}});
        ASSERT_EQ(run(c, L"DetectInstalledProductByUpgradeCode"), 0) << c->all();
        EXPECT_EQ(c->properties[L"OlderFound"], L"true");
        EXPECT_EQ(c->properties[L"OlderCode"], kProduct);

        c = context(inEngine, {{L"$os.memoryarchitecture", L"64"}});
        ASSERT_EQ(run(c, L"DetectIISVersion"), 0) << c->all();
        EXPECT_EQ(c->properties[L"IISVersion"], L"10");

        // Each action gets a fresh context, so the product code is passed in again instead of
        // being carried over from the detection.
        c = context(inEngine, {{L"REMOVE_PRODUCT_CODES", kProduct}});
        ASSERT_EQ(run(c, L"RemoveExistingMsiProducts"), 0) << c->all();
        // An unknown state means that the product is no longer installed, which the next round's
        // installation relies on.
        EXPECT_EQ(platform::productState(kProduct), platform::kProductStateUnknown);

        c = context(inEngine, {{L"CmdLine", L"C:\\Tools\\child.exe --exit=4"}, {L"HideWindows", L"1"}});
        // The program ends with 4, yet the action succeeds: the exit code is only logged. A
        // program that cannot be started, as below, does fail the action.
        EXPECT_EQ(run(c, L"RunExe"), 0) << c->all();
        EXPECT_TRUE(c->loggedContaining(L"RunRedistProgram: return value 4")) << c->all();
        // A failure reaches the executor as the action's result.
        c = context(inEngine, {{L"CmdLine", L"C:\\Tools\\none.exe"}});
        EXPECT_EQ(run(c, L"RunExe"), 1);
    }
}
