// EngineHostileInputTest.cpp — the engine program run as a real process on a copy of the sample
// install package, in conditions a careless editor, a damaged package or a tight machine make:
// response files and setup.ini files in other encodings or no text at all, an action that fails
// at its work, a file size limit. Each run either takes its input as its author meant it, or
// ends with its documented exit code and lines that say why.
#include "DriverTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using drivertest::SamplePackageMachine;

class ResponseFileRunTest : public ::testing::Test {
protected:
    std::unique_ptr<SamplePackageMachine> machine = std::make_unique<SamplePackageMachine>();
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// UTF-16 little-endian with its byte order mark, as an editor on Windows saves "Unicode" text.
std::string utf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
}

}  // namespace

// A response file saved as UTF-16, whose lines end in carriage returns alone, gives the run its
// values (the start-up's framework bank shows them); the run then ends where a run with
// -skipFirstSequenceDialogs and no manifest ends, before anything is installed.
TEST_F(ResponseFileRunTest, AUtf16ResponseFileWithCarriageReturnsGivesItsValues) {
    testsupport::writeFile(machine->drive() / "answers.txt", utf16("SelectedLanguagePacks=de\rPreviousVersionDetected=true\r"));
    const auto result = machine->runEngine("-q -r 'C:\\answers.txt' -skipFirstSequenceDialogs");
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.log, "| Property:   _$selectedlanguagepacks = de\r\n")) << result.log;
    EXPECT_TRUE(contains(result.log, "| Property: _$previousversiondetected = true\r\n")) << result.log;
    EXPECT_TRUE(contains(result.log, "Flag -skipFirstProductSequence is specified but no manifest is found"));
}

// A response file or setup.ini that cannot be taken as lines of text ends the run with exit
// code 1 and a line naming the file and the line, before any product sequence runs.
TEST_F(ResponseFileRunTest, FilesThatAreNoTextEndTheRunWithTheFileAndTheLine) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& drive)> prepare;
        std::string arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"response file in Latin-1",
         [](const fs::path& drive) { testsupport::writeFile(drive / "answers.txt", "ServerPort=6400\nStadt=M\xfcnchen\n"); },
         "-q -r 'C:\\answers.txt'",
         "The response file cannot be used: C:\\answers.txt, line 2: the line is not UTF-8 text"},
        {"response file in UTF-32",
         [](const fs::path& drive) { testsupport::writeFile(drive / "answers.txt", std::string("\xFF\xFE\0\0S\0\0\0", 8)); },
         "-q -r 'C:\\answers.txt'", "The response file cannot be used: C:\\answers.txt: the file is UTF-32"},
        {"setup.ini with a NUL",
         [](const fs::path& drive) {
             testsupport::writeFile(drive / "Packages/Sample/setup.ini",
                                    std::string("PRODUCT=quenex.reports-4.0-core-nu\nSKIP\0CACHING=1\n", 50));
         },
         "-q", "The package's setup.ini cannot be used: C:\\Packages\\Sample\\setup.ini, line 2: the line holds a NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.reset();  // one system root at a time: each names itself in the environment
        machine = std::make_unique<SamplePackageMachine>();
        c.prepare(machine->drive());
        const auto result = machine->runEngine(c.arguments);
        EXPECT_EQ(result.code, 1) << result.output;
        EXPECT_TRUE(contains(result.output, c.line)) << result.output;
        EXPECT_FALSE(contains(result.log, "ExecuteRootProductSequence")) << "a product sequence ran";
        EXPECT_FALSE(fs::exists(machine->drive() / "Program Files")) << "something was installed";
    }
}

namespace {

// The engine's arguments of an install into C:\Root\ on the sample's emulated machine.
const std::string kInstallIntoRoot =
    "-q 'InstallDir=C:\\Root\\' '_$IsRootDirFinalized=true' '$os.is64bit=true' '$os.freespace.installdir=enough'";

// The first file of the name below `folder` (the log folder of a run is named by its time).
fs::path logBelow(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == name) return entry.path();
    return {};
}

