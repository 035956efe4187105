// InstrumentationListTest.cpp — list entry lines, list files and would_instrument.
#include <tralvo/Settings.h>
#include <tralvo/pemsa/InstrumentationList.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include "Printed.h"

#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>

using namespace Tralvo400;
using namespace Tralvo400::Pemsa;

namespace {

using tralvotest::printed;

// When ok is false, entry is still the default-made one unless read_entry touched it, so look at
// entry only after checking ok.
struct Read {
    bool ok;
    InstrumentationEntry entry;
};

// Runs read_entry on a single line and checks on each call that the stream's fail state agrees
// with the returned bool, so callers need only look at ok.
Read readLine(const std::string& line) {
    std::istringstream in(line);
    Read r{false, {}};
    r.ok = read_entry(in, r.entry);
    EXPECT_EQ(in.fail(), !r.ok) << "a rejected line marks its input failed";
    return r;
}

}  // namespace

// The scope column keeps the text as written, while prefix and metric are derived from it. The
// first "::" splits them: in "A:::B::C|D" the prefix is "A" and the rest, ":B::C|D", loses its
// separators and empty pieces to become "B|C|D". Without "::" the whole text is the metric, as
// "A:B" gives "A|B", and the prefix falls back to UnknownTeam. A team before "/" goes in front of
// the prefix.
TEST(ListEntryReaderTest, AcceptedLines) {
    const struct {
        const char* line;
        const char* scope;
        const char* prefix;
        const char* metric;
        std::uint16_t level;
    } cases[] = {
        {"Billing/Ns::Cls::Meth=2", "Ns::Cls::Meth", "Billing|Ns", "Cls|Meth", 2},
        {"Run", "Run", "UnknownTeam", "Run", 0},
        {"A:B", "A:B", "UnknownTeam", "A|B", 0},
        {"x=", "x", "UnknownTeam", "x", 0},
        {"x = 7  # a comment", "x", "UnknownTeam", "x", 7},
        {"x=65535", "x", "UnknownTeam", "x", 65535},
        {"A:::B::C|D", "A:::B::C|D", "A", "B|C|D", 0},
        {"T/a|b::c", "a|b::c", "T|a|b", "c", 0},
        {"t<1>/a\"b", "a\"b", "t_1_", "a_b", 0},
        {"  x  ", "  x", "UnknownTeam", "  x", 0},
        {"a=b=3", "a=b", "UnknownTeam", "a_b", 3},
        {"team/=4", "UnknownScopeName", "team", "UnknownMetricName", 4},
        {"x\r", "x", "UnknownTeam", "x", 0},
    };
    // The last "=" starts the level, so "a=b=3" is scope "a=b" with level 3, and the earlier "="
    // turns into "_" in the metric only. An empty level, as in "x=", counts as 0. Trailing blanks
    // and a trailing "\r" are dropped but leading blanks stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Read r = readLine(c.line);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.entry.scope_name, c.scope);
        EXPECT_EQ(r.entry.metric_prefix, c.prefix);
        EXPECT_EQ(r.entry.metric_name, c.metric);
        EXPECT_EQ(r.entry.level, c.level);
        // A single line knows no section, so its kind stays 0; other kinds come from the section
        // headers of a list file.
        EXPECT_EQ(r.entry.kind, 0);
    }
}

// Two groups are refused: scopes that end in a separator with nothing after it, and levels that
// are not plain digits up to 65535. 65536 is the first value past the 16-bit range, and the
// twenty-digit number must not wrap round into it.
TEST(ListEntryReaderTest, RejectedLinesYieldNoEntry) {
    const char* const lines[] = {"",        "A:",     "A::",     "::",          "x=abc",    "x=65536",
                                 "x=-1",    "x=+1",   "x=1 2",   "x=99999999999999999999", "a|"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(readLine(line).ok);
    }
    std::istringstream empty;
    // The entry is filled beforehand so that a failed read can be seen to leave its scope name
    // alone.
    InstrumentationEntry untouched("keep", "p", "m", 1, 0);
    EXPECT_FALSE(read_entry(empty, untouched));
    EXPECT_EQ(untouched.scope_name, "keep");
}

