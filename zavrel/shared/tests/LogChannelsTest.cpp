// LogChannelsTest.cpp — the filter channel and the simple file channel with its two files.
#include "LogTestSupport.h"

#include <zavrel/shared/FilterChannel.h>
#include <zavrel/shared/SimpleFileChannel_Win32.h>

#include <Poco/Exception.h>
#include <Poco/LoggingRegistry.h>
#include <Poco/Message.h>

#include <OutputCapture.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using PocoWrapper::FilterChannel;
using PocoWrapper::SimpleFileChannel_Win32;

namespace {

// Exercises two Poco log channels: a filter that forwards messages by priority to a wrapped
// channel, and a file channel that writes CRLF lines and alternates between two files. The filter
// tests wrap small in-memory channels, one that records what reaches it and one that throws. The
// file tests give the channel Windows paths on drive C and read the results back through the
// matching host paths below a temporary root. Both groups log directly into the channel, without a
// Poco logger in between.
class Collect : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override { priorities.push_back(msg.getPriority()); }
    // Accepts every name, whereas the Poco base class throws PropertyNotSupportedException;
    // without this override a forwarded property could not be observed.
    void setProperty(const std::string& name, const std::string& value) override { properties[name] = value; }
    std::vector<int> priorities;
    std::map<std::string, std::string> properties;
};

// Fails on every message. The path in the exception lets a test recognise this very failure in the
// reported text.
class Failing : public Poco::Channel {
public:
    void log(const Poco::Message&) override { throw Poco::WriteFileException("C:\\full\\disk.log"); }
};

// Takes the priority as an int so that a loop can run through the numbers; Poco's constructor
// needs the enum, hence the cast.
Poco::Message message(const std::string& text, int priority = Poco::Message::PRIO_INFORMATION) {
    return Poco::Message("test", text, static_cast<Poco::Message::Priority>(priority));
}

}  // namespace

