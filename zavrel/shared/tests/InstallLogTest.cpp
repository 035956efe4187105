// InstallLogTest.cpp — the process-wide installer log: targets, levels, context, close,
// failures of targets and logging from several threads.
#include "LogTestSupport.h"

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/SplitterChannel.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <sys/wait.h>
#include <unistd.h>

#include <TextShape.h>
#include <OutputCapture.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

using logtest::fileLines;
using logtest::withoutTime;
using Level = InstallLog::LogLevel;

namespace {

// Each test gets a fresh system root and leaves no target behind, so tests do not depend on
// their order even though the log is one per process.
class InstallLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallLog::close();
        std::filesystem::create_directories(drive() / "logs");
    }
    void TearDown() override { InstallLog::close(); }

    std::filesystem::path drive() const { return root_.path() / "drives" / "c"; }
    std::filesystem::path hostLog(const std::string& name) const { return drive() / "logs" / name; }
    static std::wstring windowsLog(const std::wstring& name) { return L"C:\\logs\\" + name; }

    /// The lines of a host log file with their times removed (each line must have one).
    std::vector<std::string> texts(const std::string& name) const {
        std::vector<std::string> result;
        for (const auto& line : fileLines(hostLog(name))) {
            std::string text = withoutTime(line);
            EXPECT_FALSE(text.empty()) << "line without time: " << line;
            result.push_back(text);
        }
        return result;
    }

    testsupport::TempSystemRoot root_;
};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST_F(InstallLogTest, MessagesBeforeAnyTargetGoNowhere) {
    InstallLog::Info("lost");
    InstallLog::Error(L"lost too");
    // No target file is written. (An earlier test of this process may have left the
    // consolidated error path set; Error lines still reach that file after close.)
    for (const auto& entry : std::filesystem::directory_iterator(drive() / "logs")) {
        EXPECT_EQ(entry.path().filename(), "ErrorsAndWarnings.log");
    }

    InstallLog::AddFileLogTarget(windowsLog(L"setup.log"), false, L"C:\\logs\\", Level::Trace);
    const auto lines = texts("setup.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "Log opened on ")) << lines[0];
}

TEST_F(InstallLogTest, FileLinesCarryTimeAndOnlyErrorsCarryAMarker) {
    InstallLog::AddFileLogTarget(windowsLog(L"setup.log"), false, L"C:\\logs\\", Level::Trace);
    InstallLog::Error("e");
    InstallLog::Warn("w");
    InstallLog::Info(L"i \u00e4\u65e5");
    InstallLog::Debug("d");
    InstallLog::Trace("t");

    const auto lines = texts("setup.log");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(testsupport::matchesShape(lines[0], "Log opened on ####/##/## ##:##:##")) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"Error: e", "w", "i \xC3\xA4\xE6\x97\xA5", "d", "t"}));
    // Every line, the last included, ends with carriage return and line feed.
    const std::string bytes = testsupport::readFile(hostLog("setup.log"));
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_EQ(bytes[bytes.size() - 2], '\r');
}

// A file line starts with the local time it was logged at, "HH:MM:SS.mmm ", also across the
// change of a second (the formatter keeps the last second's text).
TEST_F(InstallLogTest, FileLineTimeIsTheLocalTimeOfTheMessage) {
    InstallLog::AddFileLogTarget(windowsLog(L"times.log"), false, L"C:\\logs\\", Level::Trace);
    // Milliseconds of the local day, wrapped past midnight.
    const auto localMilliseconds = [](std::chrono::system_clock::time_point at) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
        std::tm local{};
        localtime_r(&seconds, &local);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
        return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000L + static_cast<long>(ms);
    };
    std::vector<std::pair<long, long>> windows;  // before and after each message
    const auto start = std::chrono::system_clock::now();
    while (windows.size() < 40 && std::chrono::system_clock::now() - start < std::chrono::seconds(3)) {
        const auto before = std::chrono::system_clock::now();
        InstallLog::Info("tick");
        windows.emplace_back(localMilliseconds(before), localMilliseconds(std::chrono::system_clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // 40 messages span two seconds
    }
    const auto lines = fileLines(hostLog("times.log"));
    ASSERT_EQ(lines.size(), windows.size() + 1);  // the opening line first
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const std::string& line = lines[i + 1];
        ASSERT_TRUE(testsupport::matchesShape(line.substr(0, 13), "##:##:##.### ")) << line;
        EXPECT_EQ(line.substr(13), "tick");
        const long stamp = ((std::stol(line.substr(0, 2)) * 60 + std::stol(line.substr(3, 2))) * 60 +
                            std::stol(line.substr(6, 2))) * 1000L + std::stol(line.substr(9, 3));
        const auto [before, after] = windows[i];
        if (after < before) continue;  // midnight in between
        EXPECT_TRUE(stamp >= before && stamp <= after) << line << " logged between " << before << " and " << after;
    }
}

