// InstallExceptionTest.cpp — the shared exception and the assertion handler, whose failures
// end the process (death tests).
#include <zavrel/shared/FilterChannel.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <gtest/gtest.h>

TEST(InstallException, WhatIsFixedAndCopiesKeepTheCode) {
    InstallException original(42);
    InstallException copy(original);
    InstallException assigned(1);
    assigned = original;
    for (const InstallException* e : {&original, &copy, &assigned}) {
        EXPECT_STREQ(e->what(), "InstallException thrown");
        EXPECT_EQ(e->code(), 42);
    }
    EXPECT_STREQ(InstallException(-5).what(), "InstallException thrown");
    try {
        throw InstallException(3);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "InstallException thrown");
    }
}

namespace {
// The logged text reaches standard error through a console target added in the child.
void assertWithConsole(const wchar_t* message) {
    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Error);
    InstallLog::AutoContext context("Check", __LINE__, __FILE__);
    AssertionFailed("count > 0", "src/Thing.cpp", 17, message);
}
}  // namespace

TEST(InstallExceptionDeathTest, AssertionLogsOneErrorAndShowsTheFatalBox) {
    // A fresh process: the log is one per process and this one may have been used already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(assertWithConsole(L""),
                 "^\\[Check\\] Error: Assert\\(count > 0\\) failed in file src/Thing.cpp line 17\n"
                 "\\[error box\\] Assertion failure: A fatal error has occurred which has caused the installer to "
                 "quit\\. Please gather any %TEMP% and installer logs to present to your support personnel\\.\n");
}

TEST(InstallExceptionDeathTest, AssertionMessageFollowsOnItsOwnLines) {
    // A fresh process: the log is one per process and this one may have been used already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(assertWithConsole(L"size was \u00e4 0"),
                 "Error: Assert\\(count > 0\\) failed in file src/Thing.cpp line 17\r\nMessage:\r\nsize was \xC3\xA4 0\n");
    EXPECT_DEATH(AssertionFailed("a", "b", 1, std::wstring(L"wide form")), "Assertion failure");
}

TEST(InstallExceptionDeathTest, FatalErrorLogsBothTexts) {
    // A fresh process: the log is one per process and this one may have been used already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Error);
            ShowFatalErrorAndAbort(L"second", L"main");
        },
        "Error: main\nError: second\n\\[error box\\] Assertion failure");
}

TEST(InstallExceptionDeathTest, MacrosNameTheFailedExpression) {
    // A fresh process: the log is one per process and this one may have been used already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int zero = 0;
    INSTALL_ASSERT(zero == 0);  // holds: nothing happens
    EXPECT_DEATH(
        {
            InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Error);
            INSTALL_ASSERT_MSG(zero == 1, L"why");
        },
        "Error: Assert\\(zero == 1\\) failed in file .*InstallExceptionTest\\.cpp line [0-9]+\r\nMessage:\r\nwhy");
}

TEST(FilterChannelDeathTest, NullChannelFailsTheAssertion) {
    // A fresh process: the log is one per process and this one may have been used already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Error);
            Poco::AutoPtr<PocoWrapper::FilterChannel> filter(new PocoWrapper::FilterChannel(nullptr, 3));
        },
        "Error: Assert\\(pChannel != NULL\\) failed in file .*FilterChannel\\.cpp");
}
