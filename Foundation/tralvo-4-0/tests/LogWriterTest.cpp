// LogWriterTest.cpp — the GLF and plain writers on real files: format, escaping, headers,
// rotation and pruning, append continuation, the fallback folder.
#include "Derod.h"
#include "LogFileBase.h"
#include "LogFileGlf.h"
#include "LoggerInfo.h"
#include "Data.h"
#include "PemsaBridge.h"
#include "PemsaStandIn.h"
#include "RecordingDevice.h"
#include "TempSystemRoot.h"
#include "TestEnvironment.h"
#include "TextShape.h"

#include <tralvo/Settings.h>
#include <tralvo/log/DerodInfo.h>
#include <tralvo/scope/WithContext.h>

#include <platform/HostPath.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace Tralvo400;
namespace fs = std::filesystem;

namespace {

// Runs the GLF and plain log writers against real files below a temporary system root, then reads
// the files back and compares their bytes. The fixture keeps one record whose settings, event,
// context and rank shape the next write, so tests change it between writes. A device is made from
// that record's config, and each write is a header, the streamed text and a footer, in that order.
// Small helpers list the folder and cut the content into records, columns or lines for the checks.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The rest after the last separator is kept even when empty, so n separators give n + 1 parts:
    // "a\n" split at the line end gives "a" and "". The tests count on this extra part.
    parts.push_back(part);
    return parts;
}

/// Files of a host folder, sorted by name.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, opening a folder that does not exist gives the end iterator, so the
    // result is an empty list and not an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified. The file numbers are padded with zeros, so sorting by name
    // also sorts by number and puts the newest file last.
    std::sort(names.begin(), names.end());
    return names;
}

// Every test gets a fresh fixture, hence its own root, record and rank. Devices are locals of the
// test bodies and are therefore destroyed before the root they write into.
class LogWriterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { install_log_devices(); }
    // Makes only the folder behind C:\. The log folder below it is left to the writer, except
    // where a test plants files there first.
    void SetUp() override { fs::create_directories(host("")); }
    fs::path host(const std::string& relative) const { return root.path() / "drives" / "c" / relative; }

    /// A device's log info for `ext` files in C:\logs.
    std::unique_ptr<DerodInfo> device(const std::string& ext, bool append = false, const std::string& dir = "C:\\logs") {
        auto info = std::make_unique<DerodInfo>(1, "app");
        record.config.logfile.logext(ext);
        EXPECT_TRUE(record.config.logfile.logdir(dir));
        record.config.logfile.append(append);
        record.device_name = "app";
        // Must come after the extension, folder and append mode are set, because it is handed the
        // config that holds them. These settings stay in the shared record for later devices of
        // the same test.
        info->reset_log(record.config);
        return info;
    }
    /// Writes one record of `text` into the device's file.
    void write(DerodInfo& info, const std::string& text, bool nestedLost = false) {
        // The rank is raised before use, so the first record of a test has rank 1.
        info.log_file()->header(&record, ++rank) << text;
        info.log_file()->footer(nestedLost);
    }
    std::string only_file(const std::string& folder = "logs") {
        const auto names = names_in(host(folder));
        EXPECT_EQ(names.size(), 1u);
        // The expectation above does not end the function, so an empty folder has to be handled
        // here; it yields an empty text instead of an index out of range.
        return names.empty() ? std::string() : testsupport::readFile(host(folder) / names[0]);
    }

    tralvotest::QuietEcho quiet;
    testsupport::TempSystemRoot root;
    LoggerInfo record;
    int rank = 0;
};

}  // namespace

