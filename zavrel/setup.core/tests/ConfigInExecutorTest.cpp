// ConfigInExecutorTest.cpp — the user configuration and text replacement actions run by the
// native action executor from the library in an engine folder, in the engine's process and in
// the agent program: a copy made in one process is rolled back from its record in another.
#include <zavrel/executors/Kelvash.h>

#include "SkettoTestSupport.h"

#include <platform/HostPath.h>
#include <platform/Registry.h>

#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using skettotest::RecordingContext;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Runs configuration actions through the native executor, which gets an action description naming
// the library and entry point plus a recording context with the arguments. The fixture lays out an
// engine folder and an action folder on a temporary C: drive, and its run helper chooses between
// the engine's process and the agent. The test copies a file in one process and rolls it back in
// the other, in both directions. It then has the agent write a registry value and a text file and
// reads both back from the test process.
class SkettoEntry final : public IActionExecuteData {
public:
    explicit SkettoEntry(std::wstring entry) : entry_(std::move(entry)) {}
    std::shared_ptr<std::wstring> GetActionId() override { return std::make_shared<std::wstring>(L"Config"); }
    std::shared_ptr<std::wstring> GetSourceType() override { return std::make_shared<std::wstring>(L"sharedlib"); }
    // The fixture links libSketto.so into this folder, so the Windows-style name has to lead to
    // that file.
    std::shared_ptr<std::wstring> GetSourceName() override { return std::make_shared<std::wstring>(L"C:\\acts\\Sketto.dll"); }
    std::shared_ptr<std::wstring> GetEntryPoint() override { return std::make_shared<std::wstring>(entry_); }
    std::shared_ptr<std::wstring> GetObjectModel() override { return std::make_shared<std::wstring>(L"32"); }

private:
    std::wstring entry_;
};

class SkettoConfigInExecutor : public testing::Test {
protected:
    // The programs and libraries are linked from the build folder, so the tests run the current
    // build without copying it.
    void SetUp() override {
        const fs::path build = testprograms::buildFolder();
        fs::create_directories(drive() / "Zavrel");
        fs::create_directories(drive() / "acts");
        fs::create_symlink(build / "Wendra", drive() / "Zavrel" / "Wendra");
        // The libraries are placed side by side with the action library in the one folder.
        for (const char* file : {"libSketto.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"})
            fs::create_symlink(build / file, drive() / "acts" / file);
        // The copy action finds its source here: the $du.dir argument, then userconfigfiles, then
        // SrcFileName.
        writeFile(drive() / "du" / "userconfigfiles" / "app.cfg", "shipped");
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    /// Runs the entry in the engine's process or, without a product, in the agent.
    std::shared_ptr<RecordingContext> run(bool inEngine, const wchar_t* entry, std::map<std::wstring, std::wstring> arguments,
                                          std::int32_t expected = 0) {
        arguments[L"$zavrel$folder"] = L"C:\\Zavrel\\";
        arguments[L"$du.dir"] = L"C:\\du\\";
        // Forward and rollback runs must share this folder, because the record that the rollback
        // works from is written there.
        arguments[L"$action.invocationdata.dir"] = L"C:\\Root\\InstallData\\InvocationData\\7\\install\\0-2\\";
        if (inEngine) arguments[L"$product.shortname"] = L"TestProduct";
        auto context = std::make_shared<RecordingContext>(std::move(arguments));
        // A wrong result does not stop the test. The lambda runs only on failure and adds the
        // whole log to the message, narrowing it character by character, which is enough for plain
        // ASCII.
        EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, std::make_shared<SkettoEntry>(entry)), expected) << [&] {
            std::wstring all;
            for (const auto& line : context->lines) all += line.second + L"\n";
            return std::string(all.begin(), all.end());
        }();
        return context;
    }

    // Declared before the waits, so the root is built first and removed last.
    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
};

}  // namespace

TEST_F(SkettoConfigInExecutor, ForwardInOneProcessRollbackInTheOther) {
    // Both directions get the same arguments; only the entry point and the process differ.
    const std::map<std::wstring, std::wstring> copy{{L"$du$action", L"install"}, {L"SrcFileName", L"app.cfg"},
                                                    {L"DestDirName", L"C:\\Users\\u\\cfg"}, {L"DestFileName", L"app.cfg"}};
    const fs::path target = drive() / "Users" / "u" / "cfg" / "app.cfg";
    // The second pass can reuse the target because the first one ends with the file gone.
    for (const bool forwardInEngine : {true, false}) {
        SCOPED_TRACE(forwardInEngine ? "forward in the engine" : "forward in the agent");
        auto forward = run(forwardInEngine, L"CopyUserConfigFile", copy);
        EXPECT_EQ(readFile(target), "shipped");
        EXPECT_TRUE(forward->loggedContaining(L"Writing rollback signal: C:\\Root\\InstallData\\InvocationData\\7\\install\\0-2\\DoRollback"));
        auto back = run(!forwardInEngine, L"RollbackCopyUserConfigFile", copy);
        EXPECT_TRUE(back->logged(Severity::Info, L"Rollback UserConfigFile C:\\Users\\u\\cfg\\app.cfg"));
        // The target did not exist before the copy, so undoing it means deleting the file.
        EXPECT_FALSE(fs::exists(target));
    }

    // The registry and the text file as the agent leaves them are what the engine reads.
    run(false, L"CreateUserConfigRegistryKey", {{L"RegistryPath", L"HKMU\\Software\\Maker"}, {L"RegistryValueName", L"Mode"},
                                                {L"RegistryValueData", L"a{~}b"}, {L"RegistryType", L"multiString"},
                                                {L"PerUser", L"1"}});
    platform::registry::Value value;
    // HKMU together with PerUser 1 ends up in the current user's hive.
    ASSERT_EQ(platform::registry::readValue(platform::registry::Hive::CurrentUser, L"Software\\Maker", L"Mode", value), 0u);
    // "{~}" separates the strings of a multiString value, so "a{~}b" is stored as two.
    EXPECT_EQ(value.texts, (std::vector<std::wstring>{L"a", L"b"}));
    writeFile(drive() / "app" / "web.config", "<add value=\"@DIR@\"/>\n");
    // With these attributes the replacement "C:\Apps\Q & A\" is written as "C:/Apps/Q &amp; A":
    // slashes turned, the last one dropped and the ampersand escaped for XML. The line ending also
    // changes from LF to CRLF.
    run(false, L"TazzleTextReplace", {{L"File", L"C:\\app\\web.config"}, {L"SearchWord", L"@DIR@"},
                                                     {L"ReplaceWord", L"C:\\Apps\\Q & A\\"}, {L"Attributes", L"14"}});
    EXPECT_EQ(readFile(drive() / "app" / "web.config"), "<add value=\"C:/Apps/Q &amp; A\"/>\r\n");
    // A missing file makes the action return 1, and that result has to come back from the agent
    // unchanged.
    run(false, L"TazzleTextReplace", {{L"File", L"C:\\app\\missing.config"}, {L"SearchWord", L"a"}}, 1);
}
