// Child processes: starting with and without waiting, captured output, arguments that reach
// the child unchanged, exit codes, ending and testing processes, on real child programs.
#include "CorvakTestSupport.h"

#include <corvak/SIProcess.h>
#include <corvak/WinDesktopHeapMgr.h>

#include <platform/HostPath.h>

#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// The build's string of a UTF-8 text.
SLibString text(const char* utf8) {
    // The conversion is checked here as well, so that a bad test text shows up as a failure of its
    // own and not as a wrong argument later.
    SLibString s;
    EXPECT_TRUE(s.fromUTF8(reinterpret_cast<const unsigned char*>(utf8)));
    return s;
}

std::string utf8(const SLibString& s) {
    // One byte more than the text needs is reserved for the closing zero. A result of ~0u means
    // that the conversion failed and is turned into an empty text; otherwise the string is cut to
    // the bytes written.
    const unsigned n = s.getNBytesForUTF8();
    std::string bytes(n + 1, '\0');
    const unsigned written = s.toUTF8(reinterpret_cast<unsigned char*>(bytes.data()), n + 1);
    bytes.resize(written == ~0u ? 0 : written);
    return bytes;
}

SIArray<SLibString> items(std::initializer_list<const char*> texts) {
    SIArray<SLibString> out;
    for (const char* t : texts)
        out.Add(text(t));
    return out;
}

// An argument with blanks, quotes, backslashes and what a shell would act on.
const char* const kHardArguments[] = {"two words", "say \"hi\"", "a\\\"b", "C:\\dir\\", "", "tab\there",
                                      "; rm -rf x", "$(id) `id` $HOME", "a|b&c>d<e", "*?[x]", "Größe €"};

// The test children write what they received to the file named in the environment variable, which
// they inherit from this process. The variable therefore has to be set before a child starts, and
// the tests read the report after the child has ended.
class SIProcessTest : public ::testing::Test {
protected:
    SIProcessTest() {
        report = root.path() / "report.txt";
        setenv("ZAVREL_TEST_CHILD_OUT", report.c_str(), 1);
    }
    ~SIProcessTest() override { unsetenv("ZAVREL_TEST_CHILD_OUT"); }

