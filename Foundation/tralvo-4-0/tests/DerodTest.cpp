// DerodTest.cpp — the log device end to end: Logger, record lock, nested traces, filter,
// pulled configuration files, threads.
#include "Derod.h"
#include "Devices.h"
#include "GlfFile.h"
#include "LogFileBase.h"
#include "RecordingDevice.h"
#include "TempSystemRoot.h"
#include "ScopedEnvironmentVariable.h"
#include "TestEnvironment.h"

#include <tralvo/Logger.h>
#include <tralvo/Settings.h>
#include <tralvo/admin/Device.h>
#include <tralvo/admin/Message.h>
#include <tralvo/admin/Predicate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace Tralvo400;
namespace fs = std::filesystem;

namespace {

// Gives each test its own directory tree in which host() finds what a device writes under C:\.
// Tests build a device with device(), tie events to it with event(), trace through them and read
// the result back with file_of(). The device is a local of the test body, so it is gone before the
// root member is destroyed.
class DerodTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        install_log_devices();  // also installs the configuration language
        // The main device (number 1) as start-up makes it; the tests' devices come after it.
        if (Admin::Devices::main_admin() == nullptr) {
            // Runs only while there is no main device; one made earlier in the same process is
            // left in place.
            Admin::State state;
            (void)state.config.logfile.logdir("-");
            new Derod(state, nullptr);  // lives as long as the process, as the main device does
        }
    }
    static void TearDownTestSuite() {
        // Suites run after this one in the same process make the tests' recording devices.
        Admin::Devices::set_derod_maker(&tralvotest::RecordingDevice::make);
    }
    void SetUp() override { fs::create_directories(host("")); }
    fs::path host(const std::string& relative) const { return root.path() / "drives" / "c" / relative; }

    /// A device writing `ext` files to C:\logs (appending, so its file name is known), tracing
    /// everything.
    std::unique_ptr<Admin::Device> device(const std::string& name, const std::string& ext = "glf") {
        Admin::State state;
        state.info.name(name);
        // Keeps the device from reading a configuration file on its own, so its settings stay as
        // given here until a test switches pulling on.
        state.info.pullable(false);
        state.config.logfile.logext(ext);
        EXPECT_TRUE(state.config.logfile.logdir("C:\\logs"));
        state.config.logfile.append(true);
        state.config.activation.trace_severity(3);
        return std::make_unique<Admin::Device>(state);
    }
    // Copies what describes the base event and adds the address of d, so the record goes to that
    // device and not to the thread's current one. The device must therefore outlive the event.
    static EventInfo event(Admin::Device& d, const EventInfo& base = M) {
        return EventInfo(base.importance(), base.severity(), base.log_level(), base.at(), nullptr, true, false,
                         base.scope_tag(), base.feature(), &d);
    }
    // The cast is unchecked. It holds within this suite because SetUpTestSuite installs the log
    // devices before a test calls device().
    static Derod& derod(Admin::Device& d) { return static_cast<Derod&>(d.device_admin()); }
    // Reads the first numbered file only; a test whose device moves on to a second file has to
    // build that name itself.
    std::string file_of(const std::string& stem, const std::string& folder = "logs", const std::string& ext = "glf") {
        return testsupport::readFile(host(folder) / (stem + "_trace.000001." + ext));
    }
    // Only the process name goes through file_safe. The device name is appended as given, so a
    // test with special characters in it must pass the replaced form, such as ".._.._evil_name_x".
    std::string stem(const std::string& name) const {
        return file_safe(environment().process_name) + "_" + name;  // not the main device
    }

    tralvotest::QuietEcho quiet;
    testsupport::TempSystemRoot root;
};

/// Traces `text` while its own record is written.
struct TracesWhilePrinted {
    const EventInfo* event;
};
// Runs in the middle of the outer record, so the event is asked for a second record on the same
// thread before the first has ended. "inner" is tried first; "outer" then goes into the record
// still open.
std::ostream& operator<<(std::ostream& os, const TracesWhilePrinted& t) {
    *t.event << "inner";
    return os << "outer";
}

