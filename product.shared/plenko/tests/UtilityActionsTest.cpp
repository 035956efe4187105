// UtilityActionsTest.cpp — the utility actions over real files, a real running program and the
// platform's wait clock posed by the test.
#include <product/plenko/Plenko.h>

#include <platform/Process.h>
#include <platform/Services.h>

#include <RecordingActionContext.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using actiontest::runAction;

namespace {

using Properties = std::map<std::wstring, std::wstring>;

// Googletest builds a new fixture object for each test, so every test starts with its own
// temporary system root and leaves no files for the next one to find.
class PlenkoUtilityActions : public ::testing::Test {
protected:
    // The actions see this folder as the root of C:, so a file written to drive() / "data" /
    // "ten.bin" is passed to them as C:\data\ten.bin.
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST_F(PlenkoUtilityActions, AFileCountsWhenItIsLargerThanTheMinimum) {
    testsupport::writeFile(drive() / "data" / "ten.bin", std::string(10, 'x'));
    testsupport::writeFile(drive() / "data" / "empty.bin", "");
    fs::create_directories(drive() / "data" / "folder");
    struct Case {
        const char* name;
        const wchar_t* file;
        const wchar_t* minimum;
        const wchar_t* expected;
        const wchar_t* reason;
    };
    // ten.bin holds 10 bytes and the comparison is strict: 10 > 9 answers yes, 10 > 10 answers no.
    // A minimum that is not a usable number counts as 0. The empty file against "-5" proves this
    // for negative numbers too, because 0 > -5 would have answered yes. The path c:\DATA must
    // reach the same file as C:\data, so lookup ignores case.
    const Case cases[] = {
        {"larger", L"C:\\data\\ten.bin", L"9", L"yes", L"Set to 'yes' because it is a file and its size is > MinFileSize"},
        {"equal is not enough", L"C:\\data\\ten.bin", L"10", L"no", L"Set to 'no' because the detected file size < MinFileSize"},
        {"no number compares with 0", L"C:\\data\\ten.bin", L"ten", L"yes", nullptr},
        {"empty file against no number", L"C:\\data\\empty.bin", L"-5", L"no", nullptr},
        {"empty minimum", L"c:\\DATA\\ten.bin", L"", L"yes", L"  MinFileSize is empty, set its value to 0."},
        {"folder", L"C:\\data\\folder", L"0", L"no", L"Set to 'no' because the file is not found"},
        {"missing", L"C:\\data\\gone.bin", L"0", L"no", L"Set to 'no' because the file is not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runAction(CheckFileExist, {{L"FileName", c.file}, {L"MinFileSize", c.minimum}, {L"SetProperty", L"FOUND"}});
        EXPECT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(run.context->properties, (Properties{{L"FOUND", c.expected}}));
        // A null reason marks a case where only the property is checked, not the log.
        if (c.reason) {
            EXPECT_TRUE(run.context->logged(Severity::Info, c.reason)) << run.context->all();
        }
        EXPECT_EQ(run.useCountAfter, 1);
    }
    // No file named: nothing to answer. No property named: a failure.
    auto run = runAction(CheckFileExist, {{L"SetProperty", L"FOUND"}});
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->properties.empty());
    EXPECT_TRUE(run.context->logged(Severity::Info, L"  FileName is empty."));
    run = runAction(CheckFileExist, {{L"FileName", L"C:\\data\\ten.bin"}});
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"  SetProperty is empty."));
    EXPECT_TRUE(run.context->properties.empty());
}

TEST_F(PlenkoUtilityActions, SetupLanguagesSortedByPriority) {
    struct Case {
        const wchar_t* available;
        const wchar_t* priority;
        const wchar_t* expected;
    };
    // Languages named in the priority list come first, in that list's order, and the rest follow
    // in their offered order: "fr;ja" against "en;de;fr;ja" leaves en and de for the end. In the
    // third case "en" is found inside "en_US", so it is written although it is not an entry
    // itself, while "en_US" stays in the remainder because it is not equal to "en".
    const Case cases[] = {
        {L"en;de;fr;ja", L"fr;ja", L"fr;ja;en;de"},
        {L"en;de;fr;ja", L"xx;de", L"de;en;fr;ja"},     // not offered: dropped
        {L"en_US;de", L"en", L"en;en_US;de"},          // matched as a piece of text
        {L"EN;de", L"De", L"De;EN"},                   // each keeps its own spelling
        {L" en;;de ", L"", L" en;;de "},               // no priority: the list as read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::toUtf8(c.available) << " / " << platform::toUtf8(c.priority));
        const auto run = runAction(SortAvailableSetupLanguages,
                                   {{L"$available.ui.langs", c.available}, {L"PrioritizedLanguage", c.priority}, {L"WriteProperty", L"LANGS"}});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.context->properties, (Properties{{L"LANGS", c.expected}}));
    }
}

