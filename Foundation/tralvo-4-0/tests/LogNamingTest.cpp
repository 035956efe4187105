// LogNamingTest.cpp — log file kinds, namers, opening and re-opening, the build tag.
#include "DerodLog.h"
#include "LogFileOutput.h"
#include "RecordingDevice.h"
#include "TempSystemRoot.h"
#include "TestEnvironment.h"
#include "TextShape.h"

#include <tralvo/Config.h>
#include <tralvo/Settings.h>
#include <tralvo/log/AppendingLogFileNamer.h>
#include <tralvo/log/BuildTag.h>
#include <tralvo/log/DerodInfo.h>
#include <tralvo/log/LogFactory.h>
#include <tralvo/log/LogFile.h>
#include <tralvo/log/LogFileNamer.h>
#include <tralvo/log/UniqueLogFileNamer.h>
#include <tralvo/simpletime/CalendarTime.h>
#include <tralvo/simpletime/Clock.h>
#include <tralvo/vevador/Native.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace Tralvo400;
namespace fs = std::filesystem;

namespace {

/// A writer that records the calls of the record protocol.
class RecordingLogFile : public LogFile {
public:
    // Takes the kind as a text so that a test can tell which factory made the writer. The info is
    // kept as a plain pointer and is not owned.
    explicit RecordingLogFile(const DerodInfo& info, const char* kind) : kind(kind), info(&info) {}
    std::ostream& record_stream() override { return text; }
    void open_record() override { calls += "prepare "; }
    void write_head() override { calls += "begin "; }
    void write_tail() override { calls += "end "; }
    // Without a trailing blank, since this is the last call of a record; one full record reads
    // "prepare begin end finish".
    void close_record() override { calls += "finish"; }
    std::string kind;
    const DerodInfo* info;
    std::string calls;
    // Never cleared, so the texts of successive records stand one after the other.
    std::ostringstream text;
};

// The factory template makes a writer from the device info alone, so each kind gets its own type
// that supplies the kind's name.
struct GlfFile : RecordingLogFile {
    explicit GlfFile(const DerodInfo& info) : RecordingLogFile(info, "glf") {}
};
struct XmlFile : RecordingLogFile {
    explicit XmlFile(const DerodInfo& info) : RecordingLogFile(info, "xml") {}
};

class LogNamingTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        LogKinds::clear();  // only the recording kinds, whatever suites ran before
        // The flag makes "glf" the default, which is used for an extension that has no kind of its
        // own, such as "txt" or "log".
        LogKinds::register_kind(std::make_shared<LogFactoryImpl<GlfFile>>("glf"), true);
        LogKinds::register_kind(std::make_shared<LogFactoryImpl<XmlFile>>("xml"));
    }
    void SetUp() override { fs::create_directories(host("")); }  // the drive itself
    // Gives the host path behind a path on drive C, so "logs" here is "C:\logs" to the library.
    fs::path host(const std::string& relative) const { return root.path() / "drives" / "c" / relative; }
    tralvotest::QuietEcho quiet;
    testsupport::TempSystemRoot root;
};

}  // namespace

// "-" stands for standard output and "--" for standard error. For these the append flag has no
// effect; for a real folder it decides between the appending namer and another one.
TEST_F(LogNamingTest, TheFolderAndAppendFlagChooseTheNamer) {
    const struct {
        const char* folder;
        bool append;
        bool standard, toStderr;
        bool appending;
    } cases[] = {
        {"-", false, true, false, false},
        {"--", true, true, true, false},
        {"C:\\logs", true, false, false, true},
        {"C:\\logs", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.append ? " append" : ""));
        DerodInfo info(1, "app");
        info.set(c.folder, "glf", c.append);
        const auto namer = LogFileNamer::make(info, false);
        EXPECT_EQ(namer->is_standard_stream(), c.standard);
        EXPECT_EQ(namer->to_stderr(), c.toStderr);
        EXPECT_EQ(dynamic_cast<AppendingLogFileNamer*>(namer.get()) != nullptr, c.appending);
        if (c.standard) {
            // A standard stream has no file to open, so there is no name to give.
            EXPECT_EQ(namer->next_name(), "");
        }
    }
}

