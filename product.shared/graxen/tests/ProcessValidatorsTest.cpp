// ProcessValidatorsTest.cpp — the validators that start programs: ValidateDazzik with the real
// port tool in a UI binary folder, and ValidateRunCmdLine with a real child program.
#include "GraxenTestSupport.h"

#include <platform/HostPath.h>

#include <HeldPort.h>
#include <LogCapture.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using graxentest::Call;

// Written without a closing backslash, so the validators have to join the program name to it
// themselves.
const std::wstring kBinaryFolder = L"C:\\Product\\ui";

using testsupport::HeldPort;

// The UI binary folder of a temporary root receives the real port tool and a child program. The
// tests name that folder in "$ui.binary.dir", start the programs through the validators, and judge
// the result together with the log or the files the child writes.
class GraxenProcessValidators : public ::testing::Test {
protected:
    GraxenProcessValidators() {
        const fs::path folder = platform::toHostPath(kBinaryFolder);
        fs::create_directories(folder);
        fs::copy_file(testprograms::buildFolder() / "Dazzik", folder / "Dazzik");
        // The copy has no ".exe", while the command lines below ask for "zavrel_test_child.exe".
        // The tests rely on the name being mapped to this file.
        fs::copy_file(testprograms::childProgram(), folder / "zavrel_test_child");
        // The variable belongs to the whole test process and is inherited by the child, so the
        // destructor has to remove it again.
        setenv("ZAVREL_TEST_CHILD_OUT", (root.path() / "child.txt").c_str(), 1);
    }
    ~GraxenProcessValidators() override { unsetenv("ZAVREL_TEST_CHILD_OUT"); }

    ValidatorResult dazzik(const std::wstring& port, const std::wstring& folder = kBinaryFolder) {
        return Call(ValidateDazzik, {{L"PortToCheck", port}, {L"$ui.binary.dir", folder}});
    }

    // The members are built before the constructor body runs, which is why the body can already
    // use the root. `log` needs `root` declared before it.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
};

TEST_F(GraxenProcessValidators, PortsAreJudgedByTheToolOutsideTheReservedBand) {
    HeldPort held;
    // The free port is chosen while `held` occupies its own, so the two cannot be the same.
    const std::wstring freePort = testsupport::FreePort();
    EXPECT_EQ(dazzik(freePort).code, 0);
    EXPECT_EQ(dazzik(held.text()).code, 1);
    // 65535 is the highest port number, so 70000 is made of digits only and still no port.
    EXPECT_EQ(dazzik(L"70000").code, 1) << "the tool refuses what is no port";
    // Written with "/" the folder still finds the tool.
    EXPECT_EQ(dazzik(freePort, L"C:/Product/ui").code, 0);
    EXPECT_EQ(dazzik(freePort, L"C:\\Elsewhere").code, 1) << "no tool, no pass";

    // These never start the tool: the runner's start line never names them.
    const std::string before = log.text();
    // The reserved band runs from 4520 to 4540, both ends included. The other texts are not plain
    // digits: even the blank in " 80" rejects, since nothing is trimmed here.
    for (const wchar_t* port : {L"4520", L"4530", L"4540", L"abc", L"8,080", L" 80", L"80 -x", L""}) {
        SCOPED_TRACE(std::wstring(port).size());
        EXPECT_EQ(dazzik(port).code, 1);
    }
    // The calls above did start the tool, so the search covers just the part of the log written
    // since `before` was taken.
    EXPECT_EQ(log.text().substr(before.size()).find("Dazzik.exe\""), std::string::npos);
    // Next to the band the tool runs.
    (void)dazzik(L"4519");
    (void)dazzik(L"4541");
    // The codes for 4519 and 4541 are ignored, because another program on the machine may hold
    // those ports. The log line is enough to show that the tool was started.
    EXPECT_NE(log.text().find("[validate_Dazzik]wPort:   4541"), std::string::npos);
}

