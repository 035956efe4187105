// ChildProcessesTest.cpp — RunRedistProgram with real children: output, error blocks, exit codes,
// masking, the child's own environment; the temporary environment pair and the recursive copy.
#include <zavrel/windows/ChildProcesses.h>
#include <zavrel/windows/EnvironmentCopy.h>

#include <platform/Environment.h>
#include <platform/HostPath.h>

#include "TempSystemRoot.h"
#include "TestPrograms.h"
#include "TivoltTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using tivolttest::RecordingLogger;
namespace fs = std::filesystem;

// The length is given because the marker begins with a NUL character; without it the string would
// be built as empty. The end marker below needs the same.
const std::wstring kStart(L"\0*#*_*", 6);
const std::wstring kEnd(L"\0*_*#*", 6);

// Here kept is the output expected after the call, and malformed tells whether the parse warning
// must be logged.
struct BlockCase {
    const char* name;
    std::wstring output;
    std::wstring kept;
    std::vector<std::wstring> fields;  // first field, message, localized message of each block
    bool malformed;
};

TEST(ErrorBlocks, FieldsAreTakenOutOfTheOutput) {
    // A block with too few fields is cut from the output but adds nothing to the lists. An end
    // marker pairs with the nearest start before it, so an earlier start stays as plain text. A
    // backslash escapes the separator and itself: "a\|b\\" reads as "a|b\".
    const BlockCase cases[] = {
        {"one block", L"before" + kStart + L"E42|Disk full|Plein" + kEnd + L"after", L"beforeafter",
         {L"E42", L"Disk full", L"Plein"}, false},
        {"two fields", L"a" + kStart + L"E1|only" + kEnd + L"b", L"ab", {}, true},
        {"escaped separator, fourth field ignored", kStart + L"E\\|1|a\\|b\\\\|loc|more" + kEnd,
         L"", {L"E|1", L"a|b\\", L"loc"}, false},
        {"two starts, one end", L"x" + kStart + L"old" + kStart + L"E2|m|l" + kEnd, L"x" + kStart + L"old",
         {L"E2", L"m", L"l"}, false},
        {"start without end", L"x" + kStart + L"E|m|l", L"x" + kStart + L"E|m|l", {}, false},
        {"two blocks", kStart + L"A|m1|l1" + kEnd + L"-" + kStart + L"B|m2|l2" + kEnd, L"-",
         {L"A", L"m1", L"l1", L"B", L"m2", L"l2"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto logger = std::make_shared<RecordingLogger>();
        CString output(c.output);
        std::vector<CString> first, messages, localized;
        ExtractErrorBlocks(logger, output, first, messages, localized);
        EXPECT_EQ(output.str(), c.kept);
        std::vector<std::wstring> fields;
        // The three lists run in parallel, one entry per block, so the size of the first bounds
        // the index into the others.
        for (std::size_t i = 0; i < first.size(); ++i)
            for (const auto* list : {&first, &messages, &localized}) fields.push_back((*list)[i].str());
        EXPECT_EQ(fields, c.fields);
        // The searched text names the "two fields" block, so this must be false for the other
        // cases.
        EXPECT_EQ(logger->anyContains(L"Malformed error. Couldn't parse error message or localized message from : E1|only "),
                  c.malformed);
    }
}

class RunRedistProgramTest : public ::testing::Test {
protected:
    // The command line is taken by value because RunRedistProgram gets a pointer to writable
    // characters. The error lists are members and are not cleared here, so a test that runs twice
    // sees what the first run left.
    unsigned long run(std::wstring commandLine, CString* output, unsigned long* exitCode, const wchar_t* mask = nullptr,
                      bool pairs = false, CString name = {}, CString value = {}, bool noWait = false) {
        return RunRedistProgram(logger, commandLine.data(), 7, false, nullptr, exitCode, mask, pairs, output, name,
                                value, noWait, first, messages, localized);
    }
    testsupport::TempSystemRoot root;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::vector<CString> first, messages, localized;
};

TEST_F(RunRedistProgramTest, OutputBlocksAndExitCodeOfARealChild) {
    CString output;
    unsigned long code = 0;
    // The child turns the escapes into bytes, so C3 A9 reaches the parent as UTF-8. The error
    // block goes to the other stream and must be missing from the output, which leaves "début" and
    // "fin" joined.
    EXPECT_EQ(run(L"zavrel_test_child.exe --out=d\\xC3\\xA9but --err=\\0*#*_*E42|Disk\\x20full|Plein\\0*_*#* --out=fin --exit=3",
                  &output, &code),
              3u);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(output.str(), L"débutfin");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(first[0].str(), L"E42");
    EXPECT_EQ(messages[0].str(), L"Disk full");
    EXPECT_EQ(localized[0].str(), L"Plein");
    ASSERT_FALSE(logger->lines.empty());
    // A child that ends with a nonzero code is logged as a warning; a program that cannot be
    // started, as in the next test, is logged as an error.
    EXPECT_EQ(logger->lines.back().first, Severity::Warning);
    EXPECT_EQ(logger->lines.back().second, L"RunRedistProgram: return value 3");
}

TEST_F(RunRedistProgramTest, MissingProgramReturnsTheStartFailureAndLeavesTheExitCode) {
    // An unlikely preset shows that the variable is not written when no child ran. The 2 comes
    // back through the return value alone.
    unsigned long code = 12345;
    EXPECT_EQ(run(L"C:\\Nowhere\\tool.exe /q", nullptr, &code), 2u);
    EXPECT_EQ(code, 12345u);
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0], std::make_pair(Severity::Error, std::wstring(L"RunRedistProgram: failed: 2")));
}