// The inner blocks destroy the first device before the second one opens the file. A header
// repeated by the second would put its own bars before "second", and column 35 of that record
// would no longer be its text.
TEST_F(LogWriterTest, GlfFileStartsWithTheHeaderOnceAndWritesThirtySixColumns) {
    {
        auto info = device("glf", true);
        write(*info, "first");
    }
    {
        auto info = device("glf", true);  // a new process continues the same numbered file
        write(*info, "second");
    }
    const std::string text = only_file();
    const std::string header =
        "FILE_TYPE:DAAA96DE-B0FB-4c6e-AF7B-A445F5BF9BE2\nENCODING:UTF-8\nRECORD_SEPARATOR:30\nCOLUMN_SEPARATOR:124\n"
        "ESC_CHARACTER:27\nCOLUMNS:Location|Guid|Time|Tzone|Trace|Log|Importance|Severity|Exception|DeviceName|"
        "ProcessID|ThreadID|ThreadName|ScopeTag|MajorTick|MinorTick|MajorDepth|MinorDepth|RootName|RootID|CallerName|"
        "CallerID|CalleeName|CalleeID|ActionID|BrenqRootContextID|BrenqTransaction|BrenqConnection|BrenqCounter|User|"
        "ArchitectComponent|DeveloperComponent|Administrator|Unit|TolvComponent|Text\n"
        "SEVERITY_MAP: |None| |Success|W|Warning|E|Error|A|Assertion\nHEADER_END\n";
    // Has to stop the test on failure: with a shorter file the substr below would throw.
    ASSERT_EQ(text.substr(0, header.size()), header);
    // Byte 30 ends a record and the line end after it falls into the next part. Two records thus
    // give "...first", "\n...second" and "\n".
    const auto records = split(text.substr(header.size()), '\x1e');
    ASSERT_EQ(records.size(), 3u) << "two records, then the end of the file";
    EXPECT_EQ(records[2], "\n");
    const auto columns = split(records[0], '|');
    ASSERT_EQ(columns.size(), 36u);
    EXPECT_EQ(columns[0], "") << "no source position";
    ASSERT_EQ(columns[1].size(), 36u);
    for (std::size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A GUID is 32 hexadecimal digits and four dashes, grouped 8-4-4-4-12, which puts the
        // dashes at 8, 13, 18 and 23. The cast matters because isxdigit is undefined for negative
        // char values.
        EXPECT_TRUE(dash ? columns[1][i] == '-' : std::isxdigit(static_cast<unsigned char>(columns[1][i])) != 0)
            << columns[1];
    }
    EXPECT_TRUE(testsupport::matchesShape(columns[2], "#### ## ## ##:##:##:###")) << columns[2];
    EXPECT_TRUE(columns[3][0] == '+' || columns[3][0] == '-');
    EXPECT_EQ(columns[3].size(), 5u);
    EXPECT_EQ(columns[4], "Information");
    EXPECT_EQ(columns[6], "==");
    EXPECT_EQ(columns[9], "app");
    EXPECT_EQ(columns[10].size(), 5u) << "process id right-aligned in 5";
    // Indexes 14 to 34 run from MajorTick to TolvComponent. This test sets no context and no
    // component names, so they are empty but still have their bars.
    for (int i = 14; i < 35; ++i) EXPECT_EQ(columns[i], "") << "column " << i + 1;
    EXPECT_EQ(columns[35], "first");
    EXPECT_EQ(split(records[1], '|')[35], "second");
    EXPECT_EQ(records[1].substr(0, 1), "\n") << "each record ends with the separator and a line end";
}

TEST_F(LogWriterTest, GlfValuesCannotEndAColumnOrARecord) {
    auto info = device("glf");
    record.config.display.administrator("ad|m");
    record.config.display.actors_display_width(100);
    // The literals are split because a hexadecimal escape swallows every hexadecimal digit that
    // follows: "\x1ec" would be one escape, not byte 30 and a c.
    write(*info, std::string("a|b\x1e" "c\x1b" "d"));
    const std::string text = only_file();
    // 11 is the length of "HEADER_END\n", so the body starts right behind the header.
    const std::size_t body = text.find("HEADER_END\n") + 11;
    const std::string rec = text.substr(body);
    // The bar, byte 30 and the escape character itself each get an escape in front. Only the final
    // byte 30, followed by the line end, stands bare and ends the record.
    EXPECT_NE(rec.find(std::string("a\x1b|b\x1b\x1e" "c\x1b\x1b" "d\x1e\n")), std::string::npos);
    EXPECT_EQ(std::count(rec.begin(), rec.end(), '\x1e'), 2) << "one escaped, one separator";
    // The administrator column pads to at most 63 although actors are 100 wide.
    std::string padded(63 - 5, ' ');
    // The escaped value is ad, the escape, the bar and m, 5 characters, so 58 blanks fill it up to
    // 63.
    padded.append("ad\x1b|m|");
    EXPECT_NE(rec.find(padded), std::string::npos);
}

