// MetabaseExecutorTest.cpp — the IIS configuration actions run by the native action executor,
// in the engine's process and in the agent program, from the library in a folder of a temporary
// system root.
#include "ExecutorFixture.h"
#include "MetabaseTestSupport.h"

#include <platform/Com.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace metabasetest;
using uncategorizedtest::RecordingContext;

namespace {

class MetabaseInExecutor : public uncategorizedtest::InExecutorTest {
protected:
    void SetUp() override {
        InExecutorTest::SetUp();
        fs::create_directories(drive() / "logs");
        placeTool(drive(), "Windows/system32/inetsrv/appcmd.exe");
    }
    static std::int32_t run(bool inEngine, const wchar_t* entry, std::map<std::wstring, std::wstring> arguments) {
        const auto c = context(inEngine, std::move(arguments));
        // The qualified name is needed: this overload hides the base class's run, which takes a
        // context.
        const std::int32_t result = InExecutorTest::run(c, entry);
        EXPECT_TRUE(c->loggedContaining(L"TazzleMetabase") || c->loggedContaining(L"IIS7")) << c->all();
        return result;
    }

    // Must stay above out_: members are initialised in order, and out_ reads this path.
    fs::path report_ = root_.path() / "tools.txt";
    ScopedVariable out_{"ZAVREL_TEST_CHILD_OUT", report_.string().c_str()};
    ScopedVariable windir_{"windir", "C:\\Windows"};
};

}  // namespace

TEST_F(MetabaseInExecutor, EntriesAreWrittenAndRemovedOnIIS6AndCommandsRunOnIIS7) {
    const std::wstring app = L"/LM/W3SVC/1/ROOT/Reports";
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        installWebServer(6);
        const std::map<std::wstring, std::wstring> scriptMap = {{L"Metabase", L"ScriptMap"}, {L"Metakey", app},
                                                                {L"Identifier", L"6014"},     {L"Attributes", L"1"},
                                                                {L"UserType", L"2"},          {L"DataType", L"5"},
                                                                {L"Data", L".rpt,C:\\x.dll,1;Rpt"}};
        ASSERT_EQ(run(inEngine, L"ConfigureTazzleMetabase", scriptMap), 0);
        // The part after the semicolon is not stored: ".rpt,C:\x.dll,1;Rpt" ends up as
        // ".rpt,C:\x.dll,1".
        EXPECT_EQ(ownTexts(app, 6014), std::vector<std::wstring>{L".rpt,C:\\x.dll,1"});
        ASSERT_EQ(run(inEngine, L"UnConfigureTazzleMetabase", scriptMap), 0);
        // The text was the key's only value, so the key has to go with it.
        EXPECT_FALSE(mb::keyExists(app));
        // The engine's thread is left as it was: every initialisation was taken back.
        EXPECT_EQ(platform::com::initializationCount(), 0u);

        installWebServer(7);
        // Drops the runs of the previous pass, so that the count of three below covers this pass
        // only.
        fs::remove(report_);
        std::map<std::wstring, std::wstring> path = scriptMap;
        path[L"Identifier"] = L"3001";
        path[L"DataType"] = L"2";
        path[L"Data"] = L"C:\\Web\\Reports";
        path[L"WEBSITE_NAME"] = L"Default Web Site";
        ASSERT_EQ(run(inEngine, L"ConfigureTazzleMetabase", path), 0);
        ASSERT_EQ(run(inEngine, L"UnConfigureTazzleMetabase", path), 0);
        const auto tools = toolRuns(report_);
        ASSERT_EQ(tools.size(), 3u);
        EXPECT_EQ(tools[0].args[0], "add");
        EXPECT_EQ(tools[1].args[1], "app");
        // The application's name joins the site's name and the end of the key path:
        // ".../ROOT/Reports" gives "Default Web Site/Reports".
        EXPECT_EQ(tools[2].args, (std::vector<std::string>{"delete", "app", "Default Web Site/Reports"}));
    }
}