TEST_F(InstallLogTest, TargetLevelFiltersAndLaterOpenLineStaysOut) {
    InstallLog::AddFileLogTarget(windowsLog(L"warn.log"), false, L"C:\\logs\\", Level::Warn);
    InstallLog::AddFileLogTarget(windowsLog(L"all.log"), false, L"C:\\logs\\", Level::Trace);
    InstallLog::Error("e");
    InstallLog::Warn("w");
    InstallLog::Info("i");
    InstallLog::Trace("t");

    EXPECT_EQ(texts("warn.log"), (std::vector<std::string>{"Error: e", "w"}));
    const auto all = texts("all.log");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_TRUE(startsWith(all[0], "Log opened on "));
}

TEST_F(InstallLogTest, ContextPrefixesMessagesOfItsThreadOnly) {
    InstallLog::AddFileLogTarget(windowsLog(L"setup.log"), false, L"C:\\logs\\", Level::Trace);
    {
        InstallLog::AutoContext outer("Install", __LINE__, __FILE__);
        InstallLog::AutoContext inner(L"Kopie \u00e4", __LINE__, L"Datei.cpp");
        InstallLog::Error("failed");
        InstallLog::Info("busy");
        std::thread other([] { InstallLog::Info("other thread"); });
        other.join();
        InstallLog::Exception(InstallException(7));
    }
    InstallLog::Info("after");
    InstallLog::PopContext();  // unbalanced: ignored

    const auto lines = texts("setup.log");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "[Install:Kopie \xC3\xA4] Error: failed");
    EXPECT_EQ(lines[2], "[Install:Kopie \xC3\xA4] busy");
    EXPECT_EQ(lines[3], "other thread");
    EXPECT_EQ(lines[4], "InstallException caught");
    EXPECT_EQ(lines[5], "after");
}

TEST_F(InstallLogTest, DumpContextWritesEachEntryIndented) {
    InstallLog::AddFileLogTarget(windowsLog(L"setup.log"), false, L"C:\\logs\\", Level::Trace);
    InstallLog::DumpContext(Level::Info);
    InstallLog::PushContext("Outer", 10, "outer.cpp");
    InstallLog::PushContext("Inner", 20, "inner.cpp");
    InstallLog::DumpContext(Level::Debug);
    InstallLog::PopContext();
    InstallLog::PopContext();

    const auto lines = texts("setup.log");
    const std::vector<std::string> expected = {
        "Context Dump: ",
        "  ",
        "[Outer:Inner] Context Dump: ",
        "[Outer:Inner]   Outer (in \"outer.cpp\", line 10)",
        "[Outer:Inner]   Inner (in \"inner.cpp\", line 20)",
        "[Outer:Inner]   ",
    };
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(InstallLogTest, DumpContextWithUnknownLevelLogsEachLineAsError) {
    InstallLog::AddFileLogTarget(windowsLog(L"setup.log"), false, L"C:\\logs\\", Level::Trace);
    InstallLog::DumpContext(static_cast<Level>(9));
    const auto lines = texts("setup.log");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"Error: Unrecognized priority.", "Error: Context Dump: ",
                                        "Error: Unrecognized priority.", "Error:   "}));
}

TEST_F(InstallLogTest, CloseDetachesTargetsAndANewTargetStartsAFreshFile) {
    InstallLog::AddFileLogTarget(windowsLog(L"first.log"), false, L"C:\\logs\\", Level::Trace);
    InstallLog::Info("one");
    InstallLog::close();
    InstallLog::Error("nowhere");
    InstallLog::AddFileLogTarget(windowsLog(L"second.log"), false, L"C:\\logs\\", Level::Trace);
    InstallLog::Info("two");

    const auto first = texts("first.log");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], "one");
    const auto second = texts("second.log");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(startsWith(second[0], "Log opened on "));
    EXPECT_EQ(second[1], "two");
}

