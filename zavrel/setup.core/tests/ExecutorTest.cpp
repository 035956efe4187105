// ExecutorTest.cpp — the actions run by the native action executor, in the engine's process and
// in the agent program, from the library in an engine folder of a temporary system root.
#include "SkettoTestSupport.h"

#include <platform/InstalledProducts.h>
#include <platform/Utf8.h>

#include <ActionLibraryInExecutor.h>
#include <MsiTestFiles.h>
#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using skettotest::RecordingContext;

namespace {

class SkettoInExecutor : public testing::Test {
protected:
    void SetUp() override {
        // The library and the ones it needs side by side, as they are installed.
        actiontest::layOutActionLibrary(drive(), {"libSketto.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"});
        fs::create_directories(drive() / "logs");
        testsupport::buildMsiWithFiles(drive() / "du" / "content.msi",
                                       {"{51111111-2222-3333-4444-555555555555}", "{0F0F0F0F-0000-4000-8000-0000000000F5}", "1.0.0",
                                        "Exec", {{"", "e.txt", "e"}}});
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    std::shared_ptr<RecordingContext> context(bool inEngine, std::map<std::wstring, std::wstring> arguments) {
        arguments[L"$du.id"] = L"du.exec";
        arguments[L"$du.dir"] = L"C:\\du\\";
        return actiontest::executorContext(inEngine, std::move(arguments));
    }
    std::int32_t run(const std::shared_ptr<RecordingContext>& c, const wchar_t* entry) {
        return actiontest::runInExecutor(c, L"Sketto.dll", entry);
    }

    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
};

}  // namespace

TEST_F(SkettoInExecutor, DUBundleInstallsAndUninstallsInTheEngineAndInTheAgent) {
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        auto c = context(inEngine, {});
        ASSERT_EQ(run(c, L"InstallDUBundle"), 0) << [&] { std::wstring all; for (auto& l : c->lines) all += l.second + L"\n"; return platform::toUtf8(all); }();
        EXPECT_TRUE(fs::exists(drive() / "Program Files (x86)" / "Exec" / "e.txt"));
        EXPECT_EQ(platform::productState(L"{51111111-2222-3333-4444-555555555555}"), platform::kProductStateDefault);
        c = context(inEngine, {{L"Guid", L"51111111-2222-3333-4444-555555555555"}});
        ASSERT_EQ(run(c, L"UnInstallDUBundle"), 0);
        EXPECT_FALSE(fs::exists(drive() / "Program Files (x86)" / "Exec"));

        // A package that cannot be opened: the user error reaches the engine.
        std::ofstream(drive() / "du" / "bad.msi") << "junk";
        c = context(inEngine, {{L"DUBundle", L"C:\\du\\bad.msi"}});
        EXPECT_EQ(run(c, L"InstallDUBundle"), 1);
        ASSERT_EQ(c->errors.size(), 1u);
        EXPECT_EQ(c->errors[0].id, L"INS00270");
        EXPECT_EQ(c->errors[0].texts, (std::vector<std::wstring>{L"1619", L"du.exec"}));

        c = context(inEngine, {{L"SerializedNamedSetMap", L"a:x"}, {L"SetName", L"b"}, {L"SerializedSetContents", L"2,1"}});
        EXPECT_EQ(run(c, L"AddNamedSetToMap"), 0);
        EXPECT_EQ(c->properties[L"SerializedNamedSetMapProperty"], L"a:x;b:1,2");

        // A command action: the child's error block reaches the engine as a user error, its exit
        // code chooses the property value, and the secret never reaches the log.
        c = context(inEngine, {{L"CmdLine", L"zavrel_test_child.exe --out=key=s3cr3t\\0*#*_*E7|Bad|Mauvais\\0*_*#* --exit=9"},
                               {L"UseErrorReporting", L"1"},
                               {L"SensitiveData", L"s3cr3t"},
                               {L"LogCmdLine", L"yes"},
                               {L"WriteProperty", L"Outcome"},
                               {L"ReturnCodesSet", L"0;9"},
                               {L"ValuesSet", L"fine;nine"}});
        EXPECT_EQ(run(c, L"RunCommandAndSetProperty"), 0);
        ASSERT_EQ(c->errors.size(), 1u);
        EXPECT_EQ(c->errors[0].id, L"348B9976-F7E1-4A94-961E-D231A01D3048");
        EXPECT_EQ(c->errors[0].texts, (std::vector<std::wstring>{L"Bad", L"Mauvais"}));
        EXPECT_EQ(c->properties[L"Outcome"], L"nine");
        EXPECT_TRUE(c->loggedContaining(L"key=********"));
        EXPECT_FALSE(c->loggedContaining(L"s3cr3t"));
    }
}