/// A filter that passes records whose event has an importance above M, and traces itself.
class LoudFilter : public Admin::Predicate::Intf {
public:
    // The pointer is not owned, and clone() copies it too, so the event must outlive the filter
    // and its copies.
    explicit LoudFilter(const EventInfo* inner) : inner_(inner) {}
    bool evaluate(const Admin::Message& m) const override {
        // Asks for a Logger on the same device while that device is deciding about a record. The
        // answer must be false: a second evaluation would come back to this line and recurse
        // without end.
        if (inner_ != nullptr) innerPassed = static_cast<bool>(inner_->logger(FeatureRegular));
        return m.event()->importance() > Imp::M;
    }
    std::unique_ptr<Intf> clone() const override { return std::make_unique<LoudFilter>(*this); }
    const EventInfo* inner_;
    // The filter object is handed away inside a Predicate, so its finding is left in a static
    // member the test can read. It starts as true, so false proves that evaluate() ran.
    static inline bool innerPassed = true;
};

}  // namespace

TEST_F(DerodTest, ALoggerWritesOneNumberedRecordAndAFilteredEventNone) {
    auto dev = device("app");
    const EventInfo ev = event(*dev);
    // The chain shares one temporary Logger that ends with the statement, which makes it a single
    // record. The null C string is written as [NULL].
    ev << "hello " << 42 << ' ' << LogLevel::High << ' ' << static_cast<const char*>(nullptr);
    {
        Logger filtered = event(*dev, M).logger(FeatureAdmin);  // the admin feature is off
        EXPECT_FALSE(filtered);
        // Text sent to a Logger that tests false is dropped, and its end adds nothing to the
        // count, which is why two records are expected below.
        filtered << "never";
    }
    ev.logger() << "second";
    EXPECT_EQ(derod(*dev).records(), 2);
    const auto records = tralvotest::glf_records(file_of(stem("app")));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(tralvotest::glf_text(records[0]), "hello 42 High [NULL]");
    EXPECT_EQ(tralvotest::glf_text(records[1]), "second");
}

TEST_F(DerodTest, ARecordIsInTheFileWholeWhenItsLoggerEnds) {
    // Each kind composes the record from its pieces and hands it to the file when the Logger
    // ends: nothing before, all of it (a text far larger than any buffer too) right after.
    const std::string big(300 * 1024, 'b');
    for (const std::string ext : {"glf", "log"}) {
        SCOPED_TRACE(ext);
        // The device of the previous round was local to the loop body and has already ended, so
        // the folder can go and the next kind starts with an empty one.
        fs::remove_all(host("logs"));
        auto dev = device("whole", ext);
        const EventInfo ev = event(*dev);
        ev << "first";
        // Taken after a complete first record, so the file exists and this size is the baseline
        // for the check made while the next Logger is still open.
        const std::size_t before = file_of(stem("whole"), "logs", ext).size();
        {
            Logger logger = ev.logger();
            logger << "pieces " << std::hex << 255 << std::dec << ' ' << 3.5 << ' ' << std::string("and ") << big;
            EXPECT_EQ(file_of(stem("whole"), "logs", ext).size(), before) << "nothing of the record yet";
        }
        // Read before "last" is traced. The later text must begin with exactly these bytes, which
        // shows that the record was complete here and was not rewritten afterwards.
        std::string after = file_of(stem("whole"), "logs", ext);
        ev << "last";
        const std::string text = file_of(stem("whole"), "logs", ext);
        ASSERT_GT(after.size(), before + big.size());
        EXPECT_EQ(text.substr(0, after.size()), after) << "the next record is appended after it";
        if (ext == "glf") {
            const auto records = tralvotest::glf_records(text);
            ASSERT_EQ(records.size(), 3u);
            EXPECT_EQ(tralvotest::glf_text(records[1]), "pieces ff 3.5 and " + big);
            EXPECT_EQ(tralvotest::glf_text(records[2]), "last");
        } else {
            ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "one line per record";
            const std::size_t first = text.find('\n');
            // Cuts out the second line without its newline. In "a\nbc\n" the first newline is at 1
            // and the next at 4, so 4 - 1 - 1 = 2 characters are taken from position 2: "bc".
            const std::string line = text.substr(first + 1, text.find('\n', first + 1) - first - 1);
            // Only the end of the line is compared, from the bar before the message, so whatever
            // the line holds in front of it does not matter.
            EXPECT_TRUE(line.ends_with("|pieces ff 3.5 and " + big));
            EXPECT_TRUE(text.ends_with("|last\n"));
        }
    }
}

