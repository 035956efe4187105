// EngineWalkTest.cpp — a real engine process walks the sample package: the engine's MFC UI layer
// loads libFrollin.so from the product's "$ui.binary.dir" for every page, and the script named
// by ZAVREL_UI_SCRIPT drives the scripted user of the pages. The sample's own script answers the
// whole wizard of an install, and what the progress of an install tells is the sample's texts,
// never a step's id.
#include <ScopedEnvironmentVariable.h>
#include <SourceTree.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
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

    // The engine with the package's folders and the log in C:\logs, driven by the script file
    // (none for a silent run); drive C: has room for the server whatever the host's disk holds.
    Result Run(const fs::path& scriptFile, const std::string& arguments) {
        const fs::path out = root.path() / "walk.out";
        const fs::path log = root.path() / "drives/c/logs/zavrel.log";
        fs::remove(log);
        const std::string script = scriptFile.empty() ? "" : "ZAVREL_UI_SCRIPT=" + scriptFile.string();
        const std::string command = "cd " + root.path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " + script +
                                    " ZAVREL_DRIVE_FREE_C=107374182400 " + (package / "zavrel/Zavrel").string() +
                                    " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\'"
                                    " -l 'C:\\logs' -debug " +
                                    arguments + " > " + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        Result result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.output = testsupport::readFile(out);
        // A run that installs moves its log folder below the install root: read wherever it went.
        for (const auto& entry : fs::recursive_directory_iterator(root.path() / "drives/c"))
            if (entry.path().filename() == "zavrel.log") result.log += testsupport::readFile(entry.path());
        return result;
    }
    Result Walk(const std::string& script, const std::string& arguments) {
        const fs::path scriptFile = root.path() / "walk.script";
        testsupport::writeFile(scriptFile, script);
        return Run(scriptFile, arguments);
    }

    fs::path installRoot() const { return root.path() / "drives/c/Program Files/Quenex Vormil/Reports"; }

    testsupport::TempSystemRoot root;
    fs::path package;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The pages of the rest of the run, each with Next: the first sequence's, then the feature,
// summary and completion pages of the install that follows.
const char* const kOtherPages =
    "[ShowWelcomeScreen.dialog]\nclick 4000\n[ChooseInstallDir.dialog]\ntype 5021=C:\\Reports\nclick 4000\n"
    "[SelectFeatures.dialog]\nclick 4000\n[ShowInstallSummary.dialog]\nclick 4000\n"
    "[ShowInstallComplete.dialog]\nclick 4000\n";
// The machine's facts that the sample's prerequisites read.
const char* const kMachineFacts = " '$os.is64bit=true' '$os.freespace.installdir=enough'";

TEST_F(EngineWalkTest, AScriptWalksTheUpgradePagesAndTheirChoicesReachTheRun) {
    const Result result = Walk(std::string(kOtherPages) +
                                   "[ChooseUpgrade.dialog]\nclick 5251\nclick 4000\n"
                                   "[ChooseInstallUpgrade.dialog]\nclick 7039\nclick 4000\n",
                               std::string("PreviousVersionDetected=true") + kMachineFacts);
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.log, "Showing dialog: ChooseUpgrade.dialog")) << result.log;
    EXPECT_TRUE(contains(result.log, "_$choosesimpleupgrade = 1")) << result.log;
    EXPECT_TRUE(contains(result.log, "_$installcompatibilitymode = sidebyside")) << result.log;
    EXPECT_TRUE(contains(result.log, "Showing dialog: ChooseInstallDir.dialog")) << result.log;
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
    EXPECT_FALSE(contains(result.log, "Showing dialog: ChooseInstallDir.dialog")) << result.log;
}

// The script that a run without a display takes by default (samples/pages.script) answers
// every page of the wizard: the run installs, with and without the upgrade choice pages, and
// no page reads a property its declaration does not hand it.
TEST_F(EngineWalkTest, TheSamplesOwnScriptAnswersTheWholeWizard) {
    const fs::path script = testsupport::sourceTreeFolder() / "samples/pages.script";
    for (const char* arguments : {"", "PreviousVersionDetected=true"}) {
        SCOPED_TRACE(arguments);
        fs::remove_all(installRoot());
        const Result result = Run(script, std::string(arguments) + kMachineFacts);
        EXPECT_EQ(result.code, 0) << result.output;
        for (const char* page : {"ShowWelcomeScreen.dialog", "ChooseInstallDir.dialog", "SelectFeatures.dialog",
                                 "ShowInstallSummary.dialog", "ShowInstallComplete.dialog"})
            EXPECT_TRUE(contains(result.log, std::string("Showing dialog: ") + page)) << page;
        EXPECT_EQ(contains(result.log, "Showing dialog: ChooseUpgrade.dialog"), *arguments != '\0');
        EXPECT_FALSE(contains(result.log, "Attempting to read invalid argument")) << result.log;
        EXPECT_FALSE(contains(result.log, "Dialog set undeclared output id")) << result.log;
        EXPECT_TRUE(fs::exists(installRoot() / "InstallData/Nembra.sqlite")) << result.output;
    }
}

// Every task and step an install tells its progress page is a text of the sample, never the
// engine's id of the step ("framework.InstallFinalize") or an untranslated "#id#". The silent
// run's progress monitor logs each text it is given, the texts a drawn progress page shows.
TEST_F(EngineWalkTest, TheProgressOfAnInstallIsToldInTheSamplesTexts) {
    const Result result = Run({}, std::string("-q") + kMachineFacts);
    ASSERT_EQ(result.code, 0) << result.output;
    static const std::regex kText(R"(SilentProgressMonitor->(Begin Task: (.*) Total Work: \d+|Task Name changed from: .* to: (.*)|Subtask Name changed from: .* to: (.*))\n)");
    int tasks = 0;
    for (std::sregex_iterator it(result.log.begin(), result.log.end(), kText), end; it != end; ++it) {
        const bool task = (*it)[2].matched || (*it)[3].matched;
        const std::string text = task ? ((*it)[2].matched ? (*it)[2].str() : (*it)[3].str()) : (*it)[4].str();
        SCOPED_TRACE(text);
        EXPECT_EQ(text.rfind("framework.", 0), std::string::npos);
        EXPECT_EQ(text.rfind("action.", 0), std::string::npos);
        EXPECT_EQ(text.find('#'), std::string::npos);
        // A task is told in words; a step's sub-task may also name the DU it installs.
        if (task) {
            EXPECT_NE(text.find(' '), std::string::npos) << "an id rather than a text";
            ++tasks;
        }
    }
    EXPECT_GT(tasks, 5) << result.log;
}

}  // namespace