TEST_F(LogWriterTest, GlfBrenqColumnsHoldTheIdentifiersOfTheActiveStatisticsRecord) {
    tralvotest::mainDevice();
    tralvotest::PemsaStandIn lib;
    ASSERT_EQ(Pemsa::start(tralvotest::stand_in_library("Full")), 4);
    Scope::WithContext context;
    Context::Data& data = *Context::get_data();
    // The record points at the thread's live context data, so the passport changes between the
    // writes below reach the next header without building a new device.
    record.context = &data;
    record.config.display.workflow_ids_display_width(9);
    auto info = device("glf");
    write(*info, "no record");
    data.set_passport("PASS");
    write(*info, "record");
    data.set_passport("");
    write(*info, "ended");
    Pemsa::stop();
    const auto records = split(only_file().substr(only_file().find("HEADER_END\n") + 11), '\x1e');
    ASSERT_EQ(records.size(), 4u);
    struct Case {
        const char* name;
        std::vector<std::string> brenq;
    };
    const std::string none(9, ' ');
    // The test library gives each identifier a different text, so two swapped columns would fail.
    // "E2:PASS" is 7 characters and gets two blanks to reach the width of 9; without a statistics
    // record the column is 9 blanks.
    const Case cases[] = {
        {"no record", {none, none, none, none}},
        {"record", {"  E2:PASS", "  E1:PASS", "  E3:PASS", "  E4:PASS"}},
        {"ended", {none, none, none, none}},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto columns = split(records[i], '|');
        ASSERT_EQ(columns.size(), 36u);
        EXPECT_EQ(columns[35], cases[i].name);
        // Columns 25 to 28, BrenqRootContextID to BrenqCounter; the end iterator at 29 is not
        // included.
        EXPECT_EQ(std::vector<std::string>(columns.begin() + 25, columns.begin() + 29), cases[i].brenq);
    }
}

TEST_F(LogWriterTest, NestedLostRecordsAreMarked) {
    auto info = device("glf");
    record.event = EventInfo(Warning, At("f.cpp", 12, "fn"));
    write(*info, "outer", true);
    const std::string text = only_file();
    EXPECT_NE(text.find("f.cpp:12:fn: Tralvo message 1\n"), std::string::npos) << text;
    // The mark stands inside the text column, before the separator, so the record stays one
    // record. Line ends may stay as they are in GLF because byte 30 ends a record.
    EXPECT_NE(text.find("outer\nf.cpp:12:fn: Tralvo nested message 1\n### Tralvo: Incorrect usage: NestedTrace Lost ###\x1e\n"),
              std::string::npos);
}

TEST_F(LogWriterTest, PlainLinesFollowTheDisplayMaskAndStayOneLine) {
    auto info = device("log");
    write(*info, "plain|text");
    // Adds two bits to the mask in force. The second line thereby gains three digits after the
    // milliseconds and a blank column 4 wide, while columns that are switched off keep their bars.
    record.config.display.display_mask(record.config.display.display_mask() | (1u << 1) | (1u << 18));
    record.config.display.actors_display_width(4);
    // The write raises this to 1234, which the line shows as 034: the last two digits padded to
    // three.
    rank = 1233;
    // Line end, carriage return and backslash become two visible characters each, so a text cannot
    // forge a further line. The bar is left alone in this format.
    write(*info, "line1\nforged|record\r\\end");
    const std::string text = only_file();
    const auto lines = split(text, '\n');
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_TRUE(testsupport::matchesShape(lines[0], "####/##/## ##:##:##.###|==| | |*|*| |||||||||||||||plain|text"))
        << lines[0];
    EXPECT_TRUE(testsupport::matchesShape(lines[1], "####/##/## ##:##:##.###034|==| | |*|*| |||||||||||    ||||"
                                                    "line1\\nforged|record\\r\\\\end"))
        << lines[1];
    EXPECT_EQ(lines[2], "");
}