TEST_F(GraxenProcessValidators, CommandLineExitCodeDecidesAndItsOutputIsTheMessageArgument) {
    // The variable is given another value beforehand, so the test can tell what the child received
    // from what this process keeps.
    setenv("Qo_TRACE_LOGDIR", "engine-own", 1);
    const fs::path seen = root.path() / "env.txt";
    const ValidatorResult failed =
        Call(ValidateRunCmdLine, {{L"CmdLine", L"zavrel_test_child.exe --out=checked --env-to=" + seen.wstring() + L" --exit=3"},
                                  {L"$ui.binary.dir", kBinaryFolder},
                                  {L"$logs.folder", L"C:\\Logs"}});
    // The child exits with 3 and the validator answers 1: the exit code is judged as zero or not
    // zero and is not passed on.
    EXPECT_EQ(failed.code, 1);
    ASSERT_EQ(failed.messageArguments.size(), 1u);
    EXPECT_EQ(failed.messageArguments[0], L"checked");
    std::ifstream environment(seen);
    std::string line;
    bool childSawFolder = false;
    while (std::getline(environment, line)) childSawFolder = childSawFolder || line == "Qo_TRACE_LOGDIR=C:\\Logs";
    EXPECT_TRUE(childSawFolder);
    EXPECT_STREQ(std::getenv("Qo_TRACE_LOGDIR"), "engine-own") << "the engine's own environment is untouched";
    unsetenv("Qo_TRACE_LOGDIR");

    const ValidatorResult passed =
        Call(ValidateRunCmdLine, {{L"CmdLine", L"zavrel_test_child.exe --out=fine"}, {L"$ui.binary.dir", kBinaryFolder}});
    EXPECT_EQ(passed.code, 0);
    ASSERT_EQ(passed.messageArguments.size(), 1u);
    EXPECT_EQ(passed.messageArguments[0], L"fine");

    // With no "CmdLine" in the map the context returns empty text, and that must not count as
    // success.
    EXPECT_EQ(Call(ValidateRunCmdLine, {{L"$ui.binary.dir", kBinaryFolder}}).code, 1) << "nothing to run rejects";
}

// A quoted program path with a blank runs that program, never one named by its first word, and a
// program whose path holds "64" runs in its own folder.
TEST_F(GraxenProcessValidators, QuotedProgramPathsStayWholeAndSixtyFourRunsInItsFolder) {
    // One path serves both rules: it holds a blank and the text "64".
    const fs::path spaced = platform::toHostPath(L"C:\\Program Files x64\\tools");
    fs::create_directories(spaced);
    fs::copy_file(testprograms::childProgram(), spaced / "checker");
    // The program a split at the blank would start.
    fs::create_directories(platform::toHostPath(L"C:\\"));
    // Splitting at the first blank would leave "C:\Program". A real program is placed there, so a
    // wrong split would start something and not just fail.
    fs::copy_file(testprograms::childProgram(), platform::toHostPath(L"C:\\Program"));

    const ValidatorResult result =
        Call(ValidateRunCmdLine,
             {{L"CmdLine", L"\"C:\\Program Files x64\\tools\\checker.exe\" --out=whole"}, {L"$ui.binary.dir", kBinaryFolder}});
    EXPECT_EQ(result.code, 0);
    ASSERT_EQ(result.messageArguments.size(), 1u);
    EXPECT_EQ(result.messageArguments[0], L"whole");
    const std::string report = testsupport::readFile(root.path() / "child.txt");
    const std::size_t program = report.find("argv0:");
    ASSERT_NE(program, std::string::npos) << report;
    // The search is limited to the argv0 line, so the path appearing elsewhere in the report
    // cannot satisfy it.
    EXPECT_NE(report.substr(program, report.find('\n', program) - program).find("tools\\checker.exe"), std::string::npos)
        << report;
    // The working folder is the program's own, although "$ui.binary.dir" names a different one.
    EXPECT_NE(report.find("cwd:" + spaced.string()), std::string::npos) << report;
}

}  // namespace