TEST_F(LogNamingTest, NumberedNamesStartAtOneAndCarryTheProcessForOtherDevices) {
    fs::create_directories(host("logs"));
    DerodInfo main(1, "app");
    main.set("C:\\logs", "glf", true);
    // No alternative folder is passed, so the namer works in the folder of the device info.
    AppendingLogFileNamer mainNamer(main, std::nullopt);
    EXPECT_TRUE(mainNamer.existing_files().empty());
    EXPECT_EQ(mainNamer.next_name(), "C:\\logs\\app_trace.000001.glf");
    EXPECT_EQ(mainNamer.next_name(), "C:\\logs\\app_trace.000002.glf");

    DerodInfo db(2, "db:x");
    db.set("C:\\logs", "glf", true);
    AppendingLogFileNamer dbNamer(db, std::nullopt);
    // Device 1 is named by its own name alone. Another device also carries the process name, and
    // the ":" of "db:x" becomes "_" because it cannot stand in a file name.
    EXPECT_EQ(dbNamer.next_name(),
              "C:\\logs\\" + file_safe(environment().process_name) + "_db_x_trace.000001.glf");

    // The alternative replaces only the folder. The count starts at 1 again, although another
    // namer for the same device has already reached 2.
    AppendingLogFileNamer alternative(main, std::string("C:\\Users\\tester\\alt"));
    EXPECT_EQ(alternative.next_name(), "C:\\Users\\tester\\alt\\app_trace.000001.glf");
}

// Only names with this device's stem, an all-digit number and the exact extension count, which
// leaves 7 and 12. The name with "12x", the one without a number, the other extension, the other
// device and the ".bak" copy are passed over, so neither 99 nor 13 is taken as the newest.
TEST_F(LogNamingTest, AppendingContinuesInTheNewestNumberedFile) {
    for (const char* name : {"app_trace.000007.glf", "app_trace.000012.glf", "app_trace.12x.glf", "app_trace..glf",
                             "app_trace.000099.xml", "other_trace.000050.glf", "app_trace.000013.glf.bak"})
        testsupport::writeFile(host("logs") / name, "x");
    DerodInfo info(1, "app");
    info.set("C:\\logs", "glf", true);
    AppendingLogFileNamer namer(info, std::nullopt);
    EXPECT_EQ(namer.existing_files(), (std::vector<std::string>{"C:\\logs\\app_trace.000007.glf"}))
        << "the newest file is continued, not finished";
    EXPECT_EQ(namer.counter(), 12u);
    // The first name repeats number 12, so that writing goes on in that file; only the following
    // call moves on to 13.
    EXPECT_EQ(namer.next_name(), "C:\\logs\\app_trace.000012.glf");
    EXPECT_EQ(namer.next_name(), "C:\\logs\\app_trace.000013.glf");
}

TEST_F(LogNamingTest, UniqueNamesCarryProcessAndLocalTime) {
    DerodInfo info(1, "app");
    info.set("C:\\logs", "xml", false);
    UniqueLogFileNamer namer(info, std::nullopt);
    // Gives the local time down to the hour in the form used in the file name. Finer parts would
    // change between the calls.
    const auto stamp = [] {
        SimpleTime400::PhysicalTime now;
        SimpleTime400::clock().now(now);
        const SimpleTime400::LocalTime t(now);
        char text[32];
        std::snprintf(text, sizeof text, "%04d_%02d_%02d_%02d", static_cast<int>(t.year), static_cast<int>(t.month),
                      static_cast<int>(t.day), static_cast<int>(t.hour));
        return std::string(text);
    };
    // The stamp is taken on both sides of next_name, because the hour may turn in between; the
    // name has to match one of the two.
    const std::string before = stamp();
    const std::string name = namer.next_name();
    const std::string after = stamp();
    EXPECT_TRUE(testsupport::matchesShape(name, "C:\\logs\\app_+_####_##_##_##_##_##_###_trace.xml")) << name;
    const std::string prefix = "C:\\logs\\app_" + std::to_string(environment().process_id) + "_";
    EXPECT_TRUE(name.rfind(prefix + before, 0) == 0 || name.rfind(prefix + after, 0) == 0)
        << name << " carries the local hour " << before;
    EXPECT_TRUE(namer.existing_files().empty());
}

