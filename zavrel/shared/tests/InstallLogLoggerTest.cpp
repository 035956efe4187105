// InstallLogLoggerTest.cpp — ILogger over the installer log and exception reports.
#include "LogTestSupport.h"

#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The log is one per process, so the fixture closes it before and after each test and attaches a
// single file target at Trace level. What a test logs through ILogger is then read back from that
// file.
class InstallLogLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallLog::close();
        // The folder must exist before the target is added: a log file in a missing folder cannot
        // be opened, and the tests would find no lines.
        std::filesystem::create_directories(root_.path() / "drives/c/logs");
        InstallLog::AddFileLogTarget(L"C:\\logs\\setup.log", false, L"C:\\logs\\", InstallLog::LogLevel::Trace);
    }
    // Runs before root_ is destroyed, so the target is detached while its folder still exists.
    void TearDown() override { InstallLog::close(); }

    /// Texts of the lines after "Log opened on".
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const auto& line : logtest::fileLines(root_.path() / "drives/c/logs/setup.log"))
            result.push_back(logtest::withoutTime(line));
        // Drops the opening line. The check for empty is needed, as erasing at begin() of an empty
        // vector is undefined.
        if (!result.empty()) result.erase(result.begin());
        return result;
    }

    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST_F(InstallLogLoggerTest, SeveritiesMapToLevelsInReverse) {
    auto logger = InstallLogLogger::GetInstallLogLogger();
    logger->LogMessage(Severity::Trace, L"t");
    logger->LogMessage(Severity::Debug, L"d");
    logger->LogMessage(Severity::Info, L"i");
    logger->LogMessage(Severity::Warning, L"w");
    logger->LogMessage(Severity::Error, L"e");
    // Outside the enumeration: the logger writes a notice between two rows of stars, then the
    // message itself as an error. With the five ordinary messages that makes nine lines.
    logger->LogMessage(static_cast<Severity>(9), L"odd");
    const std::string stars(28, '*');
    EXPECT_EQ(texts(), (std::vector<std::string>{"t", "d", "i", "w", "Error: e", "Error: " + stars,
                                                 "Error: Unrecognized severity level.", "Error: " + stars,
                                                 "Error: odd"}));
}

TEST_F(InstallLogLoggerTest, OneSharedInstanceForAllThreads) {
    std::vector<std::shared_ptr<ILogger>> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of a vector that no longer grows, so no lock is needed;
    // the slots are read after all threads are joined.
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = InstallLogLogger::GetInstallLogLogger(); });
    for (auto& thread : threads) thread.join();
    for (const auto& logger : seen) EXPECT_EQ(logger.get(), InstallLogLogger::GetInstallLogLogger().get());
}

TEST_F(InstallLogLoggerTest, ExceptionReportWalksTheNestedChain) {
    // The report goes from the outer exception inwards, with a "Nested Exception: " line between
    // the two. Each display text is POCO's name for the error, a colon and the message given here.
    Poco::FileNotFoundException inner("C:\\x.txt");
    Poco::OpenFileException outer("cannot open", inner);
    // The class name is POCO's own text for the class.
    FormatExceptionText(outer, InstallLogLogger::GetInstallLogLogger(), Severity::Error);
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           std::string("Error: Class name:   ") + outer.className(),
                           "Error: Display text: Cannot open file: cannot open",
                           "Error: Nested Exception: ",
                           std::string("Error: Class name:   ") + inner.className(),
                           "Error: Display text: File not found: C:\\x.txt",
                       }));
}
