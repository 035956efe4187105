// VersionActionsTest.cpp — the dotted-version comparison, CompareVersion's ranges and suffixes,
// and CheckCmsDatabaseSubsystem over real configuration files (line rules, file selection, large
// and odd files), run through the native action executor.
#include <product/plenko/Plenko.h>

#include "PlenkoTestSupport.h"
#include "TextLineReader.h"
#include "Versions.h"

#include <zavrel/executors/Kelvash.h>

#include <platform/Utf8.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using actiontest::RecordingProductContext;
using Properties = std::map<std::wstring, std::wstring>;

namespace {

// The actions here are not called directly: SetUp links the action library into the temporary
// drive, and run() has the native executor load and execute them by name. A test therefore builds
// a context, runs the action on it and then reads the properties and log lines from that same
// context.
class PlenkoVersionChecks : public ::testing::Test {
protected:
    void SetUp() override { plenkotest::LinkActionLibrary(drive()); }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    // Takes the arguments by value, so a caller's map stays unchanged. emplace does not overwrite,
    // so a test that supplies one of these two names keeps its own value.
    static std::shared_ptr<RecordingProductContext> context(Properties arguments) {
        arguments.emplace(L"$product.shortname", L"cms");
        arguments.emplace(L"$zavrel$folder", L"C:\\Zavrel\\");
        return std::make_shared<RecordingProductContext>(std::move(arguments));
    }
    static std::int32_t run(const wchar_t* action, const std::shared_ptr<RecordingProductContext>& c) {
        return GetKelvash(L"")->ExecuteAction(c, plenkotest::PlenkoAction(action));
    }
    /// The subsystem check of the configuration folder C:\cms\conf for "xyz" behind "driver",
    /// in files whose names hold ".ini".
    static std::shared_ptr<RecordingProductContext> subsystemContext(const wchar_t* subsystem = L"XYZ") {
        // The extension, prefix and default word are deliberately in another case than the files
        // use. The action lowers them, as its log lines with 'xyz' and *.ini show, so the tests
        // also cover that step.
        return context({{L"EnterpriseDir", L"C:\\cms\\conf"}, {L"DatabaseSubSystem", subsystem}, {L"FileExt", L".INI"},
                        {L"DriverPrefix", L"Driver"}, {L"SetProperty", L"HAS_XYZ"}});
    }
    fs::path conf() const { return drive() / "cms" / "conf"; }

    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST(PlenkoVersions, DottedVersionsCompareFieldByFieldAsNumbers) {
    // The answer is 1, 0 or -1 as a is above, equal to or below b. Missing, empty and non-numeric
    // fields count as 0, so "1.2" equals "1.2.0", "4..1" equals "4.0.1" and "2.a" equals "2.0".
    // Blanks and signs are accepted: " 3.-1" is below "3" because -1 < 0. A field too large for an
    // integer must still compare as large, not wrap round or become 0.
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        int answer;
    } cases[] = {
        {L"1.2", L"1.2.0", 0},   {L"1.2", L"1.02", 0},    {L"1.10", L"1.9", 1},  {L"1.9", L"1.10", -1},
        {L"", L"0.0", 0},        {L"", L"0.1", -1},       {L"14.0.3", L"14.0.3", 0}, {L"14.0.10", L"14.0.9", 1},
        {L"2.a", L"2.0", 0},     {L" 3.-1", L"3", -1},    {L"4..1", L"4.0.1", 0},
        {L"99999999999999999999", L"1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.a) + L" vs " + c.b));
        EXPECT_EQ(plenko::CompareDottedVersions(c.a, c.b), c.answer);
    }
    int n = 0;
    // Unlike the lenient comparison, this parser takes the whole text or refuses it. The lowest
    // 32-bit value passes, while 2147483648, one above the highest, fails.
    EXPECT_TRUE(plenko::TryParseInt(L"-2147483648", n));
    EXPECT_EQ(n, -2147483648LL);
    for (const wchar_t* bad : {L"", L"+", L"1,000", L" 1", L"2147483648", L"1e3"}) EXPECT_FALSE(plenko::TryParseInt(bad, n));
    // The level needs exactly three non-empty fields made of digits, so a missing, extra or empty
    // field, a trailing dot, a blank or a sign is refused.
    EXPECT_TRUE(plenko::IsDottedLevel(L"4.1.5", 3));
    for (const wchar_t* bad : {L"4.1", L"4.1.5.0", L"4..5", L"4.1.5.", L" 4.1.5", L"+4.1.5", L""})
        EXPECT_FALSE(plenko::IsDottedLevel(bad, 3)) << platform::toUtf8(bad);
}

TEST_F(PlenkoVersionChecks, VersionInARangeWithAnAllowedSuffix) {
    // Both bounds are inclusive and either may be absent, but not both. The suffix is cut at "-"
    // and compared in lower case, so "14.0-BETA" with "beta;rc" is checked as 14.0. A suffix
    // outside the list writes 0 before the range is looked at: that case has no bounds, which
    // alone would return 1. Without an allowed list nothing is cut, so "14.0-beta" fails as a
    // malformed version.
    const struct {
        const char* name;
        Properties arguments;
        std::int32_t result;
        // Compared with all properties of the context, so an empty map states that a failed run
        // writes no answer at all.
        Properties written;
        std::wstring line;
    } cases[] = {
        {"max is inclusive", {{L"VersionNeedToCompare", L"14.0.3"}, {L"minVersion", L"14.0"}, {L"maxVersion", L"14.0.3"}, {L"Property", L"OK"}},
         0, {{L"OK", L"1"}}, L"CompareVersion: versionToCompare: 14.0.3 is in range: {14.0 - 14.0.3}"},
        {"above max as numbers", {{L"VersionNeedToCompare", L"14.0.10"}, {L"maxVersion", L"14.0.9"}, {L"Property", L"OK"}},
         0, {{L"OK", L"0"}}, L"CompareVersion: versionToCompare: 14.0.10 is above max range: { - 14.0.9}"},
        {"below min", {{L"VersionNeedToCompare", L"13.9"}, {L"minVersion", L"14"}, {L"Property", L"OK"}},
         0, {{L"OK", L"0"}}, L"CompareVersion: versionToCompare: 13.9 is below min range: {14 - }"},
        {"only a min", {{L"VersionNeedToCompare", L"99.1"}, {L"minVersion", L"14"}, {L"Property", L"OK"}},
         0, {{L"OK", L"1"}}, L"CompareVersion: versionToCompare: 99.1 is in range: {14 - }"},
        {"allowed suffix", {{L"VersionNeedToCompare", L"14.0-BETA"}, {L"minVersion", L"14.0"}, {L"maxVersion", L"14.0"}, {L"AllowedSuffix", L"beta;rc"}},
         0, {{L"CompareVersionResult", L"1"}}, L"CompareVersion: versionToCompare: 14.0 is in range: {14.0 - 14.0}"},
        {"suffix not allowed, no range check", {{L"VersionNeedToCompare", L"14.0-BETA"}, {L"AllowedSuffix", L"GA"}, {L"Property", L"OK"}},
         0, {{L"OK", L"0"}}, L"CompareVersion: The version suffix: betais missing from the allowedSuffix list: ga"},
        {"suffix without an allowed list", {{L"VersionNeedToCompare", L"14.0-beta"}, {L"minVersion", L"1"}, {L"Property", L"OK"}},
         1, {}, L"CompareVersion: [versionToCompareNoSuffix]:14.0-betais not in the correct format: XX.XX"},
        {"bad max", {{L"VersionNeedToCompare", L"1"}, {L"maxVersion", L"1.x"}, {L"Property", L"OK"}},
         1, {}, L"CompareVersion: [maxVersion]:1.xis not in the correct format: XX.XX"},
        {"bad min", {{L"VersionNeedToCompare", L"1"}, {L"minVersion", L"1,000"}, {L"Property", L"OK"}},
         1, {}, L"CompareVersion: [minVersion]:1,000is not in the correct format: XX.XX"},
        {"no range", {{L"VersionNeedToCompare", L"1"}, {L"Property", L"OK"}}, 1, {}, L"CompareVersion: ranges are not set"},
        {"empty version is 0", {{L"minVersion", L"0.0"}, {L"maxVersion", L"0"}, {L"Property", L"OK"}},
         0, {{L"OK", L"1"}}, L"CompareVersion: versionToCompare:  is in range: {0.0 - 0}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ctx = context(c.arguments);
        EXPECT_EQ(run(L"CompareVersion", ctx), c.result);
        EXPECT_EQ(ctx->properties, c.written);
        EXPECT_TRUE(ctx->logged(Severity::Info, c.line)) << ctx->all();
    }
    const auto ctx = context({{L"VersionNeedToCompare", L"14.0.3"}, {L"minVersion", L"14.0"}});
    EXPECT_EQ(run(L"CompareVersion", ctx), 0);
    EXPECT_TRUE(ctx->logged(Severity::Warning,
                            L"CompareVersion: [Property] is empty. Result will be write out to [CompareVersionResult]."));
    // The fields are logged one message each, so the last field of 14.0.3 appears alone, and "[i]"
    // is literal text.
    EXPECT_TRUE(ctx->logged(Severity::Info, L"CompareVersion: inputVersionNumbers[i]: 3"));
}

TEST_F(PlenkoVersionChecks, SubsystemLineStartsWithThePrefixAndHoldsTheWordBetweenBlanks) {
    // A line counts when it starts with the prefix and has the word with a blank on both sides.
    // "driver = xyz" fails because nothing follows the word, and "driverlist=xyz " passes the
    // prefix but has "=" before the word. With "\r\r\n" one carriage return goes with the line end
    // and the other remains after the word, where it is not a blank. The Kelvin sign becomes a "k"
    // directly before "xyz", so the blank is missing.
    const struct {
        const char* name;
        std::string content;
        const wchar_t* found;
    } cases[] = {
        {"blanks around, any case", "[odbc]\nDriver = XYZ client\n", L"1"},
        {"CRLF line ends, last line without one", "a=b\r\nDRIVER = Xyz \r\nrest", L"1"},
        {"word at the end of the line", "driver = xyz\n", L"0"},
        {"no blank before", "driverlist=xyz \n", L"0"},
        {"prefix later in the line", "# driver = xyz client\n", L"0"},
        {"carriage return is no blank", "driver = xyz\r\r\n", L"0"},
        {"non-ASCII line", "Dr\xc3\x8fver = xyz \n", L"0"},
        {"Kelvin sign lowers to k", "driver = \xe2\x84\xaa" "xyz \n", L"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folder so that only this case's file can give the answer.
        fs::remove_all(conf());
        testsupport::writeFile(conf() / "odbc.ini", c.content);
        const auto ctx = subsystemContext();
        ASSERT_EQ(run(L"CheckCmsDatabaseSubsystem", ctx), 0) << ctx->all();
        EXPECT_EQ(ctx->properties, (Properties{{L"HAS_XYZ", c.found}}));
    }
    // A word with a non-ASCII letter, matched in any case through the wide form.
    fs::remove_all(conf());
    // The file holds a capital letter as two UTF-8 bytes and the argument its small form, so
    // lowering only ASCII bytes would miss the match.
    testsupport::writeFile(conf() / "odbc.ini", "DRIVER = \xc3\x84XYZ client\n");
    auto ctx = subsystemContext(L"\u00e4xyz");
    ASSERT_EQ(run(L"CheckCmsDatabaseSubsystem", ctx), 0);
    EXPECT_EQ(ctx->properties, (Properties{{L"HAS_XYZ", L"1"}}));
    // The Kelvin sign lowers to "k".
    testsupport::writeFile(conf() / "odbc.ini", "driver = \xe2\x84\xaaxyz client\n");
    // The sign takes three bytes in UTF-8 but lowers to the one-byte "k", so a comparison of
    // equal-length raw bytes could not find this word.
    ctx = subsystemContext(L"kxyz");
    ASSERT_EQ(run(L"CheckCmsDatabaseSubsystem", ctx), 0);
    EXPECT_EQ(ctx->properties, (Properties{{L"HAS_XYZ", L"1"}}));
}

TEST_F(PlenkoVersionChecks, SubsystemFilesAreChosenByNameAndReadLineByLine) {
    // Three of the four files hold a matching line, but each is ruled out by name or place. The
    // only one read is odbc.ini.bak, since the extension may stand anywhere in the name, and it
    // has no match, so the answer is 0.
    testsupport::writeFile(conf() / "ODBC.INI", "driver = xyz on\n");          // the name's case counts
    testsupport::writeFile(conf() / "odbc.ini.bak", "nothing here\n");
    testsupport::writeFile(conf() / "sub" / "a.ini", "driver = xyz on\n");     // no sub-folders
    testsupport::writeFile(conf() / "other.cfg", "driver = xyz on\n");
    auto ctx = subsystemContext();
    ASSERT_EQ(run(L"CheckCmsDatabaseSubsystem", ctx), 0);
    EXPECT_EQ(ctx->properties, (Properties{{L"HAS_XYZ", L"0"}}));
    EXPECT_TRUE(ctx->logged(Severity::Info, L"  Reading C:\\cms\\conf\\odbc.ini.bak"));
    // Counting the reading lines proves that the other files were never opened, which the answer 0
    // alone would not show.
    int reads = 0;
    for (const auto& line : ctx->texts(Severity::Info)) reads += line.starts_with(L"  Reading ") ? 1 : 0;
    EXPECT_EQ(reads, 1) << ctx->all();
    EXPECT_TRUE(ctx->logged(Severity::Info, L"  Cannot find 'xyz' in all *.ini"));

    // A match deep in a file larger than the reader's chunk, on a line that spans two chunks.
    std::string big(200000, 'x');
    for (std::size_t at = 99; at < big.size(); at += 100) big[at] = '\n';
    // The leading line feed cuts the surrounding run of x so that the prefix starts its line. That
    // line begins at offset 65531, so offset 65536 falls inside the word "driver", after "drive".
    big.insert(65530, "\ndriver = xyz client\n");
    testsupport::writeFile(conf() / "big.ini", big);
    ctx = subsystemContext();
    ASSERT_EQ(run(L"CheckCmsDatabaseSubsystem", ctx), 0);
    EXPECT_EQ(ctx->properties, (Properties{{L"HAS_XYZ", L"1"}}));
    EXPECT_TRUE(ctx->logged(Severity::Info, L"  The checked databaseSubsystem 'xyz' is found in C:\\cms\\conf\\big.ini"));

    // A sub-folder whose name holds the extension is no file: the action crashes with its text.
    fs::remove(conf() / "big.ini");
    fs::create_directories(conf() / "dir.ini");
    ctx = subsystemContext();
    EXPECT_EQ(run(L"CheckCmsDatabaseSubsystem", ctx), 1);
    EXPECT_TRUE(ctx->properties.empty());
    bool crashed = false;
    // Only the start of the message is compared, which leaves whatever follows the path open.
    for (const auto& line : ctx->texts(Severity::Error))
        crashed |= line.starts_with(L"CheckCmsDatabaseSubsystem crashed: Cannot open file C:\\cms\\conf\\dir.ini");
    EXPECT_TRUE(crashed) << ctx->all();
}

TEST_F(PlenkoVersionChecks, SubsystemArgumentsAreCheckedInOrder) {
    fs::create_directories(conf());
    testsupport::writeFile(drive() / "file.txt", "");
    // A complete, valid set of arguments. Each case copies it and spoils one value, so the logged
    // error can only come from that argument.
    const Properties full{{L"EnterpriseDir", L"C:\\cms\\conf"}, {L"DatabaseSubSystem", L"xyz"}, {L"FileExt", L".ini"},
                          {L"DriverPrefix", L"driver"}, {L"SetProperty", L"HAS_XYZ"}};
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        const wchar_t* line;
    } cases[] = {
        {L"EnterpriseDir", L"", L"  enterpriseDir is empty."},
        {L"EnterpriseDir", L"C:\\missing", L"  enterpriseDir is not a directory or does not exist."},
        {L"EnterpriseDir", L"C:\\file.txt", L"  enterpriseDir is not a directory or does not exist."},
        {L"DatabaseSubSystem", L"", L"  databaseSubSystem is empty."},
        {L"FileExt", L"", L"  fileExt is empty."},
        {L"DriverPrefix", L"", L"  driverPrefix is empty."},
        {L"SetProperty", L"", L"  setProperty is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.line));
        Properties arguments = full;
        arguments[c.name] = c.value;
        const auto ctx = context(arguments);
        EXPECT_EQ(run(L"CheckCmsDatabaseSubsystem", ctx), 1);
        EXPECT_TRUE(ctx->properties.empty());
        // Comparing the whole list demands exactly one error line, so the action must stop at the
        // first argument it refuses.
        EXPECT_EQ(ctx->texts(Severity::Error), std::vector<std::wstring>{c.line});
    }
}

TEST_F(PlenkoVersionChecks, LineReaderCutsLinesAcrossChunksAndRefusesWhatIsNoFile) {
    std::string content;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        // Line lengths run through 0 to 96 letters plus the number, and every third line ends in
        // CR LF, so line ends fall at many different offsets in the reader's chunks. For i = 28
        // the line is 28 times "c" followed by "28", ended by a lone line feed.
        expected.push_back(std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)) + std::to_string(i));
        content += expected.back() + (i % 3 == 0 ? "\r\n" : "\n");
    }
    expected.push_back("");  // an empty line
    content += "\n";
    expected.push_back(std::string(70000, 'z'));  // longer than a chunk, no line feed
    content += expected.back();
    testsupport::writeFile(drive() / "lines.txt", content);
    plenko::TextLineReader reader(L"C:\\lines.txt");
    std::vector<std::string> lines;
    // Each view is copied into a string before next() is called again, so the check does not
    // depend on the view staying valid.
    for (std::string_view line; reader.next(line);) lines.emplace_back(line);
    EXPECT_EQ(lines, expected);

    fs::create_directories(drive() / "folder");
    // Opening a FIFO for reading normally blocks until a writer appears, so the reader has to
    // recognise it beforehand or this test would hang.
    ASSERT_EQ(mkfifo((drive() / "fifo").c_str(), 0600), 0);
    for (const wchar_t* path : {L"C:\\folder", L"C:\\fifo", L"C:\\missing.txt"}) {
        SCOPED_TRACE(platform::toUtf8(path));
        // The refusal must come from the constructor, before any line is asked for.
        EXPECT_THROW(plenko::TextLineReader{path}, std::runtime_error);
    }
}