TEST_F(RunRedistProgramTest, CharactersSplitByReadsArriveWholeInOutputAndLog) {
    CString output;
    unsigned long code = 1;
    // 3 * 50000 bytes of three-byte characters: reads of 64 KiB split some of them.
    EXPECT_EQ(run(L"zavrel_test_child.exe --times=50000 --out=\\xE2\\x82\\xAC", &output, &code), 0u);
    EXPECT_EQ(output.str(), std::wstring(50000, L'\u20AC'));
    std::wstring logged;
    // The log may receive the output in several pieces, so they are joined before comparing; the
    // closing line with the return value is not part of the output.
    for (const auto& line : logger->lines)
        if (line.second.find(L"return value") == std::wstring::npos) logged += line.second;
    EXPECT_EQ(logged, std::wstring(50000, L'\u20AC'));
}

TEST_F(RunRedistProgramTest, MaskHidesTheTextInEveryLineTheChildsOutputIncluded) {
    struct MaskCase {
        const wchar_t* mask;
        bool pairs;
        const wchar_t* shown;
    };
    // Without pairs the mask is one text, shown as "*". With pairs it lists text and replacement
    // in turn, so "s3cret|XX|pw|PW|" turns "pw=s3cret" into "PW=XX".
    for (const MaskCase& c : {MaskCase{L"s3cret", false, L"pw=*"}, MaskCase{L"s3cret|XX|pw|PW|", true, L"PW=XX"}}) {
        SCOPED_TRACE(c.shown);
        logger->lines.clear();
        CString output;
        // The second output is an error block carrying the secret, since fields taken from a block
        // could reach the log by another way than plain output. The exit code pointer is null
        // here, and the code still comes back as the result.
        EXPECT_EQ(run(L"zavrel_test_child.exe --out=pw=s3cret --out=\\0*#*_*E|s3cret|l --exit=2", &output, nullptr, c.mask,
                      c.pairs),
                  2u);
        EXPECT_FALSE(logger->anyContains(L"s3cret"));
        EXPECT_TRUE(logger->anyContains(c.shown));
    }
}

// A masked text the child writes in two parts, with a pause between them, arrives in two reads:
// the log still gets it whole, and hidden.
TEST_F(RunRedistProgramTest, MaskedTextSplitBetweenReadsIsHiddenWhole) {
    CString output;
    // The pause of 300 ms falls between "s3c" and "ret", so neither read alone contains the masked
    // text.
    EXPECT_EQ(run(L"zavrel_test_child.exe --out=pw=s3c --sleep=300 --out=ret\\n --out=tail", &output, nullptr, L"s3cret"), 0u);
    // The mask applies to the log; the caller's output keeps the real text.
    EXPECT_EQ(output.str(), L"pw=s3cret\ntail");
    for (const auto& line : logger->lines) {
        // Searching for the whole secret would miss a leak in halves, so each half is looked for
        // on its own.
        EXPECT_EQ(line.second.find(L"s3c"), std::wstring::npos) << line.second;
        EXPECT_EQ(line.second.find(L"ret\n"), std::wstring::npos) << line.second;
    }
    EXPECT_TRUE(logger->anyContains(L"pw=*\n"));
    EXPECT_TRUE(logger->anyContains(L"tail"));
}

TEST_F(RunRedistProgramTest, VariableGoesToTheChildOnly) {
    const fs::path envFile = root.path() / "env.txt";
    unsigned long code = 1;
    EXPECT_EQ(run(L"zavrel_test_child.exe --env-to=" + envFile.wstring(), nullptr, &code, nullptr, false,
                  L"CP44_CHILD_VAR", L"für das Kind"),
              0u);
    // The variable must reach the child as UTF-8, hence the bytes C3 BC for "ü".
    EXPECT_NE(testsupport::readFile(envFile).find("CP44_CHILD_VAR=f\xC3\xBCr das Kind\n"), std::string::npos);
    EXPECT_EQ(std::getenv("CP44_CHILD_VAR"), nullptr);
}

