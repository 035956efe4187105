// UpgradeExecutorTest.cpp — the simple upgrade's discovery and the OEM unzip run by the native
// action executor, in the engine's process and in the agent, from the library in a folder of a
// temporary system root.
#include <zavrel/executors/Kelvash.h>

#include "SimpleUpgradeTestSupport.h"

#include <HeldPort.h>
#include <RunProgram.h>
#include <ShortAgentWaits.h>

#include <ActionLibraryInExecutor.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace uncategorizedtest;

namespace {

class UpgradeInExecutor : public testing::Test {
protected:
    void SetUp() override {
        // The library and the ones it needs side by side, as they are installed.
        actiontest::layOutActionLibrary(root_.drive(), {"libUncategorized.so", "libTivolt.so", "libMorvane.so", "libzavrel_platform.so"});
    }
    /// The engine runs an action in its own process when the product is known, else in the agent.
    static std::shared_ptr<RecordingContext> context(bool inEngine, std::map<std::wstring, std::wstring> arguments) {
        return actiontest::executorContext(inEngine, std::move(arguments));
    }
    static std::int32_t run(const std::shared_ptr<RecordingContext>& c, const wchar_t* entry) {
        return actiontest::runInExecutor(c, L"Uncategorized.dll", entry);
    }

    OlderPlatformRoot root_;
    testsupport::ShortAgentWaits waits_;
};

}  // namespace

TEST_F(UpgradeInExecutor, DiscoveryPublishesAFreePortAboveABusyOne) {
    const testsupport::HeldPort busy;
    SetMachineText(kYarvelInstallerKey, L"CADNODE", L"node1");
    SetMachineText(kYarvelInstallerKey, L"CADPORT", std::to_wstring(busy.number() - 1));
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        auto c = context(inEngine, {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", L"1;true;false;false"}, {L"SIMPLEUPGRADE_UI_BINARY_DIR", kUiFolder}});
        ASSERT_EQ(run(c, L"SimpleUpgradePreparation"), 0) << c->all();
        EXPECT_EQ(c->properties[L"NorsaName"], L"node1");
        EXPECT_EQ(c->properties[L"simpleupgrade_norsa_temp_port"], std::to_wstring(busy.number() + 1));
        EXPECT_EQ(c->properties[L"CMSPort"], L"") << "no bootstrap file: the CMS resolver stops";
        // A failed search reaches the executor as the action's result.
        c = context(inEngine, {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", L"1;true;false;false"}, {L"SIMPLEUPGRADE_UI_BINARY_DIR", L"C:\\gone\\"}});
        EXPECT_EQ(run(c, L"SimpleUpgradePreparation"), 1) << c->all();
    }
}

TEST_F(UpgradeInExecutor, OemArchivesUnpackedInBothProcesses) {
    fs::create_directories(root_.drive() / "du" / "actions");
    fs::create_symlink("/usr/bin/unzip", root_.drive() / "du" / "actions" / "unzip");
    testsupport::writeFile(root_.path() / "staging" / "oem.txt", "oem");
    fs::create_directories(root_.drive() / "du" / "OEMZips");
    const auto made = testprograms::runProgram(
        "/usr/bin/zip", {"-q", "-j", (root_.drive() / "du" / "OEMZips" / "oem.zip").string(), (root_.path() / "staging" / "oem.txt").string()},
        root_.path() / "zip.out", true);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        const std::wstring target = inEngine ? L"C:\\engine out" : L"C:\\agent out";
        auto c = context(inEngine, {{L"UnzipTo", target}, {L"$du.actionsdir", L"C:\\du\\actions\\"}, {L"$du.dir", L"C:\\du\\"}});
        ASSERT_EQ(run(c, L"UnzipOEMFiles"), 0) << c->all();
        EXPECT_EQ(testsupport::readFile(root_.drive() / (inEngine ? "engine out" : "agent out") / "oem.txt"), "oem");
    }
}
