// ScopedTimerTest.cpp — the elapsed-time log line.
#include <zavrel/core/util/ScopedTimer.h>

#include "FileLogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

TEST(ScopedTimerTest, LogsTheNameAndSecondsWithThreeDecimals) {
    testsupport::TempSystemRoot root;
    testsupport::FileLogCapture log(root.path());
    { ScopedTimer timer(L"DiskCoster::CalculateCost"); }
    {
        ScopedTimer timer(L"Größe::Measure");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const std::string text = log.text();
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(DiskCoster::CalculateCost - took 0\.0\d\d seconds\.\r\n)")))
        << text;
    // At least 30 ms passed; the exact figure depends on the machine.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Größe::Measure - took \d+\.\d\d\d seconds\.)"))) << text;
    EXPECT_EQ(text.find("Größe::Measure - took 0.000"), std::string::npos) << text;
}

}  // namespace
