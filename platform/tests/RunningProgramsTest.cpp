// RunningProgramsTest.cpp — a program counts as running while a live process has it as its
// executable, found under any spelling of its path, and no longer once the process has ended.
#include <platform/Process.h>
#include <platform/RunningPrograms.h>

#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

TEST(RunningPrograms, AProgramRunsWhileALiveProcessHasItAsItsExecutable) {
    testsupport::TempSystemRoot root;
    const fs::path tools = root.path() / "drives" / "c" / "tools";
    fs::create_directories(tools);
    fs::copy_file(testprograms::childProgram(), tools / "server.exe");
    fs::copy_file(testprograms::childProgram(), tools / "idle.exe");
    fs::create_symlink(tools / "server.exe", tools / "alias.exe");
    const fs::path ready = root.path() / "ready";
    const fs::path release = root.path() / "release";

    std::uint32_t error = 1;
    platform::ChildProcess child = platform::ChildProcess::start(
        L"C:\\tools\\server.exe --ready=" + ready.wstring() + L" --wait-for=" + release.wstring(), error);
    ASSERT_EQ(error, 0u);
    for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));

    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\server.exe"));
    EXPECT_TRUE(platform::isProgramRunning(L"c:\\TOOLS\\..\\tools\\server.exe")) << "another spelling of the path";
    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\alias.exe")) << "a link to the running file";
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\idle.exe")) << "a copy nobody runs";
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\missing.exe"));
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools")) << "a folder is no program";

    testsupport::writeFile(release, "");
    EXPECT_EQ(child.wait(), 0u);
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\server.exe")) << "the process has ended";
}

TEST(RunningPrograms, AWindowsProgramNameFindsTheHostProgramWithoutItsExtension) {
    testsupport::TempSystemRoot root;
    const fs::path tools = root.path() / "drives" / "c" / "tools";
    fs::create_directories(tools);
    fs::copy_file(testprograms::childProgram(), tools / "daemon");
    const fs::path ready = root.path() / "ready";
    const fs::path release = root.path() / "release";

    // The start runs C:\tools\daemon.exe as the host program "daemon".
    std::uint32_t error = 1;
    platform::ChildProcess child = platform::ChildProcess::start(
        L"C:\\tools\\daemon.exe --ready=" + ready.wstring() + L" --wait-for=" + release.wstring(), error);
    ASSERT_EQ(error, 0u);
    for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));

    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\daemon.exe")) << "the name the start was given";
    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\DAEMON.EXE"));
    EXPECT_TRUE(platform::isProgramRunning(L"C:\\tools\\daemon"));
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\daemon.bin")) << "only the .exe name is mapped";

    testsupport::writeFile(release, "");
    EXPECT_EQ(child.wait(), 0u);
    EXPECT_FALSE(platform::isProgramRunning(L"C:\\tools\\daemon.exe"));
}
