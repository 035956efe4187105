// SetupTestSupport.h — a package on a drive of a temporary system root, with the real `setup`
// program and the stand-in engine copied into it, run as a child process (RunProgram.h).
#pragma once

#include <TempSystemRoot.h>
#include <RunProgram.h>
#include <TestPrograms.h>
#include <ScopedEnvironmentVariable.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace setuptest {

namespace fs = std::filesystem;

using testprograms::ProgramRun;
using testprograms::runProgram;

/// A package folder D:\pkg\ holding `setup` and zavrel\Zavrel.exe (the stand-in engine), on a
/// drive whose type each test poses.
class PackageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        packageHost = root.path() / "drives" / "d" / "pkg";
        fs::create_directories(packageHost / "zavrel");
        installEngine(packageHost / "zavrel");
        report = root.path() / "engine-report.txt";
        output = root.path() / "setup-output.txt";
        engineOut.emplace("ZAVREL_TEST_ENGINE_OUT", report.c_str());
    }

    /// Copies the stand-in engine into a folder as Zavrel.exe.
    void installEngine(const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file(testprograms::buildFolder() / "setup_test_engine", folder / "Zavrel.exe",
                      fs::copy_options::overwrite_existing);
    }

    /// Runs the bootstrap (`setup`, or the older build) from the package with these arguments.
    ProgramRun runSetup(const std::vector<std::string>& arguments, const char* build = "setup") {
        const fs::path program = packageHost / "setup";
        fs::copy_file(testprograms::buildFolder() / build, program, fs::copy_options::overwrite_existing);
        fs::remove(report);
        return runProgram(program, arguments, output);
    }

    /// The engine's arguments after its program text, as it recorded them.
    std::vector<std::string> engineArguments() const { return testprograms::reportedArguments(report); }

    /// The engine's program text, as it was started.
    std::string engineProgram() const {
        for (const auto& line : testprograms::reportLines(report))
            if (line.rfind("program:", 0) == 0) return line.substr(8);
        return {};
    }

    /// The files of the engine's folder while it ran, relative to it.
    std::vector<std::string> engineTree() const {
        std::vector<std::string> files;
        for (const auto& line : testprograms::reportLines(report))
            if (line.rfind("tree:", 0) == 0) files.push_back(line.substr(5));
        return files;
    }

    bool engineRan() const { return fs::exists(report); }

    /// The value after an option in the engine's arguments.
    std::string engineOption(const std::string& option) const {
        const auto args = engineArguments();
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == option) return args[i + 1];
        return {};
    }

    /// The user arguments the engine got, after its three folder options.
    std::vector<std::string> passedOn() const {
        const auto args = engineArguments();
        return args.size() > 6 ? std::vector<std::string>(args.begin() + 6, args.end()) : std::vector<std::string>{};
    }

    /// The lines of setupexe.log of the log folder the engine was given, without their times.
    std::vector<std::string> logLines() const { return logLinesOf(platform::toHostPath(engineOption("-l"))); }

    static std::vector<std::string> logLinesOf(const fs::path& logFolder) {
        std::vector<std::string> lines;
        std::string text = testsupport::readFile(logFolder / "setupexe.log");
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            lines.push_back(line.size() > 13 ? line.substr(13) : line);
            start = end + 2;
        }
        return lines;
    }

    /// The host folder of the emulated machine's temporary folder.
    static fs::path tempHost() { return platform::toHostPath(platform::tempFolder()); }

    testsupport::TempSystemRoot root;
    fs::path packageHost;
    fs::path report;
    fs::path output;
    std::optional<testsupport::ScopedEnvironmentVariable> engineOut;
    // The copied `setup` finds the platform library beside the test program.
    testsupport::ScopedEnvironmentVariable libraryPath{"LD_LIBRARY_PATH", testprograms::buildFolder().c_str()};
};

}  // namespace setuptest