TEST_F(DerodTest, ATraceWhileARecordIsWrittenIsDroppedAndMarked) {
    auto dev = device("app");
    const EventInfo ev = event(*dev);
    Debug::set_error(true);
    // The nested trace happens inside this one statement: operator<< for TracesWhilePrinted uses
    // ev again while the outer Logger is still open.
    const std::string out = tralvotest::capturedStdout([&] { ev << TracesWhilePrinted{&ev}; });
    EXPECT_NE(out.find("Tralvo Error: Derod::header detected a nested trace"), std::string::npos) << out;
    EXPECT_EQ(derod(*dev).records(), 1) << "the nested record is not counted";
    ev << "after";
    const auto records = tralvotest::glf_records(file_of(stem("app")));
    ASSERT_EQ(records.size(), 2u);
    // The inner text is lost, but the outer record survives and carries the mark on a line of its
    // own, so a reader of the log can see that something is missing.
    EXPECT_EQ(tralvotest::glf_text(records[0]), "outer\n### Tralvo: Incorrect usage: NestedTrace Lost ###");
    EXPECT_EQ(tralvotest::glf_text(records[1]), "after") << "the lock is free and unmarked again";
}

TEST_F(DerodTest, TheFilterDecidesAndAPredicateThatTracesGetsFalseForItsOwnRecord) {
    auto dev = device("app");
    // Bound to the same device as the events below, since the filter must ask the very device that
    // is busy evaluating it.
    const EventInfo inner = event(*dev, XL);
    derod(*dev).predicate(Admin::Predicate(std::make_unique<LoudFilter>(&inner)));
    // The filter wants an importance strictly above M, so this one is dropped and the XL event
    // after it passes.
    event(*dev, M) << "quiet";
    event(*dev, XL) << "loud";
    EXPECT_FALSE(LoudFilter::innerPassed);
    // A constant predicate replaces the filter. From here even XL is refused, so "loud" remains
    // the one record in the file.
    derod(*dev).predicate(Admin::Predicate(false));
    event(*dev, XL) << "blocked";
    const auto records = tralvotest::glf_records(file_of(stem("app")));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(tralvotest::glf_text(records[0]), "loud");
}

TEST_F(DerodTest, EightWritingThreadsLeaveEveryRecordWhole) {
    auto dev = device("app");
    const EventInfo ev = event(*dev);
    constexpr int kThreads = 8;
    constexpr int kRecords = 400;
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing t; the rest is
    // captured by reference, which holds because the threads are joined before those locals end.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Length and letter depend on the thread: thread 3 writes 130 times 'd'. Bytes that
            // strayed in from another thread would therefore show in the comparison.
            const std::string payload(100 + t * 10, static_cast<char>('a' + t));
            for (int i = 0; i < kRecords; ++i) ev << "T" << t << " #" << i << ' ' << payload << '|' << "end";
        });
    for (auto& th : threads) th.join();
    const auto records = tralvotest::glf_records(file_of(stem("app")));
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kRecords));
    std::vector<int> next(kThreads, 0);
    for (const auto& r : records) {
        // A record such as "T3 #17 ddd|end" splits into 'T', 3, '#', 17 and "ddd|end"; the bar is
        // no white space, so the last piece stays together.
        std::istringstream in(tralvotest::glf_text(r));
        char tag = 0, hash = 0;
        int t = -1, i = -1;
        std::string payload;
        in >> tag >> t >> hash >> i >> payload;
        // An assertion that stops the test, because t is the index into next just below.
        ASSERT_TRUE(t >= 0 && t < kThreads) << r;
        // Counts up separately for each thread. Records of different threads may mix in any order,
        // but within one thread the numbers must run 0, 1, 2 without a gap.
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++) << "records of one thread stay in order";
        EXPECT_EQ(payload, std::string(100 + t * 10, static_cast<char>('a' + t)) + "|end");
    }
    EXPECT_EQ(derod(*dev).records(), kThreads * kRecords);
}