TEST_F(InstallLogTest, UnknownTargetLevelIsReportedAndFiltersAsError) {
    InstallLog::AddFileLogTarget(windowsLog(L"all.log"), false, L"C:\\logs\\", Level::Trace);
    InstallLog::AddFileLogTarget(windowsLog(L"odd.log"), false, L"C:\\logs\\", static_cast<Level>(7));
    InstallLog::Warn("w");
    InstallLog::Error("e");

    EXPECT_EQ(texts("odd.log"), (std::vector<std::string>{"Error: e"}));
    const auto all = texts("all.log");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1], "Unrecognized priority.");  // straight to the root logger: no marker
}

TEST_F(InstallLogTest, TakesFollowsTheLevelsOfTheTargets) {
    auto taken = [] {
        std::vector<bool> levels;
        for (Level level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
            levels.push_back(InstallLog::Takes(level));
        }
        return levels;
    };
    // Error is always taken: the consolidated error file keeps it even without a target.
    EXPECT_EQ(taken(), (std::vector<bool>{true, false, false, false, false}));
    InstallLog::AddFileLogTarget(windowsLog(L"warn.log"), false, L"C:\\logs\\", Level::Warn);
    EXPECT_EQ(taken(), (std::vector<bool>{true, true, false, false, false}));
    InstallLog::AddFileLogTarget(windowsLog(L"debug.log"), false, L"C:\\logs\\", Level::Debug);
    InstallLog::AddFileLogTarget(windowsLog(L"info.log"), false, L"C:\\logs\\", Level::Info);
    EXPECT_EQ(taken(), (std::vector<bool>{true, true, true, true, false}));
    InstallLog::Trace("dropped unformatted");
    InstallLog::Debug(L"kept");
    EXPECT_EQ(texts("debug.log").back(), "kept");
    InstallLog::close();
    EXPECT_EQ(taken(), (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(InstallLogTest, ConsoleLinesCarryNoTime) {
    testsupport::OutputCapture capture1(testsupport::OutputCapture::StandardError);
    InstallLog::AddConsoleLogTarget(Level::Info);
    InstallLog::Info("to console");
    InstallLog::Debug("filtered");
    InstallLog::close();
    EXPECT_EQ(capture1.finish(), "to console\n");
}

// A line target gets the lines of its level and below, each with the level it was logged at and
// the text as the log writes it; close() removes it like the other targets.
static std::vector<std::pair<Level, std::string>>& sunkLines() {
    static std::vector<std::pair<Level, std::string>> lines;
    return lines;
}

TEST_F(InstallLogTest, ALineTargetGetsItsLevelsWithTheirLevelUntilClose) {
    auto& lines = sunkLines();
    lines.clear();
    InstallLog::AddLineTarget(Level::Warn, [](Level level, const std::string& line) { sunkLines().emplace_back(level, line); });
    InstallLog::AddLineTarget(Level::Info, nullptr);  // adds nothing
    InstallLog::Error("broken");
    InstallLog::Warn(L"careful");
    InstallLog::Info("chatter");
    {
        InstallLog::AutoContext context("step", __LINE__, __FILE__);
        InstallLog::Warn("inside");
    }
    InstallLog::close();
    InstallLog::Warn("after close");
    const std::vector<std::pair<Level, std::string>> expected = {
        {Level::Error, "Error: broken"}, {Level::Warn, "careful"}, {Level::Warn, "[step] inside"}};
    EXPECT_EQ(lines, expected);
}

TEST_F(InstallLogTest, PocoFileChannelWritesToTheMappedPath) {
    InstallLog::AddFileLogTarget(windowsLog(L"poco.log"), true, L"C:\\logs\\", Level::Info);
    InstallLog::Info("via POCO");
    InstallLog::close();
    const std::string bytes = testsupport::readFile(hostLog("poco.log"));
    EXPECT_NE(bytes.find(" via POCO"), std::string::npos) << bytes;
}

TEST_F(InstallLogTest, FailingTargetNeverThrowsAndIsReportedOnce) {
    // A folder that does not exist, and a path that names a folder: neither can be opened.
    std::filesystem::create_directories(hostLog("taken.log"));
    testsupport::OutputCapture capture2(testsupport::OutputCapture::StandardError);
    EXPECT_NO_THROW(InstallLog::AddFileLogTarget(L"C:\\missing\\setup.log", false, L"", Level::Trace));
    EXPECT_NO_THROW(InstallLog::AddFileLogTarget(windowsLog(L"taken.log"), false, L"", Level::Trace));
    InstallLog::AddFileLogTarget(windowsLog(L"good.log"), false, L"", Level::Trace);
    for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(InstallLog::Error("still logging"));
    const std::string errors = capture2.finish();

    std::size_t reports = 0;
    for (std::size_t at = errors.find("Installer log:"); at != std::string::npos; at = errors.find("Installer log:", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << errors;  // one per failing target
    EXPECT_NE(errors.find("C:\\missing\\setup.log"), std::string::npos) << errors;
    // The healthy target behind the failing ones received everything.
    EXPECT_EQ(texts("good.log").size(), 6u);
}

TEST_F(InstallLogTest, ThreadsLogWhileTargetsAreAddedAndClosed) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([t, &stop] {
            InstallLog::AutoContext context("worker" + std::to_string(t), __LINE__, __FILE__);
            for (int i = 0; !stop.load(); ++i) {
                InstallLog::Info("message " + std::to_string(i));
                if (i % 200 == 0) InstallLog::Error(L"error");
            }
        });
    }
    testsupport::OutputCapture capture3(testsupport::OutputCapture::StandardError);  // the console targets
    for (int round = 0; round < 30; ++round) {
        // race0/race1 use the simple channel, race2 POCO's (its line ends differ).
        InstallLog::AddFileLogTarget(windowsLog(L"race" + std::to_wstring(round % 3) + L".log"), round % 3 == 2,
                                     L"C:\\logs\\", Level::Trace);
        InstallLog::AddConsoleLogTarget(Level::Error);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (round % 4 == 3) InstallLog::close();
    }
    InstallLog::close();
    stop = true;
    for (auto& thread : loggers) thread.join();
    const std::string console = capture3.finish();
    EXPECT_EQ(console.find("Installer log:"), std::string::npos) << "a target failed";

    // Every line in the simple channel's files is whole: a time, then a known text.
    const auto known = [](const std::string& text) {
        return testsupport::matchesShape(text, "Log opened on *") ||
               testsupport::matchesShape(text, "[worker#] message +") ||
               testsupport::matchesShape(text, "[worker#] Error: error");
    };
    for (const char* name : {"race0.log", "race1.log"}) {
        const auto lines = fileLines(hostLog(name));
        EXPECT_FALSE(lines.empty());
        for (const auto& line : lines) EXPECT_TRUE(known(withoutTime(line))) << line;
    }
}

namespace {
// Keeps every message the root logger hands its splitter.
class CollectMessages : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(msg);
    }
    std::vector<Poco::Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::vector<Poco::Message> messages_;
};

struct ExpectedMessage {
    std::string text;
    Poco::Message::Priority priority;
    std::string thread;  // the POCO thread's name; empty for other threads
    long threadId;       // the POCO thread's id; 0 for other threads
};

void expectMessages(const std::vector<Poco::Message>& got, const std::vector<ExpectedMessage>& expected,
                    const Poco::Timestamp& from, const Poco::Timestamp& to) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(got[i].getText(), expected[i].text);
        EXPECT_EQ(got[i].getSource(), "");  // the root logger
        EXPECT_EQ(got[i].getPriority(), expected[i].priority);
        EXPECT_EQ(got[i].getThread(), expected[i].thread);
        EXPECT_EQ(got[i].getTid(), expected[i].threadId);
        EXPECT_EQ(got[i].getPid(), static_cast<long>(::getpid()));
        EXPECT_TRUE(got[i].getTime() >= from && got[i].getTime() <= to);
        if (i > 0) {
            EXPECT_TRUE(got[i].getTime() >= got[i - 1].getTime());
        }
    }
}
}  // namespace

