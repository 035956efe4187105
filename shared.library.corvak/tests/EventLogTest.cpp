// The event log's text-file form in a temporary folder, with the library's English messages.
#include "CorvakTestSupport.h"
#include "ModuleSupport.h"

#include <corvak/SEventLog.h>
#include <corvak/SResManager.h>

#include <fstream>
#include <regex>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// Writes events through the log object and reads the resulting file back from the host's side. The
// fixture installs the English messages and starts the resource manager before a test runs,
// because events given by number take their text from there. Each record is one line, which a
// regular expression splits into fields so that the changing date and time need no exact
// comparison. Reporting works only between a successful openSource and the closing of the source.
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        modules.install(CORVAK_LANGUAGE_MODULE_DIR, {"Zumbel140_en"});
        modules.useBinDir();
        ASSERT_TRUE(SResManager::Initialize());
        // Only the folder is made: opening the log creates the file but not its folder, as the
        // last test shows.
        fs::create_directories(logFile().parent_path());
    }
    void TearDown() override { SResManager::Terminate(); }
    fs::path logFile() const { return modules.root.path() / "drives" / "c" / "logs" / "events.log"; }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(logFile());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    ModuleRoot modules;
    const SLibString name = lib("C:\\logs\\events.log");
};

// "month/day/yy   h:mm:ss    type    category      message"
const std::regex kLine(R"(([1-9]|1[0-2])/([1-9]|[12][0-9]|3[01])/[0-9]{2}   ([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]    ([0-9]+)    ([0-9]+)      (.*))");

// Fields count from 1: month, day, hour, type, category, message; so 4 is the type and 6 the
// message. A line of another form comes back inside a marker, which makes the failing comparison
// show it.
std::string fieldOf(const std::string& line, int field) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine))
        return "<no record: " + line + ">";
    return m[field];
}

} // namespace

TEST_F(EventLogTest, NothingIsWrittenBeforeTheSourceIsOpen) {
    SEventLog log(name, 1024000);
    EXPECT_FALSE(log.reportEvent(SEventLog::ErrorType, lib("lost"), 0, nullptr, 0, nullptr));
    const SLibUnit* strings[] = {LT("x")};
    EXPECT_FALSE(log.reportEvent(SEventLog::ErrorType, strings, 0, 1, 41602, nullptr, 0, nullptr));
    // Neither the constructor nor the refused reports may create the file.
    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_TRUE(log.closeSource());  // nothing to close
    EXPECT_TRUE(log.closeSource());
}

TEST_F(EventLogTest, MessagesAreFilledAndWrittenOneALine) {
    {
        SEventLog log(name, 1024000);
        ASSERT_TRUE(log.openSource(SLibString(), lib("Source"), 0, 0));
        // The null entry must be tolerated; it adds nothing visible to the message.
        const SLibUnit* strings[] = {LT("[x]"), nullptr, LT("y")};
        EXPECT_TRUE(log.reportEvent(SEventLog::WarningType, strings, 3, 3, 41602, nullptr, 0, nullptr));
        EXPECT_TRUE(log.reportEvent(SEventLog::DebugType, lib("ready text"), 12, nullptr, 0, nullptr));
    }
    {
        SEventLog again(name, 0);  // appends
        ASSERT_TRUE(again.openSource(SLibString(), lib("Source"), 0, 0));
        AssertCapture asserts;
        // Type 3 is none of the known types: it raises an assertion report, yet the event is
        // written and the call succeeds.
        EXPECT_TRUE(again.reportEvent(3, lib("odd type"), 0, nullptr, 0, nullptr));
        EXPECT_TRUE(asserts.reported("wType"));
    }
    const auto all = lines();
    // Two records from the first object and one from the second: the second opening kept what was
    // there.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(fieldOf(all[0], 4), "2");
    EXPECT_EQ(fieldOf(all[0], 5), "3");
    // The inserted "[x]" stands inside the message's own brackets, hence "[[x]]".
    EXPECT_EQ(fieldOf(all[0], 6), "Error while initializing the SMTP server: Error code: [[x]]. Reason: [y].");
    EXPECT_EQ(fieldOf(all[1], 4), "256");
    EXPECT_EQ(fieldOf(all[1], 5), "12");
    EXPECT_EQ(fieldOf(all[1], 6), "ready text");
    EXPECT_EQ(fieldOf(all[2], 4), "3");  // written anyway
    EXPECT_EQ(fieldOf(all[2], 6), "odd type");
}

TEST_F(EventLogTest, AFileThatCannotBeOpenedLeavesTheSourceClosed) {
    SEventLog log(lib("C:\\missing folder\\events.log"), 1024000);
    EXPECT_FALSE(log.openSource(SLibString(), lib("Source"), 0, 0));
    EXPECT_FALSE(log.reportEvent(SEventLog::ErrorType, lib("lost"), 0, nullptr, 0, nullptr));
}