TEST(ListEntryReaderTest, HostileLinesAreDataAndPrintEscaped) {
    const std::string huge(100000, ':');
    // The run of colons is only separators, so without a name behind it the line is refused; one
    // "b" at the end is enough to accept it, whatever the length.
    EXPECT_FALSE(readLine("a" + huge).ok);
    EXPECT_TRUE(readLine("a" + huge + "b").ok);
    // The explicit length 14 carries the zero byte into the string; without it the text would end
    // after "te\x01m/sc".
    const Read binary = readLine(std::string("te\x01m/sc\0pe\x1b::x", 14));
    ASSERT_TRUE(binary.ok);
    EXPECT_EQ(printed(binary.entry), "sc\\x00pe\\x1B::x (te\\x01m|sc\\x00pe\\x1B, x)");
    const Read invalidUtf8 = readLine("\xff\xfe::\xc3");
    ASSERT_TRUE(invalidUtf8.ok);
    // The entry holds the raw byte. Escaping happens on printing, not on reading.
    EXPECT_EQ(invalidUtf8.entry.metric_name, "\xc3");
}

// A level of 0 is left out of the printed form, and the kind is not printed at all.
TEST(ListEntryTest, PrintForm) {
    EXPECT_EQ(printed(InstrumentationEntry("s", "p", "m", 0, 0)), "s (p, m)");
    EXPECT_EQ(printed(InstrumentationEntry("s", "p", "m", 3, 1)), "s (p, m, 3)");
    InstrumentationEntry noPrefix("s", "p", "m", 0, 0);
    // The prefix has to be cleared after construction, because the constructor replaces an empty
    // one by UnknownMetricPrefix, as the last check shows.
    noPrefix.metric_prefix.clear();
    EXPECT_EQ(printed(noPrefix), "s (m)");
    EXPECT_EQ(printed(InstrumentationEntry("", "", "", 0, 0)), "UnknownScopeName (UnknownMetricPrefix, UnknownMetricName)");
}

class ListFileTest : public testing::Test {
protected:
    testsupport::TempSystemRoot root;
    // Text written here is found by the list under the drive path, so "lists/a.lst" is loaded as
    // "C:\lists\a.lst".
    void write(const std::string& relative, const std::string& text) {
        testsupport::writeFile(root.path() / "drives" / "c" / relative, text);
    }
};

// A section name goes in front of the prefix of the entries below it. "[Backends]" gives kind 1
// and "[Frontends]" kind 2, "[]" ends the section, and a header may be indented or have text after
// it. "[Other]" gives a prefix but leaves the kind at 0. The line "bad=level" is skipped without
// failing the load, and the second "Run" replaces the first together with its prefix. The indented
// "Run" is stored without its blanks, which read_entry alone would keep.
TEST_F(ListFileTest, SectionsCommentsAndReplacedEntries) {
    write("lists/a.lst",
          "# instrumented scopes\n"
          "Billing/Ns::Cls::Meth=2\n"
          "\n"
          "   Run   # timed always\n"
          "[Backends]\n"
          "Db::Query=1\n"
          "bad=level\n"
          "[Frontends] trailing text\n"
          "Ui::Click\n"
          "[]\n"
          "Plain\n"
          "  [Other]\n"
          "Run=5\n");
    InstrumentationList list;
    ASSERT_TRUE(list.load("C:\\lists\\a.lst"));
    EXPECT_EQ(list.names(), "C:\\lists\\a.lst");
    std::ostringstream all;
    // The kind is written out separately because the printed form of an entry does not show it.
    for (const auto* entry : list.sorted()) all << *entry << " kind " << entry->kind << '\n';
    EXPECT_EQ(all.str(),
              "Db::Query (Backends|Db, Query, 1) kind 1\n"
              "Ns::Cls::Meth (Billing|Ns, Cls|Meth, 2) kind 0\n"
              "Plain (UnknownTeam, Plain) kind 0\n"
              "Run (Other|UnknownTeam, Run, 5) kind 0\n"
              "Ui::Click (Frontends|Ui, Click) kind 2\n");
}