TEST(FilterChannel, PassesMessagesUpToItsPriority) {
    Poco::AutoPtr<Collect> sink(new Collect);
    Poco::AutoPtr<FilterChannel> filter(new FilterChannel(sink, Poco::Message::PRIO_INFORMATION));
    // Poco numbers priorities from 1 (fatal) to 8 (trace), so a lower number is more severe. With
    // the limit at information, which is 6, messages 1 to 6 pass and 7 and 8 are dropped.
    for (int priority = 1; priority <= 8; ++priority) filter->log(message("m", priority));
    EXPECT_EQ(sink->priorities, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(FilterChannel, ChannelPropertyComesFromTheRegistryOthersPassThrough) {
    Poco::AutoPtr<Collect> first(new Collect);
    Poco::AutoPtr<Collect> second(new Collect);
    // The name must be registered before the filter is told to look it up. The registry is shared
    // by the whole process, so the entry is removed again below.
    Poco::LoggingRegistry::defaultRegistry().registerChannel("filter-test-second", second);
    Poco::AutoPtr<FilterChannel> filter(new FilterChannel(first, 8));
    filter->setProperty("channel", "filter-test-second");
    // Sent after the channel was replaced, so it has to arrive at the second channel, not at the
    // one given to the constructor.
    filter->setProperty("rotation", "5 K");
    filter->log(message("m"));
    Poco::LoggingRegistry::defaultRegistry().unregisterChannel("filter-test-second");

    EXPECT_TRUE(first->priorities.empty());
    EXPECT_EQ(second->priorities.size(), 1u);
    EXPECT_EQ(second->properties["rotation"], "5 K");
    EXPECT_EQ(filter->getChannel().get(), second.get());
}

TEST(FilterChannel, FailureOfTheWrappedChannelStopsHereAndIsReportedOnce) {
    Poco::AutoPtr<FilterChannel> filter(new FilterChannel(new Failing, 8));
    testsupport::OutputCapture capture1(testsupport::OutputCapture::StandardError);
    EXPECT_NO_THROW(filter->log(message("a")));
    EXPECT_NO_THROW(filter->log(message("b")));
    const std::string errors = capture1.finish();
    EXPECT_NE(errors.find("C:\\full\\disk.log"), std::string::npos) << errors;
    // The first and last positions agree only if the prefix does not occur twice, so the second
    // failure must have added no report of its own.
    EXPECT_EQ(errors.find("Installer log:"), errors.rfind("Installer log:")) << errors;
}

namespace {

// Gives each test its own temporary root, in which C:\logs is the host folder drives/c/logs.
class SimpleFileChannelTest : public ::testing::Test {
protected:
    // The folder has to exist beforehand, because the channel fails to open a file in a missing
    // folder.
    void SetUp() override { std::filesystem::create_directories(folder()); }
    std::filesystem::path folder() const { return root_.path() / "drives/c/logs"; }
    std::filesystem::path host(const std::string& name) const { return folder() / name; }

    // Sets the path alone, so the second file takes its default name, setup.log.0. An empty
    // rotation leaves that property untouched, which means no size limit.
    Poco::AutoPtr<SimpleFileChannel_Win32> channel(const std::string& rotation = "") {
        Poco::AutoPtr<SimpleFileChannel_Win32> result(new SimpleFileChannel_Win32);
        result->setProperty("path", "C:\\logs\\setup.log");
        if (!rotation.empty()) result->setProperty("rotation", rotation);
        return result;
    }

    testsupport::TempSystemRoot root_;
};

// Sets the file's time to `age` before now. Explicit ages are needed because two files written in
// quick succession may carry the same time.
void setModified(const std::filesystem::path& file, std::chrono::seconds age) {
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
}

}  // namespace

TEST_F(SimpleFileChannelTest, PathSetsTheSecondaryPathUnlessGivenFirst) {
    Poco::AutoPtr<SimpleFileChannel_Win32> fresh(new SimpleFileChannel_Win32);
    fresh->setProperty("path", "C:\\logs\\a.log");
    EXPECT_EQ(fresh->getProperty("secondaryPath"), "C:\\logs\\a.log.0");

    Poco::AutoPtr<SimpleFileChannel_Win32> given(new SimpleFileChannel_Win32);
    // The order matters: a secondary path set first survives the later "path", which otherwise
    // derives one by appending ".0".
    given->setProperty("secondaryPath", "C:\\logs\\b.log");
    given->setProperty("path", "C:\\logs\\a.log");
    EXPECT_EQ(given->getProperty("path"), "C:\\logs\\a.log");
    EXPECT_EQ(given->getProperty("secondaryPath"), "C:\\logs\\b.log");
    EXPECT_THROW(given->setProperty("colour", "red"), Poco::PropertyNotSupportedException);
    EXPECT_THROW(given->getProperty("colour"), Poco::PropertyNotSupportedException);
}

TEST_F(SimpleFileChannelTest, RotationValues) {
    struct Case { const char* value; bool accepted; std::uint64_t limit; };
    // K stands for 1024 and M for 1024 * 1024, so "2M" gives 2097152. Leading blanks and words
    // after the unit are ignored: " 7 K trailing" gives 7 * 1024 = 7168. The unit must be a single
    // capital letter, and a limit of 0 means none. The limit in rejected rows is not read.
    const Case cases[] = {
        {"10 K", true, 10240}, {"2M", true, 2097152},   {"500", true, 500},  {"never", true, 0},
        {"", true, 0},         {" 7 K trailing", true, 7168}, {"10 KB", false, 0}, {"10 k", false, 0},
        {"3 G", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // A new channel with a known limit for each row, so that a rejected value can be shown to
        // leave both the limit and its text as they were.
        auto ch = channel("1 K");
        if (c.accepted) {
            ch->setProperty("rotation", c.value);
            EXPECT_EQ(ch->limit(), c.limit);
            // The property returns the text exactly as it was given, not a normalised form of the
            // limit.
            EXPECT_EQ(ch->getProperty("rotation"), c.value);
        } else {
            EXPECT_THROW(ch->setProperty("rotation", c.value), Poco::InvalidArgumentException);
            EXPECT_EQ(ch->limit(), 1024u);  // unchanged
            EXPECT_EQ(ch->getProperty("rotation"), "1 K");
        }
    }
}

TEST_F(SimpleFileChannelTest, EachMessageAddsItsBytesAndALineEnd) {
    auto ch = channel();
    ch->log(message("abc"));
    // Three letters plus CR and LF make 5 bytes.
    EXPECT_EQ(std::filesystem::file_size(host("setup.log")), 5u);
    // A two-byte UTF-8 character must reach the file unchanged.
    ch->log(message("\xC3\xA4-"));
    EXPECT_EQ(testsupport::readFile(host("setup.log")), "abc\r\n\xC3\xA4-\r\n");
    ch->close();
    ch->log(message(""));  // reopened, appends
    EXPECT_EQ(testsupport::readFile(host("setup.log")), "abc\r\n\xC3\xA4-\r\n\r\n");
}

TEST_F(SimpleFileChannelTest, NothingIsCreatedBeforeTheFirstMessage) {
    auto ch = channel();
    ch->open();
    EXPECT_FALSE(std::filesystem::exists(host("setup.log")));
}

TEST_F(SimpleFileChannelTest, WithoutLimitTheNewerFileIsContinued) {
    testsupport::writeFile(host("setup.log"), "old\r\n");
    testsupport::writeFile(host("setup.log.0"), "new\r\n");
    // The secondary file is made 90 seconds newer than the primary, so the choice must follow the
    // file times and not the order of the names.
    setModified(host("setup.log"), std::chrono::seconds(100));
    setModified(host("setup.log.0"), std::chrono::seconds(10));
    auto ch = channel();
    ch->log(message("next"));
    EXPECT_EQ(testsupport::readFile(host("setup.log.0")), "new\r\nnext\r\n");
    EXPECT_EQ(testsupport::readFile(host("setup.log")), "old\r\n");
}

TEST_F(SimpleFileChannelTest, AtTheLimitTheOtherFileStartsAfresh) {
    auto ch = channel("1 K");
    const std::string line(98, 'x');  // 100 bytes per message
    // The size is checked before writing: the 11th message finds 1000 bytes, below 1024, and still
    // goes in, giving 1100. The 12th finds 1100 and switches files.
    for (int i = 0; i < 11; ++i) ch->log(message(line));
    EXPECT_EQ(std::filesystem::file_size(host("setup.log")), 1100u);  // switch only once the size is reached
    ch->log(message("switched"));
    EXPECT_EQ(testsupport::readFile(host("setup.log.0")), "switched\r\n");
    // The second file already holds the 10 bytes of "switched". The 11th line finds 1010 bytes and
    // still fits, leaving 1110, so the next message switches back.
    for (int i = 0; i < 11; ++i) ch->log(message(line));
    ch->log(message("back"));  // the full primary file was deleted before the switch back
    EXPECT_EQ(testsupport::readFile(host("setup.log")), "back\r\n");
}

TEST_F(SimpleFileChannelTest, PathOutsideAsciiOpens) {
    Poco::AutoPtr<SimpleFileChannel_Win32> ch(new SimpleFileChannel_Win32);
    // The path property is UTF-8 text, and the file must appear under that same name on the host.
    ch->setProperty("path", "C:\\logs\\\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA4.log");
    ch->log(message("ok"));
    EXPECT_EQ(testsupport::readFile(folder() / "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA4.log"), "ok\r\n");
}

TEST_F(SimpleFileChannelTest, UnopenableFileThrowsWithThePathAndRetries) {
    Poco::AutoPtr<SimpleFileChannel_Win32> ch(new SimpleFileChannel_Win32);
    ch->setProperty("path", "C:\\later\\setup.log");
    try {
        // C:\later does not exist yet, so opening fails at the first message rather than when the
        // path is set.
        ch->log(message("one"));
        FAIL() << "no exception";
    } catch (const Poco::OpenFileException& e) {
        EXPECT_NE(e.displayText().find("C:\\later\\setup.log"), std::string::npos);
    }
    std::filesystem::create_directories(root_.path() / "drives/c/later");
    // The same channel object tries again once the folder exists. The file then holds only "two",
    // so the message that failed was dropped, not kept for later.
    ch->log(message("two"));
    EXPECT_EQ(testsupport::readFile(root_.path() / "drives/c/later/setup.log"), "two\r\n");
}
