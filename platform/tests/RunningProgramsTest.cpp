// RunningProgramsTest.cpp — a program counts as running while a live process has it as its
// executable, found under any spelling of its path, and no longer once the process has ended.
#include <platform/Process.h>
#include <platform/RunningPrograms.h>

#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

/// A system root with C:\tools, where the test child runs until the test releases it.
class RunningPrograms : public ::testing::Test {
protected:
    RunningPrograms() { fs::create_directories(tools()); }
    fs::path tools() const { return root_.path() / "drives" / "c" / "tools"; }

    /// Starts `commandLine` (the test child, told to wait) and returns once it runs.
    platform::ChildProcess startWaiting(const std::wstring& commandLine) {
        std::uint32_t error = 1;
        platform::ChildProcess child = platform::ChildProcess::start(
            commandLine + L" --ready=" + ready_.wstring() + L" --wait-for=" + release_.wstring(), error);
        EXPECT_EQ(error, 0u);
        for (int i = 0; i < 500 && !fs::exists(ready_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::exists(ready_));
        return child;
    }
    void release() { testsupport::writeFile(release_, ""); }

private:
    testsupport::TempSystemRoot root_;
    fs::path ready_ = root_.path() / "ready";
    fs::path release_ = root_.path() / "release";
};

}  // namespace

TEST_F(RunningPrograms, AProgramRunsWhileALiveProcessHasItAsItsExecutable) {
    fs::copy_file(testprograms::childProgram(), tools() / "server.exe");
    fs::copy_file(testprograms::childProgram(), tools() / "idle.exe");
    fs::create_symlink(tools() / "server.exe", tools() / "alias.exe");
    platform::ChildProcess child = startWaiting(L"C:\\tools\\server.exe");
    ASSERT_TRUE(child.valid());

    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\server.exe"));
    EXPECT_TRUE(platform::isProgramRunning(L"c:\\TOOLS\\..\\tools\\server.exe")) << "another spelling of the path";
    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\alias.exe")) << "a link to the running file";
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\idle.exe")) << "a copy nobody runs";
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\missing.exe"));
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools")) << "a folder is no program";

    release();
    EXPECT_EQ(child.wait(), 0u);
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\server.exe")) << "the process has ended";
}

TEST_F(RunningPrograms, AWindowsProgramNameFindsTheHostProgramWithoutItsExtension) {
    // The start runs C:\tools\daemon.exe as the host program "daemon".
    fs::copy_file(testprograms::childProgram(), tools() / "daemon");
    platform::ChildProcess child = startWaiting(L"C:\\tools\\daemon.exe");
    ASSERT_TRUE(child.valid());

    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\daemon.exe")) << "the name the start was given";
    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\DAEMON.EXE"));
    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\daemon"));
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\daemon.bin")) << "only the .exe name is mapped";

    release();
    EXPECT_EQ(child.wait(), 0u);
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\daemon.exe"));
}
