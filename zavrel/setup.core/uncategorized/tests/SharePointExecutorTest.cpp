// SharePointExecutorTest.cpp — the SharePoint and language-pack actions run by the native
// action executor from the library in a folder of a temporary system root, in the engine's
// process and in the agent program, with the DU's tools as scripted stand-ins.
#include "ExecutorFixture.h"
#include "WebSitesTestSupport.h"

#include <platform/HostPath.h>

#include <FakeWaitClock.h>
#include <ScriptedTool.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace reg = platform::registry;

namespace {

using uncategorizedtest::RecordingContext;

class SharePointInExecutor : public uncategorizedtest::InExecutorTest {
protected:
    void SetUp() override {
        InExecutorTest::SetUp();
        // The DU with its tools, one web site, the 2010 SharePoint.
        const fs::path actions = drive() / "du" / "actions";
        fs::create_directories(actions / "Microsoft.VC80.CRT");
        fs::create_directories(actions / "Microsoft.VC80.MFC");
        std::ofstream(actions / "GetSharepointSites.exe.config") << "<configuration/>";
        testprograms::writeScriptedTool(actions / "SharePointConfig.exe", {});
        testprograms::ScriptedTool listing;
        listing.output = "http://portal;Portal;3;PortalPool\r\n";
        testprograms::writeScriptedTool(actions / "GetSharepointSites.exe", listing);
        testprograms::writeScriptedTool(drive() / "du" / "lang.bat", {});
        uncategorizedtest::installWebSites({{L"3", L"C:\\Sites\\Portal"}});
        ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\Shared Tools\\Web Server Extensions\\14.0",
                                  L"SharePoint", reg::Value::string(L"Installed")),
                  0u);
        setenv("ZAVREL_TEST_CHILD_OUT", (root_.path() / "tools.txt").c_str(), 1);
    }
    void TearDown() override { unsetenv("ZAVREL_TEST_CHILD_OUT"); }

    /// The executor's context with the DU's folder and a 64-bit machine.
    static std::shared_ptr<RecordingContext> context(bool inEngine, std::map<std::wstring, std::wstring> arguments) {
        arguments[L"$du.dir"] = L"C:\\du\\";
        arguments[L"$os.memoryarchitecture"] = L"64";
        return actiontest::executorContext(inEngine, std::move(arguments));
    }

    testsupport::FakeWaitClock clock_;
};

}  // namespace

TEST_F(SharePointInExecutor, DetectListAndInstallLanguagePacks) {
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        fs::remove(root_.path() / "tools.txt");
        auto c = context(inEngine, {});
        ASSERT_EQ(run(c, L"CheckSharePointExists"), 0) << c->all();
        EXPECT_EQ(c->properties[L"doesSharePointExist"], L"1");
        EXPECT_EQ(c->properties[L"SPVersion"], L"2010");
        ASSERT_EQ(run(c, L"EnumSharePointServers"), 0) << c->all();
        EXPECT_EQ(c->properties[L"AvailableYoldraVServer"], L"http://portal ");
        EXPECT_EQ(c->properties[L"AvailableYoldraVServerMetaNum"], L"3 ");

        c = context(inEngine, {{L"YOLDRACONFIGMODE", L"INSTALL"},
                               {L"SELECTEDLANGPACK", L"ja"},
                               {L"YOLDRALANGPACKBATCH", L"C:\\du\\lang.bat"},
                               {L"IISID", L"3"}});
        ASSERT_EQ(run(c, L"ConfigYoldraLangPack"), 0) << c->all();
        const auto arguments = testprograms::reportedArguments(root_.path() / "tools.txt");
        EXPECT_EQ(arguments, (std::vector<std::string>{"--exit=0", "--exit=0", "123", "ja", "C:\\Sites\\Portal\\"}));
        // A refused mode reaches the executor as the action's failure.
        c = context(inEngine, {{L"YOLDRACONFIGMODE", L"UNINSTALL"}});
        EXPECT_EQ(run(c, L"RollbackConfigYoldraLangPack"), 1);
    }
}
