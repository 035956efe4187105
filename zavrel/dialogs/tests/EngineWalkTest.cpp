// EngineWalkTest.cpp — a real engine process walks the sample package's first product sequence:
// the engine's MFC UI layer loads libFrollin.so from the product's "$ui.binary.dir" for the
// upgrade choice pages, and one script file (ZAVREL_UI_SCRIPT) drives both the scripted user of
// the real pages and the headless pages of the others.
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

class EngineWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path built = testprograms::buildFolder().parent_path() / "packages" / "Sample";
        ASSERT_TRUE(fs::is_directory(built)) << built;
        package = root.path() / "drives/c/Packages/Sample";
        fs::create_directories(package.parent_path());
        fs::copy(built, package, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    struct Result {
        int code = -1;
        std::string output;
        std::string log;
    };

    // The engine with the package's folders, the log in C:\logs, the script for both users.
    Result Walk(const std::string& script, const std::string& arguments) {
        const fs::path scriptFile = root.path() / "walk.script";
        testsupport::writeFile(scriptFile, script);
        const fs::path out = root.path() / "walk.out";
        const fs::path log = root.path() / "drives/c/logs/zavrel.log";
        fs::remove(log);
        const std::string command = "cd " + root.path().string() + " && ZAVREL_UI_SCRIPT=" + scriptFile.string() +
                                    " " +
                                    (package / "zavrel/Zavrel").string() +
                                    " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\'"
                                    " -l 'C:\\logs' -debug " +
                                    arguments + " > " + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        Result result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.output = testsupport::readFile(out);
        result.log = testsupport::readFile(log);
        return result;
    }

    testsupport::TempSystemRoot root;
    fs::path package;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kOtherPages = "[Welcome]\nbutton next\n[InstallDir]\noutput folder=C:\\Reports\nbutton next\n";

// The walk covers the start-up sequence; the install phase's first page then ends the run before
// anything is installed (a cancelled run answers 2).
TEST_F(EngineWalkTest, AScriptWalksTheUpgradePagesAndTheirChoicesReachTheRun) {
    const Result result = Walk(std::string(kOtherPages) +
                                   "[ChooseUpgrade.dialog]\nclick 5251\nclick 4000\n"
                                   "[ChooseInstallUpgrade.dialog]\nclick 7039\nclick 4000\n"
                                   "[Features]\nbutton cancel\n",
                               "PreviousVersionDetected=true");
    EXPECT_EQ(result.code, 2) << result.output;
    EXPECT_TRUE(contains(result.log, "Showing dialog: Features")) << result.log;
    EXPECT_TRUE(contains(result.log, "Showing dialog: ChooseUpgrade.dialog")) << result.log;
    EXPECT_TRUE(contains(result.log, "_$choosesimpleupgrade = 1")) << result.log;
    EXPECT_TRUE(contains(result.log, "_$installcompatibilitymode = sidebyside")) << result.log;
    EXPECT_TRUE(contains(result.log, "Showing dialog: InstallDir")) << result.log;
    EXPECT_FALSE(contains(result.log, "Attempting to read invalid argument")) << result.log;
    EXPECT_TRUE(contains(result.output, "Start-up complete")) << result.output;
}

// Escape on a real page asks the cancel confirmation; Exit setup cancels the run.
TEST_F(EngineWalkTest, EscapeAndExitSetupOnARealPageCancelTheRun) {
    const Result result = Walk(std::string(kOtherPages) +
                                   "[ChooseUpgrade.dialog]\nescape\n[4100]\nclick 4006\n",
                               "PreviousVersionDetected=true");
    EXPECT_EQ(result.code, 2) << result.output;
    EXPECT_FALSE(contains(result.log, "_$choosesimpleupgrade")) << result.log;
    EXPECT_FALSE(contains(result.log, "Showing dialog: InstallDir")) << result.log;
}

}  // namespace
