// ScopedTimerTest.cpp — the elapsed-time log line.
#include <zavrel/core/util/ScopedTimer.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <TextShape.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Lets two timers go out of scope and then looks for the line each has logged. The capture writes
// into the temporary root, so the root is declared first and outlives it.
TEST(ScopedTimerTest, LogsTheNameAndSecondsWithThreeDecimals) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    { ScopedTimer timer(L"DiskCoster::CalculateCost"); }
    {
        // The line is written when the timer is destroyed, so the inner block must close before
        // the text is read.
        ScopedTimer timer(L"Größe::Measure");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const std::string text = log.text();
    EXPECT_TRUE(testsupport::containsShape(text, "DiskCoster::CalculateCost - took 0.0## seconds.\r\n"))
        << text;
    // At least 30 ms passed; the exact figure depends on the machine.
    EXPECT_TRUE(testsupport::containsShape(text, "Größe::Measure - took +.### seconds.")) << text;
    EXPECT_EQ(text.find("Größe::Measure - took 0.000"), std::string::npos) << text;
}

}  // namespace