TEST_F(RunRedistProgramTest, NoShellEverReadsTheCommandLine) {
    const fs::path report = root.path() / "report.txt";
    const fs::path marker = root.path() / "made-by-shell";
    // The child finds the report path in this variable, which it inherits, so it has to be set
    // before the run.
    ASSERT_EQ(::setenv("ZAVREL_TEST_CHILD_OUT", report.c_str(), 1), 0);
    unsigned long code = 1;
    // Only blanks and double quotes have a meaning here: "a;touch" stays one argument, the quotes
    // around x|y disappear, and ">out" is passed on as text. A shell would have run touch and made
    // the marker file.
    EXPECT_EQ(run(L"zavrel_test_child.exe a;touch " + marker.wstring() + L" $(id) `id` \"x|y\" >out", nullptr, &code), 0u);
    ::unsetenv("ZAVREL_TEST_CHILD_OUT");
    EXPECT_EQ(testprograms::reportedArguments(report),
              (std::vector<std::string>{"a;touch", marker.string(), "$(id)", "`id`", "x|y", ">out"}));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(RunRedistProgramTest, NoWaitReturnsAtOnceAndLeavesTheExitCode) {
    unsigned long code = 77;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(run(L"zavrel_test_child.exe --sleep=3000", nullptr, &code, nullptr, false, {}, {}, true), 0u);
    // The child sleeps for 3 seconds, so returning within 2 shows that the call did not wait for
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(code, 77u);
}

TEST(TemporaryEnvironment, SetAndRestoreKeepWhatExisted) {
    struct EnvCase {
        const char* name;
        std::wstring variable;
        std::optional<std::wstring> before;
        bool presetFlag;
    };
    // Each presetFlag is the opposite of the expected answer, so a call that left the flag alone
    // would fail in every case.
    const EnvCase cases[] = {
        {"missing", L"CP44_TMP_MISSING", std::nullopt, true},
        {"300 characters", L"CP44_TMP_LONG", std::wstring(300, L'v'), false},
        {"empty value", L"CP44_TMP_EMPTY", std::wstring(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            ASSERT_EQ(platform::setEnvironmentVariable(c.variable, *c.before), 0);
        }
        auto logger = std::make_shared<RecordingLogger>();
        bool existed = c.presetFlag;  // whatever the caller left in it, the call writes it
        const CString former = temporarySetEnvironmentVariable(logger, c.variable, L"new", existed);
        EXPECT_EQ(existed, c.before.has_value());
        // The former value is empty both for a missing variable and for one set to empty text.
        // Only the flag separates them, which is why restoring needs both.
        EXPECT_EQ(former.str(), c.before.value_or(L""));
        EXPECT_EQ(platform::getEnvironmentVariable(c.variable), L"new");
        EXPECT_EQ(logger->anyContains(L"Environment variable " + c.variable + L" does not exist.\n"), !c.before);
        EXPECT_TRUE(restoreEnvironmentVariable(logger, c.variable, former, existed));
        // Comparing optionals makes the difference count: the missing variable must be gone again,
        // not left as an empty one.
        EXPECT_EQ(platform::getEnvironmentVariable(c.variable), c.before);
        (void)platform::unsetEnvironmentVariable(c.variable);
    }
    auto logger = std::make_shared<RecordingLogger>();
    bool existed = true;
    // An empty name cannot be set: the call reports the failure in the log, returns an empty text
    // and clears the flag.
    EXPECT_TRUE(temporarySetEnvironmentVariable(logger, L"", L"v", existed).IsEmpty());
    EXPECT_FALSE(existed);
    EXPECT_TRUE(logger->anyContains(L"SetEnvironmentVariable failed (87)\n"));
}

TEST(FileRecursiveCopy, CopiesTreesAndReportsTheOutcome) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(platform::toHostPath(L"C:\\Src\\a.txt"), "a");
    testsupport::writeFile(platform::toHostPath(L"C:\\Src\\sub\\b.txt"), "b");
    testsupport::writeFile(platform::toHostPath(L"C:\\Src\\c.log"), "c");
    struct CopyCase {
        const wchar_t* source;
        const wchar_t* destination;
        std::vector<const wchar_t*> expected;
        bool copied;
    };
    // The order matters. The first case creates C:\New, so the second finds that folder and copies
    // Src into it as C:\New\Src, while the first gives the tree the new name Dest.
    const CopyCase cases[] = {
        {L"C:\\Src", L"C:\\New\\Dest", {L"C:\\New\\Dest\\sub\\b.txt", L"C:\\New\\Dest\\a.txt"}, true},
        {L"C:\\Src", L"C:\\New", {L"C:\\New\\Src\\sub\\b.txt"}, true},  // into an existing folder
        {L"C:\\Src\\*.txt", L"C:\\Texts", {L"C:\\Texts\\a.txt"}, true},
        {L"C:\\Missing", L"C:\\Other", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.source) + L" -> " + c.destination));
        auto logger = std::make_shared<RecordingLogger>();
        EXPECT_EQ(FileRecursiveCopy(logger, c.source, c.destination), c.copied);
        for (const auto* file : c.expected) EXPECT_TRUE(fs::exists(platform::toHostPath(file)));
        // One line is expected for each copy, whatever the number of files.
        ASSERT_EQ(logger->texts().size(), 1u);
        EXPECT_EQ(logger->texts()[0], std::wstring(L"FileRecursiveCopy - SHFileOperation return code: ") + (c.copied ? L"0" : L"2"));
    }
    EXPECT_FALSE(fs::exists(platform::toHostPath(L"C:\\Texts\\c.log")));
}

}  // namespace
