// ProcessTest.cpp — real child processes started from Windows command lines.
#include <platform/HostPath.h>
#include <platform/Process.h>

#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives a test its own temporary system root and a report path inside it. The test child is told
// where to write through the ZAVREL_TEST_CHILD_OUT variable, so the usual order is installChild,
// then run, then reading the report once the child has ended.
class ProcessTest : public ::testing::Test {
protected:
    ProcessTest() {
        report = root.path() / "report.txt";
        setenv("ZAVREL_TEST_CHILD_OUT", report.c_str(), 1);
    }
    // The environment belongs to the whole test process, so the variable is taken out again before
    // other tests run.
    ~ProcessTest() override { unsetenv("ZAVREL_TEST_CHILD_OUT"); }

    // Installs the test child as a host program at a Windows path (without its ".exe").
    void installChild(const std::wstring& windowsPath) {
        // Tests install under a name without ".exe" but start the program with it, so a passing
        // start also shows that the suffix is dropped when the host file is looked up.
        const fs::path host = platform::toHostPath(windowsPath);
        fs::create_directories(host.parent_path());
        fs::copy_file(testprograms::childProgram(), host, fs::copy_options::overwrite_existing);
    }

    // Starts the command line, waits, and returns the exit code. A failed start is recorded
    // without ending the test and gives 0xFFFFFFFF, which no test here expects as a code. The
    // error begins at 99, so a start that never sets it fails the check for 0.
    std::uint32_t run(const std::wstring& commandLine) {
        std::uint32_t error = 99;
        auto child = platform::ChildProcess::start(commandLine, error);
        EXPECT_EQ(error, 0u);
        if (!child.valid()) return static_cast<std::uint32_t>(-1);
        EXPECT_GT(child.processId(), 0);
        return child.wait();
    }

    testsupport::TempSystemRoot root;
    fs::path report;
};

TEST_F(ProcessTest, ExeNameRunsTheHostProgramWithTheSplitArguments) {
    installChild(L"C:\\Program Files\\App\\child");
    // Without the C++ escapes the line holds a\"b, where the backslash makes the quote a plain
    // character, and "C:\dir\\", where the doubled backslash becomes one and the quote after it
    // closes the argument. The results are a"b and C:\dir\.
    const auto code = run(L"\"C:\\Program Files\\App\\child.exe\" one \"two three\" a\\\"b \"C:\\dir\\\\\" Größe");
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(testprograms::reportedArguments(report),
              (std::vector<std::string>{"one", "two three", "a\"b", "C:\\dir\\", "Größe"}));
    // The child sees the Windows path as typed, ".exe" included, although the host file has
    // another path and no suffix.
    EXPECT_EQ(testprograms::reportLines(report).front(), "argv0:C:\\Program Files\\App\\child.exe");
}

TEST_F(ProcessTest, ExitCodesAreTheChildsOwn) {
    installChild(L"C:\\Tools\\child");
    // 255 is the upper end, since a POSIX exit status keeps 8 bits.
    for (const std::uint32_t code : {0u, 1u, 3u, 255u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(run(L"C:\\Tools\\child.exe --exit=" + std::to_wstring(code)), code);
    }
}

TEST_F(ProcessTest, ChildGetsDefaultSignalsAndNoInheritedDescriptors) {
    installChild(L"C:\\Tools\\child");
    const int stray = open("/dev/null", O_RDONLY);  // no O_CLOEXEC: would leak without the close rule
    ASSERT_GE(stray, 0);
    // An ignored signal stays ignored across exec, unlike one with a handler. Ignoring both here
    // means the child can report "default" only if the start resets them.
    auto previousInt = std::signal(SIGINT, SIG_IGN);
    auto previousTerm = std::signal(SIGTERM, SIG_IGN);
    EXPECT_EQ(run(L"C:\\Tools\\child.exe"), 0u);
    // The old handling comes back before the checks, so a failed check cannot leave the test
    // process deaf to these signals.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    close(stray);
    const auto lines = testprograms::reportLines(report);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sigint:default"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sigterm:default"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fds:0"), lines.end());
}

TEST_F(ProcessTest, BareNameIsFoundOnThePath) {
    // "true.exe" has no file of that name: the host program "true" from PATH runs.
    EXPECT_EQ(run(L"true.exe"), 0u);
    // A name without ".exe" is looked up on PATH as well, and the host's "false" ends with 1.
    EXPECT_EQ(run(L"false"), 1u);
}

TEST_F(ProcessTest, ProgramsThatCannotStartAreErrors) {
    const fs::path notExecutable = platform::toHostPath(L"C:\\Data\\plain.exe");
    testsupport::writeFile(notExecutable, "just text");
    struct Case {
        const char* name;
        std::wstring line;
        std::uint32_t error;
    } cases[] = {
        {"empty line", L"", platform::kErrorFileNotFound},
        {"missing program", L"C:\\Nowhere\\missing.exe a b", platform::kErrorFileNotFound},
        {"program path split at its blank", L"C:\\Program Files\\App\\child.exe", platform::kErrorFileNotFound},
        {"file without execute right", L"C:\\Data\\plain.exe", platform::kErrorAccessDenied},
    };
    // The program does exist at its full path. The unquoted case still fails because the program
    // name ends at the first blank, leaving C:\Program.
    installChild(L"C:\\Program Files\\App\\child");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 0 means a failure that sets no code is noticed.
        std::uint32_t error = 0;
        auto child = platform::ChildProcess::start(c.line, error);
        EXPECT_FALSE(child.valid());
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ProcessTest, ChildEndedBySignalReportsItsNumber) {
    installChild(L"C:\\Tools\\child");
    std::uint32_t error = 0;
    auto child = platform::ChildProcess::start(L"C:\\Tools\\child.exe --sleep=10000", error);
    ASSERT_TRUE(child.valid());
    // SIGKILL cannot be caught or ignored, so the sleeping child is sure to end by a signal and
    // not by an exit code.
    kill(child.processId(), SIGKILL);
    // A signal is reported as 128 plus its number, here 128 + 9 = 137. Waiting also uses up the
    // handle, so valid() is false afterwards.
    EXPECT_EQ(child.wait(), 128u + SIGKILL);
    EXPECT_FALSE(child.valid());
}

}  // namespace