// Each message reaches the channels with what POCO's own logger would give it: the root
// logger's name, the level's priority, the time it was logged, the process and the POCO thread
// (named as it is when it logs), also in a process forked after the log was used.
TEST_F(InstallLogTest, MessagesCarryTheRootLoggersSourceTheirTimeProcessAndThread) {
    InstallLog::AddLineTarget(Level::Trace, [](Level, const std::string&) {});
    Poco::AutoPtr<CollectMessages> collected(new CollectMessages);
    Poco::Logger::root().getChannel().cast<Poco::SplitterChannel>()->addChannel(collected);

    const Poco::Timestamp from;
    InstallLog::Error("e");
    InstallLog::Warn(L"w");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    InstallLog::Debug("d");
    InstallLog::Trace("t");
    Poco::Thread worker;
    worker.setName("first name");
    worker.startFunc([&worker] {
        InstallLog::Info("from worker");
        worker.setName("second name");
        InstallLog::Info("renamed");
    });
    worker.join();
    expectMessages(collected->messages(),
                   {{"Error: e", Poco::Message::PRIO_ERROR, "", 0},
                    {"w", Poco::Message::PRIO_WARNING, "", 0},
                    {"d", Poco::Message::PRIO_DEBUG, "", 0},
                    {"t", Poco::Message::PRIO_TRACE, "", 0},
                    {"from worker", Poco::Message::PRIO_INFORMATION, "first name", worker.id()},
                    {"renamed", Poco::Message::PRIO_INFORMATION, "second name", worker.id()}},
                   from, Poco::Timestamp());

    // A forked child reports its own process, however much its parent logged before.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Poco::AutoPtr<CollectMessages> inChild(new CollectMessages);
        Poco::Logger::root().getChannel().cast<Poco::SplitterChannel>()->addChannel(inChild);
        const Poco::Timestamp childFrom;
        InstallLog::Info("in the child");
        const auto got = inChild->messages();
        ::_exit(got.size() == 1 && got[0].getPid() == static_cast<long>(::getpid()) && got[0].getTime() >= childFrom ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

namespace {
class CollectTexts : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override { texts.push_back(msg.getText()); }
    std::vector<std::string> texts;
};

// Runs in a child: the root logger exists before the installer log's first use.
[[noreturn]] void logUnderAnExistingRootLogger() {
    Poco::AutoPtr<CollectTexts> collected(new CollectTexts);
    Poco::Logger::create("", collected, Poco::Message::PRIO_TRACE);
    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Trace);  // never receives anything
    InstallLog::Info("first");
    const std::vector<std::string> expected{"Multiple InstallLogs instantiated.", "first"};
    std::exit(collected->texts == expected ? 0 : 1);
}
}  // namespace