TEST_F(DerodTest, TheConfigurationFileIsPulledAndOnlyFileSettingsReplaceTheLogFile) {
    auto dev = device("app");
    Derod& d = derod(*dev);
    testsupport::writeFile(host("cfg/app.ini"), "size=5;");
    d.configfile("C:\\cfg\\app.ini");
    // With a period of zero there is no waiting time between two looks at the file, so each
    // rewrite below takes effect with the next event.
    d.period(SimpleTime400::Duration::Zero);
    // device() switched pulling off, so it has to be switched on here before the first event.
    d.pullable(true);
    const EventInfo ev = event(*dev);
    ev << "one";
    EXPECT_EQ(d.config().logfile.size(), 5u);
    // Kept to compare identity. The folder change further down replaces the file object, so this
    // pointer must not be used after that.
    LogFile* first = d.log_file();
    ev << "two";
    EXPECT_EQ(d.log_file(), first) << "a size change keeps the file";

    // The new script no longer mentions size, yet 5 is still expected later: a setting missing
    // from the script keeps its value. The file is read before the record is written, so "three"
    // already lands in the new folder.
    testsupport::writeFile(host("cfg/app.ini"), "log_dir = @\"C:\\moved\";");
    ev << "three";
    EXPECT_EQ(tralvotest::glf_records(file_of(stem("app"))).size(), 2u) << "a folder change replaces the file";
    EXPECT_EQ(tralvotest::glf_records(file_of(stem("app"), "moved")).size(), 1u);

    // The first assignment is valid by itself. That 9 is not taken shows that a script is applied
    // as a whole or not at all.
    testsupport::writeFile(host("cfg/app.ini"), "size = 9; size = oops;");
    ev << "four";
    EXPECT_EQ(d.config().logfile.size(), 5u) << "a failing script changes nothing";
    EXPECT_STREQ(d.config().logfile.logdir(), "C:\\moved");

    d.pullable(false);
    testsupport::writeFile(host("cfg/app.ini"), "size=7;");
    ev << "five";
    EXPECT_EQ(d.config().logfile.size(), 5u) << "not pullable: the file is not read";
    // An explicit update() respects the switch as well, so the 7 in the file stays unread.
    d.update();
    EXPECT_EQ(d.config().logfile.size(), 5u);
}

TEST_F(DerodTest, APredicateBoundLevelSelectsTheEventsItNames) {
    auto dev = device("app");
    Derod& d = derod(*dev);
    // The first statement sets the plain level, and the bracketed condition belongs to the
    // assignment behind it. Events that fail the condition fall back to trace_error, which is too
    // low for the XS events used here.
    ASSERT_TRUE(d.eval("quenex_trace_level = trace_error;\n"
                       "[from_file(\"net/socket.cpp\") && line >= 100] quenex_trace_level = trace_debug;"));
    const auto at = [&](const char* file, int line) {
        return EventInfo(XS.importance(), XS.severity(), XS.log_level(), At(file, line), nullptr, true, false,
                         ScopeBody, FeatureRegular, dev.get());
    };
    at("src/net/socket.cpp", 120) << "chosen";
    at("src/net/socket.cpp", 99) << "line before the range";
    at("src/other.cpp", 120) << "other file";
    EXPECT_EQ(d.records(), 1);
    // Empty brackets mean no condition: the level holds for any file again, and the conditional
    // entry no longer decides.
    ASSERT_TRUE(d.eval("[ ] quenex_trace_level = trace_debug;"));
    at("src/other.cpp", 120) << "plain level";
    EXPECT_EQ(d.records(), 2);
}