TEST_F(LogWriterTest, EveryCharacterToEscapeIsFoundWhereverItStandsInALongText) {
    // Texts are searched eight bytes at a time: each character to escape (and bytes next to
    // them in value, which stay as they are) at every place of texts long enough to span
    // several words, before and after the last whole word.
    struct Kind {
        const char* ext;
        std::string specials;
        std::string (*escape)(char);
    };
    const Kind kinds[] = {
        {"glf", std::string("\x1b\x1e|"), [](char c) { return std::string("\x1b") + c; }},
        {"log", std::string("\r\n\\"),
         [](char c) { return std::string(c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\\\"); }},
    };
    // The values flank the characters to escape, as 0x1a and 0x1c do 0x1b, or differ in the top
    // bit, as 0x9b does. The length of 17 takes in the literal's closing zero, so a zero byte is
    // tried too.
    const std::string neighbours("\x1a\x1c\x1d\x1f{}\x0b\x0c\x0e[]\x9b\xfc\xe2\x80\xa6", 17);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.ext);
        // Each format starts from an empty folder, since only_file expects a single file.
        fs::remove_all(host("logs"));
        auto info = device(kind.ext);
        std::vector<std::string> expected;
        // Lengths 1 to 27 reach three whole words and three bytes over. They give 378 positions,
        // times three characters 1134 records for each format.
        for (std::size_t length = 1; length <= 27; ++length)
            for (std::size_t at = 0; at < length; ++at)
                for (const char special : kind.specials) {
                    std::string text;
                    std::string escaped;
                    for (std::size_t i = 0; i < length; ++i) {
                        // Adding the length shifts the neighbours from one text to the next, so
                        // they too meet different places within a word.
                        const char c = i == at ? special : neighbours[(i + length) % neighbours.size()];
                        text += c;
                        escaped += i == at ? kind.escape(c) : std::string(1, c);
                    }
                    write(*info, text);
                    expected.push_back(escaped);
                }
        info.reset();
        const std::string file = only_file();
        std::vector<std::string> texts;
        if (std::string(kind.ext) == "glf") {
            // Each record ends with its text, the separator 30 and a line end.
            std::size_t from = file.find("HEADER_END\n") + 11;
            // An escaped byte 30 inside a text is never followed by a line end, because no
            // neighbour is one; the pair therefore marks only real record ends.
            for (std::size_t end = file.find("\x1e\n", from); end != std::string::npos;
                 from = end + 2, end = file.find("\x1e\n", from)) {
                std::size_t bars = 0, i = from;
                // Stops behind the 35th bar that has no escape before it, which is where the last
                // column begins.
                for (; i < end && bars < 35; ++i) bars += file[i] == '|' && file[i - 1] != '\x1b';
                texts.push_back(file.substr(i, end - i));
            }
        } else {
            // The 15 bars are the empty columns before the text. The tried texts contain no bar,
            // so the first such run is the right one.
            for (const std::string& line : split(file, '\n'))
                if (!line.empty()) texts.push_back(line.substr(line.find("|||||||||||||||") + 15));
        }
        ASSERT_EQ(texts.size(), expected.size());
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << "record " << i;
    }
}

TEST_F(LogWriterTest, RotationKeepsTheClosedFileAndKeepNumOlderOnes) {
    const struct {
        int keep;
        std::size_t files;  // seven records, each closing its file: the last one plus keep_num older
    } cases[] = {{0, 1}, {2, 3}, {-1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        fs::remove_all(host("logs"));
        // Clears what the previous round left, above all keep_num; device() then sets extension,
        // folder and append mode anew.
        record.config = Config();
        record.config.logfile.size(1);
        record.config.logfile.keep_num(c.keep);
        auto info = device("glf", true);
        // One such record already exceeds the limit of size(1), so each write ends its file.
        const std::string big(1200, 'x');
        for (int i = 0; i < 7; ++i) write(*info, big);
        const auto names = names_in(host("logs"));
        EXPECT_EQ(names.size(), c.files);
        // Pruning does not restart the numbering: with keep_num 2 the files 000005 to 000007
        // remain, with 0 only 000007, with -1 all seven.
        EXPECT_EQ(names.back(), "app_trace.000007.glf");
        // Every record is whole in one file: the one that crossed the limit ends its file.
        for (const auto& name : names) {
            const std::string content = testsupport::readFile(host("logs") / name);
            EXPECT_EQ(content.substr(content.size() - 2), "\x1e\n");
        }
    }
}

TEST_F(LogWriterTest, RotationDeletesOnlyItsOwnFilesAndNoLinks) {
    fs::create_directories(host("logs"));
    fs::create_directories(host("keep"));
    testsupport::writeFile(host("keep/precious.txt"), "data");
    testsupport::writeFile(host("logs/app_trace.000001.glf"), std::string(10, 'o'));
    // The link's name fits the numbering, so its name alone would make it a candidate for
    // deletion.
    fs::create_symlink(host("keep/precious.txt"), host("logs/app_trace.000002.glf"));
    testsupport::writeFile(host("logs/app_trace.000003.glf"), std::string(2000, 'o'));
    record.config.logfile.size(1);
    record.config.logfile.keep_num(0);
    auto info = device("glf", true);
    write(*info, "x");  // continues 000003, which is too big: closed and rotated
    // Opens 000004, one above the highest number found.
    write(*info, std::string(1200, 'y'));
    EXPECT_EQ(testsupport::readFile(host("keep/precious.txt")), "data");
    EXPECT_TRUE(fs::is_symlink(host("logs/app_trace.000002.glf")));
    EXPECT_FALSE(fs::exists(host("logs/app_trace.000001.glf")));
    EXPECT_TRUE(fs::exists(host("logs/app_trace.000004.glf")));
}

TEST_F(LogWriterTest, AFolderThatCannotBeMadeFallsBackToTheUserLogFolder) {
    // A regular file stands where the parent folder would have to be, so C:\blocker\logs cannot be
    // created.
    testsupport::writeFile(host("blocker"), "a file, not a folder");
    auto info = device("glf", false, "C:\\blocker\\logs");
    write(*info, "rescued");
    auto* base = static_cast<LogFileBase*>(info->log_file());
    EXPECT_TRUE(base->using_fallback());
    const fs::path userFolder = platform::toHostPath(std::string_view(environment().user_log_folder));
    const auto names = names_in(userFolder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(testsupport::matchesShape(names[0], "app_+_####_##_##_##_##_##_###_trace.glf")) << names[0];
    EXPECT_NE(testsupport::readFile(userFolder / names[0]).find("rescued"), std::string::npos);
}

TEST_F(LogWriterTest, ErrorRecordsAndAlwaysCloseCloseTheFileBetweenRecords) {
    auto info = device("log");
    record.event = Error;
    write(*info, "e1");
    auto* base = static_cast<LogFileBase*>(info->log_file());
    // Copied by value, to be compared after the next write has opened the file again.
    const std::string name = base->current_name();
    ASSERT_FALSE(name.empty());
    record.event = M;
    write(*info, "m1");
    EXPECT_EQ(base->current_name(), name) << "the closed file is re-opened, not replaced";
    const auto lines = split(only_file(), '\n');
    // Empty parts are left out because split returns one after the final line end.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }), 2);
}