// A root logger made before the installer log stays in place; the installer log warns
// through it and its own targets receive nothing.
TEST(InstallLogDeathTest, ExistingRootLoggerIsKeptAndWarned) {
    // A fresh process: the log is one per process and this one may have been used already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(logUnderAnExistingRootLogger(), ::testing::ExitedWithCode(0), "^$");
}

// A message of megabytes (an action logging a huge value) reaches its line cut at 64 KiB, at a
// character's start, with a note of its length; the consolidated error file gets the same line.
TEST_F(InstallLogTest, AnOverlongMessageIsCutWithANoteOfItsLength) {
    constexpr std::size_t kCut = 64u << 10;
    InstallLog::AddFileLogTarget(windowsLog(L"setup.log"), false, L"C:\\logs\\", Level::Trace);
    // The second-to-last byte before the cut starts a two-byte character that would be split.
    const std::string narrow = std::string(kCut - 1, 'a') + "\xc3\xa4" + std::string(1u << 20, 'b');
    const std::wstring wide = std::wstring(kCut, L'\u65e5') + std::wstring(3u << 20, L'c');
    InstallLog::Info(narrow);
    InstallLog::Error(wide);
    InstallLog::Info(std::string(kCut, 'x'));  // at the limit: whole
    const auto lines = texts("setup.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], std::string(kCut - 1, 'a') + "... (cut: the message had " + std::to_string(narrow.size()) + " bytes)");
    // Three bytes per character: 21845 whole characters fit.
    std::string japanese;
    for (std::size_t i = 0; i < kCut / 3; ++i) japanese += "\xe6\x97\xa5";
    EXPECT_EQ(lines[2], "Error: " + japanese + "... (cut: the message had " + std::to_string(wide.size()) + " characters)");
    EXPECT_EQ(lines[3], std::string(kCut, 'x'));
}