// The same question asked again on one thread follows every change of the configuration,
// also to and from a configuration with a conditional level.
TEST_F(DerodTest, RepeatedQuestionsFollowEveryConfigurationChange) {
    auto dev = device("again");
    Derod& d = derod(*dev);
    const EventInfo debug = event(*dev, XS);
    // Differs from the debug event in its scope tag, ScopeOpen, so the two get different answers
    // under scope_only.
    const EventInfo open = EventInfo(XS.importance(), XS.severity(), XS.log_level(), At(), nullptr, true, false,
                                     ScopeOpen, FeatureRegular, dev.get());
    // The steps run in order on one device and each builds on the state left by those before it,
    // so moving one can change what later steps must expect.
    const struct {
        const char* name;
        std::function<void()> change;
        bool debugOn;
        bool openOn;
    } steps[] = {
        {"everything traced", [] {}, true, true},
        {"trace severity error", [&] { d.traceSeverity(QuenexTraceLevel::Error); }, false, false},
        {"trace severity debug", [&] { d.traceSeverity(QuenexTraceLevel::Debug); }, true, true},
        {"scope only", [&] { ASSERT_TRUE(d.eval("scope_only = true;")); }, false, true},
        {"scope only off", [&] { ASSERT_TRUE(d.eval("scope_only = false;")); }, true, true},
        {"no regular feature", [&] { ASSERT_TRUE(d.eval("feature_mask = 2;")); }, false, false},
        {"regular feature again", [&] { ASSERT_TRUE(d.eval("feature_mask = 1;")); }, true, true},
        {"conditional level for another file",
         [&] { ASSERT_TRUE(d.eval("quenex_trace_level = trace_error; [from_file(\"x.cpp\")] quenex_trace_level = trace_debug;")); },
         false, false},
        {"plain level again", [&] { ASSERT_TRUE(d.eval("[ ] quenex_trace_level = trace_debug;")); }, true, true},
        {"none", [&] { d.traceSeverity(QuenexTraceLevel::None); }, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The first question would reveal an answer left over from the previous step; the repeats
        // would reveal one that changes although the configuration did not.
        for (int ask = 0; ask < 3; ++ask) {
            EXPECT_EQ(debug.would_trace(), step.debugOn);
            EXPECT_EQ(open.would_trace(), step.openOn);
        }
    }
}

TEST_F(DerodTest, LoadingIsAllOrNothingAndTrailingTextIsReported) {
    auto dev = device("app");
    Derod& d = derod(*dev);
    // The first line is valid and the second names an unknown setting, so the 3 is discarded with
    // it and the default 10000 stays.
    EXPECT_FALSE(d.eval("size = 3;\nbogus = 1;"));
    EXPECT_EQ(d.config().logfile.size(), 10000u);
    EXPECT_TRUE(d.eval("size = 3;"));
    EXPECT_EQ(d.config().logfile.size(), 3u);
    EXPECT_FALSE(d.load("C:\\missing.ini"));
    EXPECT_EQ(d.config().logfile.size(), 3u);
}

TEST_F(DerodTest, PlainDeviceFileNamesStayInTheLogFolder) {
    // Backslash, slash and colon each become an underscore while the dots stay, so the name
    // remains a single file name and cannot lead out of the folder.
    auto dev = device("..\\..\\evil/name:x", "log");
    event(*dev) << "line";
    const auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(host("logs"))) n.push_back(e.path().filename().string());
        return n;
    }();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], stem(".._.._evil_name_x") + "_trace.000001.log");
}