// Loads add up: entries of each opened file join those already there, and names() lists the opened
// files in load order, joined by ";". A file that fails to open leaves no name behind.
TEST_F(ListFileTest, SeveralFilesAndFilesThatCannotBeOpened) {
    write("a.lst", "A\n");
    write("b.lst", "B\r\nA=3\r\n");
    InstrumentationList list;
    EXPECT_TRUE(list.load("C:\\a.lst"));
    EXPECT_FALSE(list.load("C:\\missing.lst"));
    EXPECT_TRUE(list.load("C:\\b.lst"));
    EXPECT_EQ(list.names(), "C:\\a.lst;C:\\b.lst");
    ASSERT_EQ(list.size(), 2u);
    ASSERT_NE(list.find("A"), nullptr);
    EXPECT_EQ(list.find("A")->level, 3) << "a later entry of the same scope replaces the earlier";
    // The copy is taken before the clear, then assigned back, so both copy construction and copy
    // assignment are shown to carry entries and names.
    const InstrumentationList copy = list;
    list.clear();
    EXPECT_TRUE(copy.contains("A") && copy.contains("B")) << "a copy has its own entries";
    EXPECT_EQ(copy.names(), "C:\\a.lst;C:\\b.lst");
    list = copy;
    EXPECT_TRUE(list.contains("B"));
    EXPECT_EQ(list.find("A")->level, 3);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.names(), "");
}

TEST_F(ListFileTest, AFileThatStopsBeforeItsEndClearsTheList) {
    write("a.lst", "A\n");
    std::filesystem::create_directories(root.path() / "drives" / "c" / "folder.lst");
    InstrumentationList list;
    ASSERT_TRUE(list.load("C:\\a.lst"));
    // Some hosts open a folder for reading and fail only at the first read, which is the case
    // wanted here; others refuse the open, and then there is nothing to test.
    if (!list.load("C:\\folder.lst")) GTEST_SKIP() << "the host refuses to open a folder as a file";
    EXPECT_EQ(list.size(), 0u) << "entries of earlier files go too";
    EXPECT_EQ(list.names(), "C:\\folder.lst");
}

TEST_F(ListFileTest, AFifoInPlaceOfTheFileIsRefusedNotRead) {
    write("a.lst", "A\n");
    const auto fifo = root.path() / "drives" / "c" / "fifo.lst";
    // Opening a FIFO for reading normally blocks until some process opens it for writing. None
    // does here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    InstrumentationList list;
    ASSERT_TRUE(list.load("C:\\a.lst"));
    EXPECT_FALSE(list.load("C:\\fifo.lst")) << "a FIFO is no list file; opening it must not wait for a writer";
    EXPECT_TRUE(list.contains("A")) << "a refused file leaves the entries of earlier files";
    EXPECT_EQ(list.names(), "C:\\a.lst");
}

TEST_F(ListFileTest, WouldInstrumentAsksTheProcessList) {
    EXPECT_FALSE(would_instrument("A")) << "no list";
    write("a.lst", "A\n");
    auto list = std::make_shared<InstrumentationList>();
    install_list(list);
    EXPECT_FALSE(would_instrument("A")) << "an empty list";
    // The list is filled after it was installed, and would_instrument sees the new entry:
    // installing shares the object and takes no snapshot.
    ASSERT_TRUE(list->load("C:\\a.lst"));
    EXPECT_TRUE(would_instrument("A"));
    EXPECT_FALSE(would_instrument("B"));
    // Takes the list out again, so that later tests in this process do not find it installed.
    install_list(nullptr);
    EXPECT_FALSE(would_instrument("A"));
}

// The list-file settings are read once per process; this is the one test that reads them.
TEST(ListFileSettingsTest, PiecesOfTheFilesVariableInsideTheBaseFolder) {
    // Empty pieces, from the double and the trailing ";", are dropped, and each remaining piece is
    // put behind the base folder, which brings its own closing backslash.
    testsupport::ScopedEnvironmentVariable files("Qo_TRACE_PEMSA_LST_FILES", "a.lst;;sub\\b.lst;");
    // Set as well to show that the plural variable wins in chosen_list_files, while pemsa_lst_file
    // still reports this value.
    testsupport::ScopedEnvironmentVariable file("Qo_TRACE_PEMSA_LST_FILE", "ignored.lst");
    testsupport::ScopedEnvironmentVariable base("Qo_TRACE_PEMSA_LST_BASEDIR", "C:\\lists\\");
    EXPECT_EQ(chosen_list_files(), (std::vector<std::string>{"C:\\lists\\a.lst", "C:\\lists\\sub\\b.lst"}));
    EXPECT_EQ(pemsa_lst_file(), "ignored.lst");
}