TEST_F(PlenkoUtilityActions, SubstringsAreFoundCaseSensitively) {
    struct Case {
        const wchar_t* text;
        const wchar_t* substring;
        const wchar_t* expected;
    };
    // An empty substring is contained in any text, while an empty text contains no non-empty
    // substring.
    for (const Case& c : {Case{L"xAbcx", L"Abc", L"true"}, Case{L"xAbcx", L"abc", L"false"}, Case{L"any", L"", L"true"},
                          Case{L"", L"a", L"false"}}) {
        const auto run = runAction(CheckIfContainSubstring, {{L"String", c.text}, {L"Substring", c.substring}, {L"WriteProperty", L"HAS"}});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.context->properties, (Properties{{L"HAS", c.expected}}));
    }
    // The log is a single message with embedded line breaks, so the expected text has to match
    // with its breaks and labels.
    const auto run = runAction(CheckIfContainSubstring, {{L"String", L"xAbcx"}, {L"Substring", L"abc"}, {L"WriteProperty", L"HAS"}});
    EXPECT_TRUE(run.context->logged(Severity::Info, L"CheckIfContainSubstring - \n[String]: xAbcx\n[Does Not Contains Substring]: abc\n"));
}

TEST_F(PlenkoUtilityActions, AProgramRunsWhileALiveProcessRunsItsFile) {
    fs::create_directories(drive() / "srv");
    fs::copy_file(testprograms::childProgram(), drive() / "srv" / "server.exe");
    fs::copy_file(testprograms::childProgram(), drive() / "srv" / "idle.exe");
    fs::copy_file(testprograms::childProgram(), drive() / "srv" / "daemon");  // the host program of daemon.exe
    // These two files are the handshake with the child programs: a child signals through the ready
    // file that it is up, then stays alive until the release file appears.
    const fs::path ready = root_.path() / "ready";
    const fs::path release = root_.path() / "release";
    // Starting at 1 means the first assertion passes only if start() really writes 0.
    std::uint32_t error = 1;
    platform::ChildProcess child = platform::ChildProcess::start(
        L"C:\\srv\\server.exe --ready=" + ready.wstring() + L" --wait-for=" + release.wstring(), error);
    ASSERT_EQ(error, 0u);
    // This child gets its own ready file, with "2" appended, so the wait below can tell that both
    // are up. Both share the release file, so writing it once ends both.
    platform::ChildProcess daemon = platform::ChildProcess::start(
        L"C:\\srv\\daemon.exe --ready=" + ready.wstring() + L"2 --wait-for=" + release.wstring(), error);
    ASSERT_EQ(error, 0u);
    // Waits up to about 5 seconds (500 rounds of 10 ms) for both ready files, because asking
    // earlier could miss a program that is still starting.
    for (int i = 0; i < 500 && !(fs::exists(ready) && fs::exists(ready.wstring() + L"2")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    struct Case {
        const wchar_t* executable;
        std::int32_t result;
        const wchar_t* expected;
    };
    // idle.exe exists but nobody started it, so the file alone must not answer true. A missing
    // file is still a successful run with the answer false. An empty path returns 1, yet "false"
    // is written all the same.
    for (const Case& c : {Case{L"C:\\srv\\server.exe", 0, L"true"}, Case{L"C:\\srv\\daemon.exe", 0, L"true"},
                          Case{L"C:\\srv\\idle.exe", 0, L"false"},
                          Case{L"C:\\srv\\gone.exe", 0, L"false"}, Case{L"", 1, L"false"}}) {
        SCOPED_TRACE(platform::toUtf8(c.executable));
        const auto run = runAction(IsProcessRunning, {{L"Executable", c.executable}});
        EXPECT_EQ(run.result, c.result) << run.context->all();
        EXPECT_EQ(run.context->properties, (Properties{{L"Property", c.expected}}));
    }
    EXPECT_TRUE(runAction(IsProcessRunning, {{L"Executable", L"C:\\srv\\gone.exe"}})
                    .context->logged(Severity::Warning, L"Executable file doesn't exist : C:\\srv\\gone.exe"));
    EXPECT_TRUE(runAction(IsProcessRunning, {}).context->logged(Severity::Error, L"Executable argument can not be empty"));

    // Both waits must come before the next queries, otherwise a child that is still shutting down
    // could be reported as running. The executables stay on disk, so the change to "false" can
    // only come from the processes having ended.
    testsupport::writeFile(release, "");
    EXPECT_EQ(child.wait(), 0u);
    EXPECT_EQ(daemon.wait(), 0u);
    EXPECT_EQ(runAction(IsProcessRunning, {{L"Executable", L"C:\\srv\\server.exe"}}).context->properties[L"Property"], L"false");
    EXPECT_EQ(runAction(IsProcessRunning, {{L"Executable", L"C:\\srv\\daemon.exe"}}).context->properties[L"Property"], L"false");
}

TEST_F(PlenkoUtilityActions, AgentNamesFromMachineNames) {
    struct Case {
        const wchar_t* machine;
        const wchar_t* expected;
    };
    // Only ASCII letters and digits survive, and digits before the first letter are dropped:
    // "12-web.srv_01" loses "12", "-", "." and "_" but keeps the closing "01", giving "websrv01".
    // "1234" and the empty name leave nothing, so the default is used.
    for (const Case& c : {Case{L"12-web.srv_01", L"websrv01"}, Case{L"1234", L"NorsaName"}, Case{L"", L"NorsaName"},
                          Case{L"-é-Host", L"Host"}}) {
        const auto run = runAction(SetNorsaName, {{L"MachineName", c.machine}, {L"PropertyId", L"AGENT"}});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.context->properties, (Properties{{L"AGENT", c.expected}}));
    }
    EXPECT_TRUE(runAction(SetNorsaName, {{L"MachineName", L"42"}, {L"PropertyId", L"AGENT"}})
                    .context->logged(Severity::Info, L"host name cannot be converted to valid Norsa name. Using default NorsaName"));
}

namespace {

// A wait clock whose pauses cost no time and are recorded.
class RecordingClock final : public platform::services::WaitClock {
public:
    std::uint64_t nowMs() override { return now; }
    // Time moves forward by the pause, so code that sleeps until nowMs() reaches a deadline would
    // still finish.
    void sleepMs(std::uint32_t ms) override {
        slept.push_back(ms);
        now += ms;
    }
    std::uint64_t now = 0;
    // Holds one entry per call, so comparing the whole vector also shows that a pause was made in
    // one call and not in slices.
    std::vector<std::uint32_t> slept;
};

}  // namespace

TEST_F(PlenkoUtilityActions, PausesOnTheWaitClockInvalidCountsSleepFiveSeconds) {
    struct Case {
        const wchar_t* seconds;
        std::uint32_t ms;
        const wchar_t* line;
    };
    // Leading blanks, a plus sign and trailing text are tolerated, so " +3s" gives 3 seconds, and
    // the log repeats the argument untouched, hence the double blank. Zero, negative, non-numeric
    // and too large values fall back to 5000 ms.
    const Case cases[] = {
        {L"2", 2000, L"Going to sleep for 2 seconds."},
        {L" +3s", 3000, L"Going to sleep for  +3s seconds."},
        {L"0", 5000, L"Invalid argument so let's sleep for 5 seconds."},
        {L"", 5000, L"Invalid argument so let's sleep for 5 seconds."},
        {L"soon", 5000, L"Invalid argument so let's sleep for 5 seconds."},
        {L"-4", 5000, L"Invalid argument so let's sleep for 5 seconds."},
        {L"99999999999", 5000, L"Invalid argument so let's sleep for 5 seconds."},
    };
    RecordingClock clock;
    platform::services::setWaitClock(&clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.seconds));
        // Each case compares the complete list of pauses, so those of the previous case must go
        // first.
        clock.slept.clear();
        const auto run = runAction(SleepCommand, {{L"Seconds", c.seconds}});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(clock.slept, std::vector<std::uint32_t>{c.ms});
        EXPECT_TRUE(run.context->logged(Severity::Info, c.line)) << run.context->all();
        EXPECT_TRUE(run.context->logged(Severity::Info, L"WAKE UP"));
    }
    // The clock is a local object, so it has to be unregistered before it is destroyed. The loop
    // uses EXPECT checks, which do not return early, so a failed case still reaches this line.
    platform::services::setWaitClock(nullptr);
}