// The settings are read once per process: each case runs in a fresh child process.
TEST(DerodSwitchesDeathTest, EnvironmentChoosesFolderKindAndASafeFileName) {
    // In this style the child starts the test program anew and runs this test again up to
    // EXPECT_EXIT. It thus reads its settings afresh, and the variables have to be set above that
    // statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempSystemRoot root;
    fs::create_directories(root.path() / "drives" / "c");
    testsupport::ScopedEnvironmentVariable dir("Qo_TRACE_LOGDIR", "C:\\envlogs");
    testsupport::ScopedEnvironmentVariable ext("Qo_TRACE_LOGEXT", "log");
    testsupport::ScopedEnvironmentVariable name("Qo_TRACE_PROCESS", "..\\up/x:y");
    // A failed expectation in the child would not reach the parent, so the child folds its checks
    // into the exit code: 0 if there is exactly one file, with the replaced process name in front,
    // the .log extension and the traced text inside.
    EXPECT_EXIT(
        {
            install_log_devices();
            Admin::State state;
            auto* main = new Derod(state, nullptr);
            Error << "from the child";
            const fs::path folder = root.path() / "drives" / "c" / "envlogs";
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
            const bool ok = files.size() == 1 && files[0].filename().string().rfind(".._up_x_y_", 0) == 0 &&
                            files[0].extension() == ".log" &&
                            testsupport::readFile(files[0]).find("|from the child\n") != std::string::npos;
            delete main;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Two processes one after the other: the second continues the first one's numbered files and
// prunes them by the same rule.
TEST(DerodRestartDeathTest, RotationAndPruningGoOnAcrossProcesses) {
    GTEST_FLAG_SET(death_test_style, "fast");  // each child is forked before the settings are read
    // Made once in the parent, so both children work on the same folder and the second finds the
    // files of the first.
    testsupport::TempSystemRoot root;
    const fs::path folder = root.path() / "drives" / "c" / "restart";
    fs::create_directories(folder);
    // Ends in std::exit and so does not return. The device is deleted before that, because
    // std::exit does not destroy objects made with new.
    const auto run = [](const char* text, int records) {
        install_log_devices();
        Admin::State state;
        state.info.name("r");
        state.info.pullable(false);
        (void)state.config.logfile.logdir("C:\\restart");
        state.config.logfile.append(true);
        state.config.logfile.size(1);
        state.config.logfile.keep_num(1);
        auto* main = new Derod(state, nullptr);
        // More than 1200 bytes are enough to fill a file of size 1, so each record ends up in a
        // file of its own.
        for (int i = 0; i < records; ++i) Error << text << std::string(1200, '.');
        delete main;
        std::exit(0);
    };
    EXPECT_EXIT(run("first run", 4), testing::ExitedWithCode(0), "");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    // Four records make files 1 to 4. With keep_num 1 the current file stays along with one older
    // one, so 1 and 2 are gone.
    EXPECT_EQ(names, (std::vector<std::string>{"r_trace.000003.glf", "r_trace.000004.glf"}));

    EXPECT_EXIT(run("second run", 1), testing::ExitedWithCode(0), "");
    names.clear();
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The second process goes on with number 5 instead of starting at 1, and file 3, left by the
    // first process, is now the one too many.
    EXPECT_EQ(names, (std::vector<std::string>{"r_trace.000004.glf", "r_trace.000005.glf"}));
    const std::string fourth = testsupport::readFile(folder / "r_trace.000004.glf");
    EXPECT_EQ(fourth.find("second run"), std::string::npos) << "the full file is closed, not written into";
    const auto fifth = tralvotest::glf_records(testsupport::readFile(folder / "r_trace.000005.glf"));
    ASSERT_EQ(fifth.size(), 1u);
    EXPECT_EQ(tralvotest::glf_text(fifth[0]).substr(0, 10), "second run");
}