// Only "xml" has a kind of its own here. "txt", "log" and the empty extension fall back to the
// default "glf".
TEST_F(LogNamingTest, ResetLogTakesTheKindFromTheExtension) {
    const struct {
        const char* ext;
        const char* kind;
    } cases[] = {{"txt", "glf"}, {"xml", "xml"}, {"", "glf"}, {"log", "glf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        Config config;
        config.logfile.logext(c.ext);
        ASSERT_TRUE(config.logfile.logdir("C:\\logs"));
        config.logfile.append(true);
        DerodInfo info(1, "app");
        EXPECT_TRUE(info.reset_log(config));
        ASSERT_NE(info.log_file(), nullptr);
        // The cast holds because SetUpTestSuite leaves no kinds registered except the recording
        // ones.
        EXPECT_EQ(static_cast<RecordingLogFile*>(info.log_file())->kind, c.kind);
        EXPECT_EQ(info.logdir(), "C:\\logs");
    }
    Config xml;
    xml.logfile.logext("xml");
    DerodInfo info(1, "app");
    info.reset_log(xml);
    AppendingLogFileNamer namer(info, std::nullopt);
    // The extension chosen in the config also ends the file name; ".xml" is its last four
    // characters.
    EXPECT_EQ(namer.next_name().substr(namer.next_name().size() - 4), ".xml");
}

// header makes the first two calls and returns the stream for the text, and footer makes the last
// two. The rank and logger info given to header stay readable afterwards, and the flag given to
// footer is what nested_lost reports.
TEST_F(LogNamingTest, TheRecordProtocolRunsInOrder) {
    DerodInfo info(1, "app");
    info.reset_log(Config());
    auto* file = static_cast<RecordingLogFile*>(info.log_file());
    int loggerInfo = 0;
    file->header(&loggerInfo, 7) << "text";
    EXPECT_EQ(file->rank(), 7);
    EXPECT_EQ(file->logger_info(), &loggerInfo);
    EXPECT_FALSE(file->nested_lost());
    file->footer(true);
    EXPECT_TRUE(file->nested_lost());
    EXPECT_EQ(file->calls, "prepare begin end finish");
    EXPECT_EQ(file->text.str(), "text");
}

TEST_F(LogNamingTest, OpeningMakesTheMissingFolderChain) {
    LogFileOutput out;
    ASSERT_TRUE(out.open("C:\\a\\b\\c\\app_trace.000001.glf"));
    std::fputs("one\n", out.file());
    out.close();
    EXPECT_EQ(testsupport::readFile(host("a/b/c/app_trace.000001.glf")), "one\n");
    // After a close the output still knows its name, so reopen needs no argument. It must append:
    // a reopen that truncated the file would lose "one".
    ASSERT_TRUE(out.reopen());
    EXPECT_GT(out.position(), 0) << "re-opening continues at the end";
    std::fputs("two\n", out.file());
    out.close();
    EXPECT_EQ(testsupport::readFile(host("a/b/c/app_trace.000001.glf")), "one\ntwo\n");
}

TEST_F(LogNamingTest, AFailedReopenIsAWarning) {
    LogFileOutput out;
    ASSERT_TRUE(out.open("C:\\gone\\x.glf"));
    out.close();
    fs::remove_all(host("gone"));
    // A plain file now has the folder's name, so the path can neither be opened nor created again,
    // whatever rights the test runs with.
    testsupport::writeFile(host("gone"), "a file where the folder was");
    Debug::set_warn(true);
    // Starts as true, so the check below fails if reopen was never run inside the capture.
    bool reopened = true;
    const std::string said = tralvotest::capturedStdout([&] { reopened = out.reopen(); });
    EXPECT_FALSE(reopened);
    EXPECT_FALSE(out.is_open());
    EXPECT_NE(said.find("Tralvo Warning: could not re-open output log file 'C:\\gone\\x.glf'"), std::string::npos)
        << said;
    EXPECT_FALSE(out.open("C:\\gone\\y.glf")) << "no folder can be made below a file";
}

TEST(BuildTagTest, ShapeWithThisBuildsSizes) {
    std::ostringstream os;
    os << BuildTag();
    // The sizes come from the compiler that builds the test, so the expected tag fits 32-bit and
    // 64-bit builds alike.
    const std::string sizes = "ptr_bits=" + std::to_string(sizeof(void*) * 8) + " int_bits=" +
                              std::to_string(sizeof(int) * 8) + " long_bits=" + std::to_string(sizeof(long) * 8);
    EXPECT_TRUE(testsupport::matchesShape(
        os.str(), "Build{release date='*' time='##:##:##'} OS{MSWin32 " + sizes + "} Compiler{* +.+.+}"))
        << os.str();
}

// The log numbers its records by itself, 1 and then 2, and passes the number on as the rank.
TEST_F(LogNamingTest, ADeviceRanksItsRecordsAndClosesAfterNestedLocking) {
    DerodInfo info(1, "app");
    info.reset_log(Config());
    // A lock that the same thread can take again and that counts how deep it is held; DerodLog
    // uses it to notice nested entry.
    VEVador400::Native::DepthCountingMutex lock;
    tralvotest::RecordingDevice device(Admin::State(), nullptr, false);
    Notify notify(&device);
    DerodLog log(info, lock, notify);
    auto* file = static_cast<RecordingLogFile*>(info.log_file());

    // The caller holds the lock from before header until after footer, as a device does while it
    // writes one record.
    lock.lock();
    *log.header(nullptr) << "first";
    log.footer(M, nullptr, nullptr);
    EXPECT_EQ(file->rank(), 1);
    EXPECT_FALSE(file->nested_lost());
    lock.unlock();

    lock.lock();
    *log.header(nullptr) << "second";
    // By the time footer runs, the depth is back to what it was at header, so a look at the
    // present depth would miss this. The inner lock must still show up as nested_lost.
    lock.lock();  // the device was entered again while the record was written
    lock.unlock();
    log.footer(M, nullptr, nullptr);
    EXPECT_EQ(file->rank(), 2);
    EXPECT_TRUE(file->nested_lost());
    lock.unlock();
    // Both records went to the same writer; the log did not make a new one for the second.
    EXPECT_EQ(file->text.str(), "firstsecond");
}