using FailedActionsRunTest = ResponseFileRunTest;

}  // namespace

// An action of the transaction that runs and fails (here the server's configuration called a
// second time without its suite) does not stop the walk, but the run does not end as a plain
// success: exit code 4, the action named on the terminal and in ErrorsAndWarnings.log. The
// actions that succeeded (the bundles' installs among them) are not named.
TEST_F(FailedActionsRunTest, ACompletedRunWithAFailedActionEndsWithItsOwnCode) {
    const fs::path seed = machine->package() / "dunit/reports.server-4.0-core-64/seed.xml";
    std::string text = testsupport::readFile(seed);
    const std::string last = "<arg name=\"suite\" value=\"quenex.suite-4.0\"/>\n      </action>";
    const auto at = text.find(last);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + last.size(),
                "\n      <action id=\"ConfigureServer\"><arg name=\"name\" value=\"second\"/>"
                "<arg name=\"installRoot\" value=\"[InstallDir]\"/><arg name=\"suite\" value=\"\"/></action>");
    testsupport::writeFile(seed, text);

    const auto result = machine->runEngine(kInstallIntoRoot);
    EXPECT_EQ(result.code, 4) << result.output;
    EXPECT_TRUE(contains(result.output, "Error: The run completed, but 1 of its actions failed; what they should have done "
                                        "is missing:\nError:   ConfigureServer of reports.server-4.0-core-64,4.0.1.5\n"))
        << result.output;
    const std::string log = testsupport::readFile(logBelow(machine->drive() / "Root/InstallData/logs", "zavrel.log"));
    EXPECT_TRUE(contains(log, "ConfigureServer: no install root or suite given.")) << log;
    EXPECT_TRUE(contains(log, "Error:   ConfigureServer of reports.server-4.0-core-64,4.0.1.5\r\n")) << log;
    EXPECT_FALSE(contains(log, "  InstallDUBundle of")) << log;
    const std::string collected =
        testsupport::readFile(logBelow(machine->drive() / "Root/InstallData/logs", "ErrorsAndWarnings.log"));
    EXPECT_TRUE(contains(collected, "\nActions that failed in this run (the run went on past them): \n"
                                    "  ConfigureServer of reports.server-4.0-core-64,4.0.1.5 \n"))
        << collected;
    // The product is installed: the walk went on past the failed action.
    EXPECT_TRUE(fs::exists(machine->drive() / "Root/InstallData/Nembra.sqlite"));
}

// Under a file size limit (ulimit -f) the first write beyond it used to end the engine by
// SIGXFSZ without a word. The engine ignores the signal: the write fails, the log says so on
// standard error, and the run ends the way it would have ended (here at its early end after
// the start-up, exit code 1).
TEST_F(ResponseFileRunTest, AFileSizeLimitIsAWriteErrorNotTheEndOfTheProcess) {
    const fs::path out = machine->root() / "limited.out";
    const fs::path code = machine->root() / "limited.code";
    // The limit is in blocks of 512 bytes (sh): 4 KiB, which the log outgrows during the
    // start-up. The output goes through a pipe, which no file size limit applies to.
    const std::string command = "cd " + machine->root().string() + " && (ulimit -f 8; " +
                                machine->engineCommand("-q -skipFirstSequenceDialogs") + "; echo $? > " + code.string() +
                                ") 2>&1 | cat > " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string output = testsupport::readFile(out);
    EXPECT_EQ(testsupport::readFile(code), "1\n") << output;
    EXPECT_TRUE(contains(output, "Installer log: a log target failed; its messages are dropped while it fails: Cannot "
                                 "write file: C:\\logs\\zavrel.log"))
        << output;
    EXPECT_TRUE(contains(output, "Flag -skipFirstProductSequence is specified but no manifest is found")) << output;
    EXPECT_LE(fs::file_size(machine->drive() / "logs/zavrel.log"), 8u * 512u);
}