    // Installs a test program at a Windows path (the host file without ".exe").
    void install(const fs::path& program, const std::wstring& windowsPath) {
        // The Windows path is turned into its host path in the temporary root. Parent folders are
        // created first because copy_file doesn't do it.
        const fs::path host = platform::toHostPath(windowsPath);
        fs::create_directories(host.parent_path());
        fs::copy_file(program, host, fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> reportedArguments() const { return testprograms::reportedArguments(report); }
    // Counts the starts since the report was last removed: each start adds one line beginning with
    // "argv0:". rfind with position 0 tests just the beginning of the line.
    int starts() const {
        int n = 0;
        for (const auto& line : testprograms::reportLines(report))
            n += line.rfind("argv0:", 0) == 0;
        return n;
    }

    // The root is declared before the report path, so it exists when the constructor derives the
    // path from it.
    testsupport::TempSystemRoot root;
    fs::path report;
};

// A desktop table whose stations and desktops are numbers, recording every close.
struct FakeDesktops {
    // Most of the returned functions work on this object's counters through its address, so it
    // must outlive each manager that uses them. The argument is the zero-based number of the
    // desktop creation that should fail; -1 never matches, since the count starts at 0.
    CWinDesktopHeapMgr::Functions functions(int failCreateDesktopAt = -1) {
        CWinDesktopHeapMgr::Functions f;
        // Handles are the numbers from 1001 on. They stay clear of 1, the station at the start,
        // and of 99999, the thread's desktop.
        auto make = [this] { return reinterpret_cast<CWinDesktopHeapMgr::Handle>(++next); };
        f.CreateWindowStationW = [=](const SLibString&, uint32_t access) {
            EXPECT_EQ(access, 0xF037Fu);
            return make();
        };
        f.OpenWindowStationW = [=](const SLibString&, uint32_t) { return make(); };
        f.CreateDesktopW = [=, this](const SLibString&, uint32_t access) -> CWinDesktopHeapMgr::Handle {
            EXPECT_EQ(access, 0xF01FFu);
            // The attempt is counted before the comparison takes effect, so a failed creation also
            // raises desktopsMade.
            if (desktopsMade++ == failCreateDesktopAt)
                return nullptr;
            return make();
        };
        f.OpenDesktopW = [=](const SLibString&, uint32_t) { return make(); };
        // Remembers the station last set, which lets a test see whether the manager has put the
        // first one back.
        f.SetProcessWindowStation = [this](CWinDesktopHeapMgr::Handle h) {
            current = h;
            return true;
        };
        f.SetThreadDesktop = [](CWinDesktopHeapMgr::Handle) { return true; };
        f.GetProcessWindowStation = [this] { return current; };
        f.GetThreadDesktop = [] { return reinterpret_cast<CWinDesktopHeapMgr::Handle>(99999); };
        // The comma counts the close and then returns true, so that closing the same handle twice
        // would show in the total.
        f.CloseWindowStation = [this](CWinDesktopHeapMgr::Handle) { return ++closed, true; };
        f.CloseDesktop = [this](CWinDesktopHeapMgr::Handle) { return ++closed, true; };
        f.GetUserObjectInformationW = [](CWinDesktopHeapMgr::Handle h, SLibString& name) {
            // The one known desktop handle gets the desktop's name; other handles are taken for
            // stations.
            name = lib(h == reinterpret_cast<CWinDesktopHeapMgr::Handle>(99999) ? "Default" : "WinSta0");
            return true;
        };
        f.GetLastError = [] { return 5u; };
        return f;
    }
    intptr_t next = 1000;
    int desktopsMade = 0;
    int closed = 0;
    CWinDesktopHeapMgr::Handle current = reinterpret_cast<CWinDesktopHeapMgr::Handle>(1);
};

} // namespace

TEST_F(SIProcessTest, ArgumentsReachTheChildUnchangedWithoutAShell) {
    SIArray<SLibString> args;
    std::vector<std::string> expected;
    // The expected list is built from the same raw texts, so a missing, split or unquoted argument
    // shows up as a difference in the vectors.
    for (const char* a : kHardArguments) {
        args.Add(text(a));
        expected.push_back(a);
    }
    CSIProcess::Child child;
    ASSERT_TRUE(CSIProcess::NewProcessAsyncEx(lib("zavrel_test_child"), args, child, false, nullptr));
    EXPECT_EQ(child.waitfor(), 0);
    EXPECT_EQ(reportedArguments(), expected);
    // A shell would read the ">d" in one of the arguments as a redirection and create a file of
    // that name.
    EXPECT_FALSE(fs::exists(root.path() / "d"));
    const auto lines = testprograms::reportLines(report);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fds:0"), lines.end());  // nothing of ours leaks in
}

TEST_F(SIProcessTest, OptionSetArgumentsBeginWithItsProgramName) {
    CParamLineArgs options;
    // In this kind of start the command is already the child's name, so the option set's program
    // name arrives as the first ordinary argument.
    options.SetProgramName(lib("my tool"));
    options.SetArg(lib("name"), text("two words; $(id)"));
    // An option with an empty value is passed as its name alone. Names get one dash in front, as
    // the expected "-flag" shows.
    options.SetArg(lib("flag"), lib(""));
    CSIProcess::Child child;
    ASSERT_TRUE(CSIProcess::NewProcessAsyncEx(lib("zavrel_test_child"), options, child, true, nullptr));
    EXPECT_EQ(child.waitfor(), 0);
    EXPECT_EQ(reportedArguments(), (std::vector<std::string>{"my tool", "-name", "two words; $(id)", "-flag"}));
}

TEST_F(SIProcessTest, CommandWithBlanksIsQuotedAndAQuotedOneUsedAsGiven) {
    install(testprograms::childProgram(), L"C:\\My Tools\\child");
    // Both spellings must start the same program, and the quotes must not become part of the name
    // that the child sees.
    for (const char* command : {"C:\\My Tools\\child.exe", "\"C:\\My Tools\\child.exe\""}) {
        SCOPED_TRACE(command);
        // Without this the second round would read the first child's lines and could pass without
        // a start.
        fs::remove(report);
        CSIProcess::Child child;
        ASSERT_TRUE(CSIProcess::NewProcessAsyncEx(lib(command), items({"x"}), child, false, nullptr));
        EXPECT_EQ(child.waitfor(), 0);
        EXPECT_EQ(testprograms::reportLines(report).front(), "argv0:C:\\My Tools\\child.exe");
        EXPECT_EQ(reportedArguments(), std::vector<std::string>{"x"});
    }
}

TEST_F(SIProcessTest, FailedStartIsReportedWithItsCommandLine) {
    // The capture takes up the expected assertion reports, so that the test can check their texts.
    AssertCapture asserts;
    CSIProcess::Child child;
    EXPECT_FALSE(CSIProcess::NewProcessAsyncEx(lib("C:\\none\\missing.exe"), items({"a b"}), child, false, nullptr));
    // The command line is shown with its quoting. Error 2 is the Windows code for a file that
    // wasn't found.
    EXPECT_TRUE(asserts.reported(
        "0", "CreateProcess() failed for commandline [\"C:\\none\\missing.exe\" \"a b\"]. Last error is 2"));
    // After a failed start the child object names no process: the id is all ones, waiting gives -1
    // at once, and there is nothing to kill.
    EXPECT_EQ(child.getpid(), 0xFFFFFFFFu);
    EXPECT_FALSE(child.exists());
    EXPECT_EQ(child.waitfor(), -1);
    EXPECT_FALSE(child.kill());

    EXPECT_FALSE(CSIProcess::NewProcessAsyncEx(lib(""), items({}), child, false, nullptr));
    EXPECT_TRUE(asserts.reported("!command.isEmpty()"));
}

TEST_F(SIProcessTest, AsUserStartFailsWithoutAThreadToken) {
    AssertCapture asserts;
    CParamLineArgs options;
    options.SetProgramName(lib("child"));
    CSIProcess::Child child;
    // The last argument asks for a start as the user of the thread's token. This thread has none,
    // which is Windows error 1008.
    EXPECT_FALSE(CSIProcess::NewProcessAsyncExAsUserFromThreadToken(lib("zavrel_test_child"), options, child, false,
                                                                    nullptr, true));
    EXPECT_TRUE(asserts.reported("0", "CreateProcess() failed for commandline [\"zavrel_test_child\" child]. Last "
                                      "error is 1008"));
    // The missing report shows that the child was not started under the current user instead.
    EXPECT_FALSE(fs::exists(report));
    // Without asUser the same start works.
    EXPECT_TRUE(CSIProcess::NewProcessAsyncExAsUserFromThreadToken(lib("zavrel_test_child"), options, child, false,
                                                                   nullptr, false));
    EXPECT_EQ(child.waitfor(), 0);
}

TEST_F(SIProcessTest, ExitCodesOfChildren) {
    // Exit codes up to 127 are passed on as they are. Higher ones become -1 from waitfor and 255
    // from exists: 200 doesn't turn into the -56 that a plain cast to signed char would give.
    const struct {
        const char* exit;
        signed char waitfor;
        unsigned long exists;
    } cases[] = {{"--exit=0", 0, 0}, {"--exit=3", 3, 3}, {"--exit=127", 127, 127}, {"--exit=128", -1, 255},
                 {"--exit=200", -1, 255}, {"--exit=255", -1, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        CSIProcess::Child child;
        // A new child is started for each code, as a process can end just once.
        ASSERT_TRUE(CSIProcess::NewProcessAsyncEx(lib("zavrel_test_child"), items({c.exit}), child, false, nullptr));
        const CSIProcess::Child copy(child);  // shares the handle
        EXPECT_EQ(copy.getpid(), child.getpid());
        EXPECT_EQ(child.waitfor(), c.waitfor);
        // This copy is made after the wait. It must still know the exit code, although the system
        // gives a child's status to its parent a single time.
        CSIProcess::Child other = copy;
        unsigned long code = 0;
        EXPECT_FALSE(other.exists(code));
        EXPECT_EQ(code, c.exists);
        EXPECT_EQ(other.waitfor(), c.waitfor);  // the exit is kept for every holder
    }
}

TEST_F(SIProcessTest, KilledChildReportsTheKillExitCode) {
    CSIProcess::Child child;
    // The child sleeps for a minute, long enough to be still alive at each check before the kill.
    ASSERT_TRUE(CSIProcess::NewProcessAsyncEx(lib("zavrel_test_child"), items({"--sleep=60000"}), child, false, nullptr));
    unsigned long code = 0;
    EXPECT_TRUE(child.exists(code));
    // 259 is the value Windows gives as the exit code of a process that is still running.
    EXPECT_EQ(code, 259u);
    EXPECT_TRUE(CSIProcess::ProcessExists(child.getpid()));
    EXPECT_TRUE(child.kill());
    // waitfor also makes sure that the child has ended and been reaped, so the checks after it
    // don't depend on timing.
    EXPECT_EQ(child.waitfor(), -1);
    EXPECT_FALSE(child.exists(code));
    EXPECT_EQ(code, 255u);  // 0xFFFFF, above 127
    EXPECT_FALSE(child.kill());  // already ended
    // The process id alone must give the same answer as the child object once the process is gone.
    EXPECT_FALSE(CSIProcess::ProcessExists(child.getpid()));
    EXPECT_FALSE(CSIProcess::KillProcess(child.getpid()));
}

TEST_F(SIProcessTest, KillByProcessIdAndProcessTests) {
    uint32_t pid = 0;
    CParamLineArgs options;
    // The program name goes to the child as its first argument in this kind of start, so it can
    // carry the sleep option.
    options.SetProgramName(lib("--sleep=60000"));
    ASSERT_TRUE(CSIProcess::NewProcessAsync(lib("zavrel_test_child"), options, pid, false, nullptr));
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(CSIProcess::ProcessExists(pid));
    EXPECT_TRUE(CSIProcess::ForceKillProcess(pid));
    // The kill takes effect a little later, and with just the id there is nothing to wait on. The
    // loop asks every 10 ms for at most 500 rounds, about five seconds.
    for (int i = 0; i < 500 && CSIProcess::ProcessExists(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(CSIProcess::ProcessExists(pid));  // ended, whether reaped yet or not
    EXPECT_FALSE(CSIProcess::AbortProcess(pid));

    // As signed process ids these are 0, -1 and a negative number, which the system call kill
    // would take for whole sets of processes. They have to be refused before any signal is sent.
    for (uint32_t bad : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CSIProcess::KillProcess(bad));  // never "every process" (-1) or a group
        EXPECT_FALSE(CSIProcess::ProcessExists(bad));
    }
    // The preset value stays in place if the file can't be opened. Linux gives out no process id
    // above the limit, so limit + 1 can't belong to a process.
    long pidMax = 4194304;
    std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
    EXPECT_FALSE(CSIProcess::ProcessExists(static_cast<uint32_t>(pidMax) + 1));  // never used
    EXPECT_TRUE(CSIProcess::ProcessExists(1));  // exists, whether it may be signalled or not
    EXPECT_TRUE(CSIProcess::ProcessExists(CSIProcess::GetCurrentProcessID()));
}

TEST_F(SIProcessTest, NewProcessSyncReturnsTheLowByteOfTheExitCode) {
    // The result is a signed byte, so exit code 255 can't be told from the -1 of a failed start.
    // That is why the number of starts is checked below.
    const struct {
        const char* exit;
        signed char result;
    } cases[] = {{"--exit=0", 0}, {"--exit=3", 3}, {"--exit=255", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        fs::remove(report);
        CParamLineArgs options;
        options.SetProgramName(lib("first"));
        options.SetArg(lib("x"), text("two words \"q\""));
        // SetArg puts one dash before the name, so the first dash of the text is skipped here to
        // arrive at two again.
        options.SetArg(lib(c.exit + 1), lib(""));  // "-exit=N" is written as "--exit=N"
        EXPECT_EQ(CSIProcess::NewProcessSync(lib("zavrel_test_child"), options, true), c.result);
        // A child that returns 255 must not be taken for a failed start and run a second time.
        EXPECT_EQ(starts(), 1);  // started once, also for -1
        // Here the program name isn't among the arguments: it takes the place of argv0, unlike in
        // the asynchronous starts.
        EXPECT_EQ(reportedArguments(), (std::vector<std::string>{"-x", "two words \"q\"", c.exit}));
        EXPECT_EQ(testprograms::reportLines(report).front(), "argv0:first");  // the option set's program name
    }
}

TEST_F(SIProcessTest, NewProcessSyncFallsBackToTheOptionSetsCommandLine) {
    CParamLineArgs options;
    options.SetProgramName(lib("zavrel_test_child"));
    // The name gets a second dash and the value follows as a separate argument. The child doesn't
    // take this as an exit code and ends with 0.
    options.SetArg(lib("-exit"), lib("4"));  // "--exit" "4": the child reads --exit= only
    AssertCapture asserts;
    // The given command doesn't exist, so the command line of the option set is started instead,
    // and its program name is the real child. Passing false for the last argument is itself
    // reported as an assertion.
    EXPECT_EQ(CSIProcess::NewProcessSync(lib("no-such-program"), options, false), 0);
    EXPECT_TRUE(asserts.reported("bUseCompliantWithSecurityStandards"));
    EXPECT_EQ(starts(), 1);

    options.SetProgramName(lib("also-missing"));
    // Now neither name can be started, so the result is -1 and the count of starts stays at 1.
    EXPECT_EQ(CSIProcess::NewProcessSync(lib("no-such-program"), options, true), -1);
    EXPECT_EQ(starts(), 1);
}

TEST_F(SIProcessTest, OutputIsCapturedWholeThroughAPipe) {
    SLibString output = lib("untouched");
    // The command is split into arguments at blanks outside quotes. The child prints one line for
    // each, so the quoted text with its blank must arrive as one.
    EXPECT_EQ(CSIProcess::NewProcessReturnSTDOUT(text("corvak_echo_child first \"Größe €\""), output, true), 0);
    EXPECT_EQ(utf8(output), "arg:first\narg:Größe €\n");

    // Far more than a pipe holds, and nothing lost.
    EXPECT_EQ(CSIProcess::NewProcessReturnSTDOUT(lib("corvak_echo_child --lines=5000 last"), output, true), 0);
    const std::string all = utf8(output);
    // 5000 lines of 100 bytes and the 9 bytes of "arg:last" with its line break make 500009. That
    // is more than a pipe holds, so the output has to be read while the child runs; waiting for
    // its end first would block both.
    EXPECT_EQ(all.size(), 5000u * 100 + 9);
    EXPECT_EQ(all.substr(0, 7), "line 0.");
    EXPECT_EQ(all.substr(all.size() - 9), "arg:last\n");

    // Shell characters are plain arguments: nothing is redirected, substituted or chained.
    const fs::path marker = fs::current_path() / "corvak-shell-marker";
    EXPECT_EQ(CSIProcess::NewProcessReturnSTDOUT(
                  lib("corvak_echo_child $(touch corvak-shell-marker) ;touch corvak-shell-marker >out.txt"), output, true),
              0);
    // The text is cut at its blanks and nowhere else: "$(touch" and "corvak-shell-marker)" become
    // two plain arguments.
    EXPECT_EQ(utf8(output), "arg:$(touch\narg:corvak-shell-marker)\narg:;touch\narg:corvak-shell-marker\narg:>out.txt\n");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(fs::current_path() / "out.txt"));
}

TEST_F(SIProcessTest, FailingCommandsLeaveTheOutputAlone) {
    SLibString output = lib("untouched");
    // The child prints something and then ends with 3. Its code is returned, but the text is
    // dropped, so callers get output from successful commands alone.
    EXPECT_EQ(CSIProcess::NewProcessReturnSTDOUT(lib("corvak_echo_child printed --exit=3"), output, true), 3);
    EXPECT_EQ(CSIProcess::NewProcessReturnSTDOUT(lib("corvak_echo_child --exit=255"), output, true), -1);
    EXPECT_EQ(CSIProcess::NewProcessReturnSTDOUT(lib("no-such-program x"), output, true), -1);
    // One check covers the three calls above: neither an exit code other than 0 nor a failed start
    // may change the caller's string.
    EXPECT_EQ(narrow(output), "untouched");
    EXPECT_EQ(CSIProcess::NewProcessReturnSTDOUT(lib("corvak_echo_child"), output, true), 0);
    EXPECT_EQ(narrow(output), "");  // no output is an empty text
}

TEST_F(SIProcessTest, MemoryUsageAndIds) {
    EXPECT_GT(CSIProcess::GetMemoryUsage(), 0.0);
    EXPECT_EQ(CSIProcess::GetCurrentProcessID(), static_cast<uint32_t>(getpid()));
    EXPECT_NE(CSIProcess::GetCurrentThreadID(), 0u);
}

TEST(WinDesktopHeapMgrTest, NoPrivateDesktopsOnThisPlatform) {
    // Real desktops can't be had on this platform, so even the usable limits 2 and 2 give no
    // manager. The trace number holds both limits, 202 for that pair.
    for (auto limits : {std::pair<uint16_t, uint16_t>{0, 5}, {5, 0}, {2, 2}}) {
        SCOPED_TRACE(limits.first * 100 + limits.second);
        EXPECT_EQ(CSIProcess::createWinDesktopHeapMgr(limits.first, limits.second), nullptr);
    }
    CWinDesktopHeapMgr manager;
    EXPECT_FALSE(manager.isSupported());
    SLibString name;
    unsigned long desktop = 0, slot = 0;
    EXPECT_FALSE(manager.getNextAvailableWinDesktop(name, desktop, slot));
    EXPECT_FALSE(CWinDesktopHeapMgr::getCurrentProcessDesktopName(name));
    std::unique_ptr<CWinDesktopHeapMgr> none;
    // Freeing an empty pointer must be allowed, because the creating function gives one back here.
    CSIProcess::freeWinDesktopHeapMgr(none);
}

TEST(WinDesktopHeapMgrTest, LimitsOfZeroOrAMissingFunctionMeanUnsupported) {
    FakeDesktops fake;
    EXPECT_FALSE(CWinDesktopHeapMgr(fake.functions(), 0, 3).isSupported());
    EXPECT_FALSE(CWinDesktopHeapMgr(fake.functions(), 3, 0).isSupported());
    // One missing function is enough to make the whole table unusable, as desktops that can't be
    // closed must not be opened.
    auto functions = fake.functions();
    functions.CloseDesktop = nullptr;
    EXPECT_FALSE(CWinDesktopHeapMgr(functions, 3, 3).isSupported());
    // The limits and the table are checked before the first desktop is made, so nothing is left to
    // clean up.
    EXPECT_EQ(fake.desktopsMade, 0);
}

TEST(WinDesktopHeapMgrTest, SlotsAreHandedOutRoundRobinUntilAllAreTaken) {
    FakeDesktops fake;
    // Two desktops with two slots each give room for four children.
    CWinDesktopHeapMgr manager(fake.functions(), 2, 2);
    ASSERT_TRUE(manager.isSupported());
    ASSERT_EQ(manager.desktopCount(), 2u);
    std::set<std::pair<unsigned long, unsigned long>> taken;
    std::set<std::string> names;
    for (int i = 0; i < 4; ++i) {
        SLibString name;
        // 9 is outside both ranges, so a value that wasn't filled in would not match the names
        // below.
        unsigned long desktop = 9, slot = 9;
        ASSERT_TRUE(manager.getNextAvailableWinDesktop(name, desktop, slot));
        taken.insert({desktop, slot});
        names.insert(narrow(name));
        SLibString station, desk;
        ASSERT_TRUE(CWinDesktopHeapMgr::parseDesktopName(name, station, desk));
        EXPECT_EQ(narrow(desk), "dk#" + std::to_string(desktop));
        EXPECT_EQ(narrow(station).substr(narrow(station).size() - 4), "ws#" + std::to_string(desktop));
    }
    // Desktop and slot together name a place. Four different pairs show that no place was given
    // out twice.
    EXPECT_EQ(taken.size(), 4u);  // four different slots
    EXPECT_EQ(names.size(), 2u);  // over both desktops
    SLibString name;
    unsigned long desktop = 0, slot = 0;
    // No child was recorded for the four slots, yet they stay taken: handing out a slot reserves
    // it until the start is recorded.
    EXPECT_FALSE(manager.getNextAvailableWinDesktop(name, desktop, slot));
    EXPECT_EQ(fake.current, reinterpret_cast<CWinDesktopHeapMgr::Handle>(1));  // station switched back
}

TEST_F(SIProcessTest, ASlotIsFreeAgainOnceItsChildEndsOrFailedToStart) {
    FakeDesktops fake;
    // One desktop with two slots, so the third living child is already one too many.
    CWinDesktopHeapMgr manager(fake.functions(), 1, 2);
    ASSERT_TRUE(manager.isSupported());
    CSIProcess::Child sleeper, quick;
    ASSERT_TRUE(CSIProcess::NewProcessAsyncEx(lib("zavrel_test_child"), items({"--sleep=60000"}), sleeper, false,
                                              &manager));
    AssertCapture asserts;  // the failed start below
    // A start that fails must give back the slot reserved for it. Otherwise the next start would
    // find the sleeper and a dead reservation in both slots.
    EXPECT_FALSE(CSIProcess::NewProcessAsyncEx(lib("C:\\none\\missing.exe"), items({}), quick, false, &manager));
    ASSERT_TRUE(CSIProcess::NewProcessAsyncEx(lib("zavrel_test_child"), items({"--exit=0"}), quick, false, &manager));
    EXPECT_EQ(quick.waitfor(), 0);  // its slot is free again
    fs::remove(report);
    // This takes the slot of the child that has ended. The manager notices the end by asking for
    // the process, with no message from the caller.
    ASSERT_TRUE(CSIProcess::NewProcessAsyncEx(lib("zavrel_test_child"), items({"--sleep=60000"}), quick, false,
                                              &manager));

    // Both slots run living children: nothing is started.
    fs::remove(report);
    CSIProcess::Child third;
    uint32_t pid = 0;
    CParamLineArgs options;
    options.SetProgramName(lib("x"));
    EXPECT_FALSE(CSIProcess::NewProcessAsync(lib("zavrel_test_child"), options, pid, false, &manager));
    // Gives a child that was started by mistake time to write its report before the check that
    // there is none.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(report));
    EXPECT_TRUE(sleeper.kill());
    EXPECT_TRUE(quick.kill());
    // Waiting makes sure that at least this process is gone, so the next start finds a free slot
    // without depending on timing.
    EXPECT_EQ(sleeper.waitfor(), -1);
    EXPECT_TRUE(CSIProcess::NewProcessAsync(lib("zavrel_test_child"), options, pid, false, &manager));
}

TEST(WinDesktopHeapMgrTest, RecordingNeedsAReservedSlotInRange) {
    FakeDesktops fake;
    CWinDesktopHeapMgr manager(fake.functions(), 1, 1);
    // A child object that was never started stands for a process that doesn't exist.
    const CSIProcess::Child none;
    EXPECT_FALSE(manager.updateAvailableWinDesktop(0, 0, none));  // not reserved
    SLibString name;
    unsigned long desktop = 0, slot = 0;
    ASSERT_TRUE(manager.getNextAvailableWinDesktop(name, desktop, slot));
    // With one desktop and one slot, 0 is the single valid index for either. The refused calls
    // must leave the reservation as it is, since the next valid one still succeeds.
    EXPECT_FALSE(manager.updateAvailableWinDesktop(1, 0, none));
    EXPECT_FALSE(manager.updateAvailableWinDesktop(0, 1, none));
    EXPECT_TRUE(manager.updateAvailableWinDesktop(0, 0, none));
    EXPECT_FALSE(manager.updateAvailableWinDesktop(0, 0, none));  // in use now
    // The recorded child doesn't exist, so the slot counts as free and is handed out again.
    EXPECT_TRUE(manager.getNextAvailableWinDesktop(name, desktop, slot));  // its child does not exist
}

TEST(WinDesktopHeapMgrTest, FewerDesktopsWhenMakingOneFailsAndHandlesCloseOnce) {
    FakeDesktops fake;
    {
        // Three desktops are asked for, but the second creation fails. The manager keeps the
        // first, stops there and remains usable.
        CWinDesktopHeapMgr manager(fake.functions(1), 3, 1);
        EXPECT_TRUE(manager.isSupported());
        EXPECT_EQ(manager.desktopCount(), 1u);
        EXPECT_EQ(fake.current, reinterpret_cast<CWinDesktopHeapMgr::Handle>(1));
        {
            CWinDesktopHeapMgr copy(manager);  // shares desktops and handles
            EXPECT_EQ(copy.desktopCount(), 1u);
        }
        // The end of the copy must not close handles that the original still uses; they are closed
        // when the last holder goes.
        EXPECT_EQ(fake.closed, 0);
    }
    EXPECT_EQ(fake.closed, 6);  // two stations and two desktops of the first, two stations of the second

    FakeDesktops none;
    CWinDesktopHeapMgr failing(none.functions(0), 2, 2);
    EXPECT_FALSE(failing.isSupported());
    // The manager still exists at this point, so the two handles were closed during the failed
    // set-up and not by the destructor.
    EXPECT_EQ(none.closed, 2);  // its station handles closed at once
}

TEST(WinDesktopHeapMgrTest, DesktopNamesAndTheCurrentDesktop) {
    // A full name has exactly one backslash between station and desktop; none or two of them are
    // refused.
    const struct {
        const char* name;
        bool ok;
        const char* station;
        const char* desktop;
    } cases[] = {{"WinSta0\\Default", true, "WinSta0", "Default"},
                 {"NoBackslash", false, "", ""},
                 {"a\\b\\c", false, "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SLibString station, desktop;
        EXPECT_EQ(CWinDesktopHeapMgr::parseDesktopName(lib(c.name), station, desktop), c.ok);
        if (c.ok) {
            EXPECT_EQ(narrow(station), c.station);
            EXPECT_EQ(narrow(desktop), c.desktop);
            // Joining the parts must give back the name that was split, so the two functions have
            // to agree on the separator.
            EXPECT_EQ(narrow(CWinDesktopHeapMgr::makeDesktopName(station, desktop)), c.name);
        }
    }
    FakeDesktops fake;
    SLibString current;
    ASSERT_TRUE(CWinDesktopHeapMgr::getCurrentProcessDesktopName(fake.functions(), current));
    // The name is put together from the process's station, handle 1, and the thread's desktop,
    // handle 99999, each asked for its own name.
    EXPECT_EQ(narrow(current), "WinSta0\\Default");
}
