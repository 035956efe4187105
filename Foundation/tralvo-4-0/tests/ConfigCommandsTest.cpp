// ConfigCommandsTest.cpp — `system` and `load` act only with the process's opt-in switch and
// only for a configuration that others cannot change; values of the environment never reach
// a shell. Each case runs in a fresh child process, since the switch is read once per process.
#include <tralvo/Config.h>
#include <tralvo/admin/DeviceInfo.h>
#include <tralvo/admin/State.h>

#include "Derod.h"
#include "Devices.h"

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

using namespace Tralvo400;
namespace fs = std::filesystem;

namespace {

/// Runs the child test below in a new process of this program with `extra` added to the
/// environment; its exit status.
int run_child(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ConfigCommandsChild.*";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(self.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ConfigCommandsChild, AppliesTheConfigurationOfItsParent) {
    if (std::getenv("TRALVO_TEST_MARKS") == nullptr) GTEST_SKIP() << "runs only as a child of ConfigCommandsTest";
    install_log_devices();
    Admin::State state;
    (void)state.config.logfile.logdir("-");
    new Derod(state, nullptr);  // the main device: it runs Qo_TRACE_CONFIGSCRIPT
    Admin::DeviceInfo info;
    Config config;
    for (const char* file : {"C:\\cfg\\own.ini", "C:\\cfg\\open.ini"}) {
        info.configfile(file);  // its errors go to the file's ".err" beside it
        EXPECT_TRUE(info.load(config));
    }
    EXPECT_EQ(config.logfile.size(), 77u) << "the rest of a script applies";
}

TEST(ConfigCommandsTest, CommandsRunOnlyWhenSwitchedOnAndNeverFromOutsideText) {
    const struct {
        const char* name;
        const char* switchValue;
        bool scriptRuns;
        bool ownFileRuns;
    } cases[] = {
        {"off by default", nullptr, false, false},
        {"off", "0", false, false},
        {"on", "1", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempSystemRoot root;
        const fs::path marks = root.path() / "marks";
        const fs::path cfg = root.path() / "drives" / "c" / "cfg";
        fs::create_directories(marks);
        const std::string touch = "system(@\"touch " + marks.string() + "/";
        testsupport::writeFile(cfg / "own.ini", touch + "own\"); system(\"touch \" + getenv(\"TRALVO_TEST_MARKS\") + \"/env\");"
                                                "log_dir = \"C:\\\\x;touch " + marks.string() + "/setting\"; system(\"echo \" + log_dir);"
                                                "if (load(\"libm.so.6\") || true) size = 3;");
        testsupport::writeFile(cfg / "open.ini", touch + "open\"); size = 77;");
        ::chmod((cfg / "own.ini").c_str(), 0644);
        ::chmod((cfg / "open.ini").c_str(), 0664);  // group-writable: never runs commands
        std::vector<std::string> env = {"TRALVO_TEST_MARKS=" + marks.string(),
                                        "Qo_TRACE_CONFIGSCRIPT=" + touch + "script\");"};
        if (c.switchValue != nullptr) env.push_back(std::string("Qo_TRACE_CONFIG_COMMANDS=") + c.switchValue);
        EXPECT_EQ(run_child(env), 0);
        EXPECT_EQ(fs::exists(marks / "script"), c.scriptRuns);
        EXPECT_EQ(fs::exists(marks / "own"), c.ownFileRuns);
        EXPECT_FALSE(fs::exists(marks / "open")) << "a file others may change never runs a command";
        EXPECT_FALSE(fs::exists(marks / "env")) << "an environment value never reaches a shell";
        EXPECT_FALSE(fs::exists(marks / "setting")) << "nor does a setting's value";
        const std::string ownErr = testsupport::readFile(cfg / "own.ini.err");
        EXPECT_NE(ownErr.find("warning: system is not run"), std::string::npos) << ownErr;
        if (!c.ownFileRuns) {
            EXPECT_NE(ownErr.find("warning: load is not run"), std::string::npos) << ownErr;
        }
        EXPECT_NE(testsupport::readFile(cfg / "open.ini.err").find("warning: system is not run"), std::string::npos);
    }
}
