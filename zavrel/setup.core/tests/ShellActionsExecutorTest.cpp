// ShellActionsExecutorTest.cpp — the environment, shortcut and file actions run by the native
// action executor from the library in a temporary system root, in the engine's process and in
// the agent program.
#include <zavrel/executors/Kelvash.h>

#include <platform/HostPath.h>
#include <platform/Registry.h>
#include <platform/ShellLinks.h>
#include <platform/ShellNotify.h>

#include "SkettoTestSupport.h"

#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace reg = platform::registry;
using skettotest::RecordingContext;

namespace {

// The machine-wide environment variables. ConfigureEnvironment writes here, and the test reads the
// values back in the 64-bit view.
constexpr const wchar_t* kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Describes one action of the library to the executor. Everything but the entry point is fixed, so
// a test chooses an action by its exported name.
class ShellActionData final : public IActionExecuteData {
public:
    explicit ShellActionData(std::wstring entry) : entry_(std::move(entry)) {}
    std::shared_ptr<std::wstring> GetActionId() override { return std::make_shared<std::wstring>(L"Action"); }
    std::shared_ptr<std::wstring> GetSourceType() override { return std::make_shared<std::wstring>(L"sharedlib"); }
    // A Windows path that stands for the acts folder under drives/c of the temporary root, where
    // SetUp links the built library as libSketto.so.
    std::shared_ptr<std::wstring> GetSourceName() override { return std::make_shared<std::wstring>(L"C:\\acts\\Sketto.dll"); }
    std::shared_ptr<std::wstring> GetEntryPoint() override { return std::make_shared<std::wstring>(entry_); }
    std::shared_ptr<std::wstring> GetObjectModel() override { return std::make_shared<std::wstring>(L"32"); }

private:
    std::wstring entry_;
};

// Lays out a small installation in a temporary root and runs library actions through the executor
// that GetKelvash returns. run decides by one argument whether an action stays in this process or
// goes to the agent, so the same checks can be made for both ways.
class ShellActionsInExecutor : public testing::Test {
protected:
    void SetUp() override {
        const fs::path build = testprograms::buildFolder();
        const fs::path drive = root_.path() / "drives" / "c";
        fs::create_directories(drive / "Zavrel" / "plat64");
        fs::create_directories(drive / "acts");
        // Symbolic links instead of copies, so the test runs what the build folder holds. This
        // folder is the one that run passes as $zavrel$folder.
        fs::create_symlink(build / "Wendra", drive / "Zavrel" / "Wendra");
        for (const char* file : {"libSketto.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"})
            fs::create_symlink(build / file, drive / "acts" / file);
        ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, kEnvironmentKey, reg::View::Registry64), 0u);
    }
    // The two ways differ in nothing but $product.shortname, which is set for the engine. The map
    // is taken by value, so a caller can use its own map again for the next call. kept hands out
    // the context, for tests that look at the properties an action has set.
    static std::int32_t run(bool inEngine, const wchar_t* entry, std::map<std::wstring, std::wstring> arguments,
                            std::shared_ptr<RecordingContext>* kept = nullptr) {
        arguments[L"$zavrel$folder"] = L"C:\\Zavrel\\";
        if (inEngine) arguments[L"$product.shortname"] = L"TestProduct";
        auto context = std::make_shared<RecordingContext>(std::move(arguments));
        if (kept != nullptr) *kept = context;
        return GetKelvash(L"")->ExecuteAction(context, std::make_shared<ShellActionData>(entry));
    }
    static bool exists(const std::wstring& path) { return fs::exists(platform::toHostPath(path)); }

    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
};

}  // namespace

TEST_F(ShellActionsInExecutor, ForwardAndBackInTheEngineAndInTheAgent) {
    // Both passes share one temporary root, so each has to undo its work: the link and the note
    // are deleted, and ZPATH is left empty. That is why the prepend gives "C:\App;" in the second
    // pass too.
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        // The record belongs to the process. Without clearing it, the agent pass would still count
        // the two broadcasts of the engine pass.
        platform::clearSettingBroadcasts();
        const std::wstring link = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Maker\\App.lnk";
        ASSERT_EQ(run(inEngine, L"CreateShortcut", {{L"linkFullPath", link}, {L"pathToTarget", L"C:\\App\\app.exe"}, {L"runAction", L"1"}}), 0);
        platform::ShellLink read;
        ASSERT_EQ(platform::readShellLink(link, read), 0u);
        EXPECT_EQ(read.target, L"C:\\App\\app.exe");
        EXPECT_EQ(run(inEngine, L"RemoveShortcut", {{L"linkFullPath", link}, {L"runAction", L"1"}}), 0);
        // Removing the link also removes the emptied Maker folder, but the walk stops at Programs,
        // which stays.
        EXPECT_FALSE(exists(L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Maker"));
        EXPECT_TRUE(exists(L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"));

        ASSERT_EQ(run(inEngine, L"WriteStringToFile", {{L"FileName", L"C:\\App\\note.txt"}, {L"Content", L"hello"}}), 0);
        // The action ends the text with a line break of its own: "hello" becomes seven bytes.
        EXPECT_EQ(testsupport::readFile(platform::toHostPath(std::wstring_view(L"C:\\App\\note.txt"))), "hello\r\n");
        EXPECT_EQ(run(inEngine, L"DeleteFile", {{L"FileName", L"C:\\App\\note.txt"}}), 0);
        EXPECT_FALSE(exists(L"C:\\App\\note.txt"));
        // A relative path is refused with result 1.
        EXPECT_EQ(run(inEngine, L"DeleteFile", {{L"FileName", L"..\\note.txt"}}), 1);

        std::map<std::wstring, std::wstring> env{{L"ENV_NAME", L"ZPATH"}, {L"ENV_VALUE", L"C:\\App;"}, {L"ACTION", L"prepend"}, {L"BROADCAST", L"1"}};
        ASSERT_EQ(run(inEngine, L"ConfigureEnvironment", env), 0);
        reg::Value value;
        ASSERT_EQ(reg::readValue(reg::Hive::LocalMachine, kEnvironmentKey, L"ZPATH", value, reg::View::Registry64), 0u);
        EXPECT_EQ(value.text, L"C:\\App;");
        env[L"ACTION"] = L"remove";
        ASSERT_EQ(run(inEngine, L"ConfigureEnvironment", env), 0);
        ASSERT_EQ(reg::readValue(reg::Hive::LocalMachine, kEnvironmentKey, L"ZPATH", value, reg::View::Registry64), 0u);
        // Removing the last entry leaves the value in place with an empty text. Prepend and remove
        // each ran with BROADCAST set to 1, which makes the two broadcasts expected next for the
        // engine; those of the agent are recorded in its own process.
        EXPECT_EQ(value.text, L"");
        // The broadcast is recorded in the process that sent it.
        EXPECT_EQ(platform::settingBroadcasts().size(), inEngine ? 2u : 0u);

        // The context is kept because this action answers through properties. They must arrive
        // here from the agent process as well.
        std::shared_ptr<RecordingContext> folders;
        ASSERT_EQ(run(inEngine, L"SetWindowsSystemFolderProps", {{L"ArgPerUserInstall", L"false"}}, &folders), 0);
        EXPECT_EQ(folders->properties[L"WindowsVolume"], L"C:\\");
        EXPECT_EQ(folders->properties[L"CommonAppData"], L"C:\\ProgramData\\");
    }
}
