// TextFileTest.cpp — CTextFile, ReplaceFileVariables, FindStringInFile and
// DeleteAllFilesAndDirectories on real files of a temporary system root.
#include <zavrel/windows/StringHelpers.h>
#include <zavrel/windows/TextFile.h>

#include "TempSystemRoot.h"
#include "TivoltTestSupport.h"

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <sys/stat.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so every test starts with its own root and an
// empty log. The logger must stay declared before the context, which is made from it.
class TextFileTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    std::shared_ptr<tivolttest::RecordingLogger> logger = std::make_shared<tivolttest::RecordingLogger>();
    std::shared_ptr<IActionContext> context = tivolttest::makeContext(logger);

    fs::path host(const std::string& relative) { return root.path() / "drives/c" / relative; }
    // Writes the file afresh before each run, so no case builds on the result of an earlier one.
    // The host name spells the u-umlaut as UTF-8 bytes and the Windows path as one wide character;
    // both name the same file.
    bool replace(const std::string& bytes, const CString& pairs, const CString& attributes, bool unescape = false,
                 bool showHidden = false) {
        writeFile(host("edit/f\xC3\xBCr.txt"), bytes);
        return ReplaceFileVariables(context, L"C:\\edit\\f\u00fcr.txt", pairs, attributes, unescape, showHidden);
    }
    std::string edited() { return readFile(host("edit/f\xC3\xBCr.txt")); }
    bool tempLeft() { return fs::exists(host("edit/f\xC3\xBCr.txt.tmp")); }
};

TEST_F(TextFileTest, TextFileWritesUtf8WithCrLf) {
    // The folder behind drive C is ensured only on the next line, so nothing here relies on this
    // constructor opening the file. What matters is its encoding 1, since the Open calls below
    // pass none.
    CTextFile file(L"C:\\out\u00e9.txt", kModeCreate | kModeWrite, 1);
    fs::create_directories(host(""));
    ASSERT_TRUE(file.Open(L"C:\\out\u00e9.txt", kModeCreate | kModeWrite));
    EXPECT_TRUE(file.WriteLine(L"caf\u00e9"));
    EXPECT_TRUE(file.Write(L"\U0001F600"));
    EXPECT_TRUE(file.Close());
    // The second Close has nothing left to close and says so.
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(readFile(host("out\xC3\xA9.txt")), "caf\xC3\xA9\r\n\xF0\x9F\x98\x80");

    ASSERT_TRUE(file.Open(L"C:\\out\u00e9.txt", kModeCreate | kModeNoTruncate | kModeWrite));
    // Without truncation the old 11 bytes stay and writing would start at the front, so the seek
    // is what turns this into an append.
    EXPECT_TRUE(file.SeekToEnd());
    EXPECT_TRUE(file.WriteLine(L"!"));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(readFile(host("out\xC3\xA9.txt")), "caf\xC3\xA9\r\n\xF0\x9F\x98\x80!\r\n");

    CTextFile other(0u);
    EXPECT_FALSE(other.Write(L"x"));  // nothing open
    EXPECT_FALSE(other.Open(nullptr, kModeRead));
    ASSERT_TRUE(other.Open(L"C:\\zero.txt", kModeCreate | kModeWrite));
    EXPECT_FALSE(other.Write(L"x"));  // encoding 0 writes nothing
    EXPECT_TRUE(other.Close());
    // Opening created the file, but the refused write left it empty.
    EXPECT_EQ(readFile(host("zero.txt")), "");
    EXPECT_FALSE(other.Open(L"C:\\no\\such\\folder\\x.txt", kModeCreate | kModeWrite));
}

TEST_F(TextFileTest, WriteErrorsAreThrown) {
    // A device that refuses every write, reached through a link on drive C.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_directories(host(""));
    fs::create_symlink("/dev/full", host("full"));
    CTextFile file;
    ASSERT_TRUE(file.Open(L"C:\\full", kModeWrite));
    // The write reports success because the text is only buffered. The device's refusal surfaces
    // when Close flushes, so code that ignores Close can miss a lost write.
    EXPECT_TRUE(file.WriteLine(L"buffered"));
    EXPECT_THROW((void)file.Close(), CFileException);
}

TEST_F(TextFileTest, RewriteDecodesUtf8OnceAndEndsLinesWithCrLf) {
    // Bytes that are not valid UTF-8 are taken one at a time as Latin-1: E4 B8 without its third
    // byte becomes two characters, written as C3 A4 and C2 B8. Valid sequences must not be encoded
    // twice. A last line without a break gains one, but an empty file stays empty.
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"line feeds and no final break", "one\ntwo\r\nthree", "one\r\ntwo\r\nthree\r\n"},
        {"UTF-8 stays as it is", "caf\xC3\xA9 \xE4\xB8\xAD\n", "caf\xC3\xA9 \xE4\xB8\xAD\r\n"},
        {"a lone Latin-1 byte becomes its character", "caf\xE9\n", "caf\xC3\xA9\r\n"},
        {"truncated sequence kept byte by byte", "x\xE4\xB8\n", "x\xC3\xA4\xC2\xB8\r\n"},
        {"empty file", "", ""},
        {"a NUL byte is kept", std::string("a\0b\n", 4), std::string("a\0b\r\n", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Even with no pairs the file is rewritten, which is what normalizes its encoding and line
        // ends.
        EXPECT_TRUE(replace(c.in, L"", L""));
        EXPECT_EQ(edited(), c.out);
        EXPECT_FALSE(tempLeft());
    }
    EXPECT_TRUE(logger->anyContains(L"Output File will be UTF-8 Encoded"));
}

TEST_F(TextFileTest, PairsReplaceLineByLineAndLogCounts) {
    ASSERT_TRUE(replace("[A] and [A]\n[B]=[A]\n", L"[A]=\"x\",[B]=\"[A]\"", L"0,0"));
    // On the second line the first pair turns "[B]=[A]" into "[B]=x", then the second puts "[A]"
    // in place of "[B]". The first pair does not run again, so that "[A]" remains.
    EXPECT_EQ(edited(), "x and x\r\n[A]=x\r\n");  // a later pair sees the earlier result
    const auto texts = logger->texts();
    const std::wstring file = L"C:\\edit\\f\u00fcr.txt";
    // Counts are logged per line of the file: "[A]" occurs three times in all, but the first line
    // accounts for 2.
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"ReplaceFileVariables: Replaced 2 instances of '[A]' with 'x' in '" + file + L"'"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"ReplaceFileVariables: Replaced 1 instances of '[B]' with '[A]' in '" + file + L"'"), texts.end());

    // Escaped names and values: an escaped equals sign belongs to the name.
    ASSERT_TRUE(replace("a=b here\n", EscapeNonAlpha(L"a=b") + L"=\"" + EscapeNonAlpha(L"c\",d") + L"\"", L"0", true));
    // The value contains a quote followed by a comma, which would end the pair if it were not
    // escaped.
    EXPECT_EQ(edited(), "c\",d here\r\n");
}

TEST_F(TextFileTest, LastPairWithoutClosingQuoteKeepsItsValue) {
    // The value runs to the end of the list when its closing quote is missing. The run succeeds,
    // and only the log tells of the bad format.
    ASSERT_TRUE(replace("@N@\n", L"@N@=\"value", L"0"));
    EXPECT_EQ(edited(), "value\r\n");
    EXPECT_TRUE(logger->anyContains(L"ReplaceFileVariables: expected ending '\",' rest of string is: '@N@=\"value'"));
}

TEST_F(TextFileTest, HiddenValuesNeverReachTheLog) {
    for (const bool showHidden : {false, true}) {
        SCOPED_TRACE(showHidden);
        // Cleared so that the second pass cannot be satisfied, or failed, by lines of the first.
        logger->lines.clear();
        // Attributes belong to pairs by position: 0 to @U@, 16 to @P@ and 48 to @K@. The last pair
        // lacks its closing quote on purpose, to send its value through the malformed-list
        // message. Setting showHidden must not unmask anything.
        ASSERT_TRUE(replace("user=@U@ pass=@P@\n", L"@U@=\"admin\",@P@=\"s3cret\",@K@=\"k3y", L"0,16,48", false, showHidden));
        EXPECT_EQ(edited(), "user=admin pass=s3cret\r\n");
        EXPECT_FALSE(logger->anyContains(L"s3cret"));
        EXPECT_FALSE(logger->anyContains(L"k3y"));  // nor in the malformed-list line
        EXPECT_TRUE(logger->anyContains(L"Replaced 1 instances of '@P@' with '********'"));
        EXPECT_TRUE(logger->anyContains(L"Replaced 1 instances of '@U@' with 'admin'"));
    }
}

TEST_F(TextFileTest, FailuresLeaveTheFileAsItWas) {
    // A replacement for a pair without an attribute entry aborts the run.
    EXPECT_FALSE(replace("keep @X@\n", L"@X@=\"y\"", L""));
    // An empty attribute list is accepted as long as nothing is replaced, as in the rewrite test.
    // Here "@X@" matches, so the run fails and the original text must be back.
    EXPECT_EQ(edited(), "keep @X@\n");
    EXPECT_FALSE(tempLeft());
    EXPECT_TRUE(logger->anyContains(L"ReplaceFileVariables: error reading from 'C:\\edit\\f\u00fcr.txt.tmp' writing to 'C:\\edit\\f\u00fcr.txt', aborting.."));

    EXPECT_FALSE(replace("keep\n", L"no equals sign", L""));
    EXPECT_EQ(edited(), "keep\n");
    EXPECT_TRUE(logger->anyContains(L"ReplaceFileVariables: Incorrect formatting of string; need '=' have 'no equals sign'"));

    EXPECT_FALSE(ReplaceFileVariables(context, L"C:\\missing.txt", L"", L"", false, false));
    // A failed run must not leave an empty file behind under the missing name.
    EXPECT_FALSE(fs::exists(host("missing.txt")));

    // The temporary file cannot be made: a folder is in its place.
    writeFile(host("edit/f\xC3\xBCr.txt"), "keep\n");
    fs::create_directories(host("edit/f\xC3\xBCr.txt.tmp"));
    EXPECT_FALSE(ReplaceFileVariables(context, L"C:\\edit\\f\u00fcr.txt", L"keep=\"gone\"", L"0", false, false));
    EXPECT_EQ(edited(), "keep\n");
}

TEST_F(TextFileTest, RewriteKeepsThePermissions) {
    writeFile(host("mode.txt"), "a\n");
    ::chmod(host("mode.txt").c_str(), 0640);
    ASSERT_TRUE(ReplaceFileVariables(context, L"C:\\mode.txt", L"a=\"b\"", L"0", false, false));
    struct stat after {};
    ASSERT_EQ(::stat(host("mode.txt").c_str(), &after), 0);
    // The mask strips the file type bits from st_mode. A replacement file created with default
    // permissions would normally not have 0640, so equality shows that the mode was carried over.
    EXPECT_EQ(after.st_mode & 0777, 0640u);
}

TEST_F(TextFileTest, FindStringCountsOccurrences) {
    writeFile(host("find.txt"), "Abc abc ABC\nxabcx\n\xC3\xA9t\xC3\xA9");
    CString search(L"abc");
    // Case counts with flag 0: the lone "abc" and the one inside "xabcx" match.
    EXPECT_EQ(FindStringInFile(context, L"C:\\find.txt", search, 0), 2);
    search = CString(L"ABC");
    EXPECT_EQ(FindStringInFile(context, L"C:\\find.txt", search, 1), 4);
    // Ignoring case lowers the caller's search text in place, so a caller who needs the original
    // spelling must keep a copy.
    EXPECT_EQ(search.str(), L"abc");
    // The text that gave 4 with flag 1 gives 1 with flag 3, so this result is not a total of the
    // matches.
    EXPECT_EQ(FindStringInFile(context, L"C:\\find.txt", search, 3), 1);
    search = CString(L"\u00e9t\u00e9");
    // The matching line is the last one and has no line break, yet it is still searched.
    EXPECT_EQ(FindStringInFile(context, L"C:\\find.txt", search, 0), 1);
    search = CString(L"aa");
    writeFile(host("overlap.txt"), "aaaa\n");
    // The search resumes after each match, so "aaaa" holds "aa" twice, not three times.
    EXPECT_EQ(FindStringInFile(context, L"C:\\overlap.txt", search, 0), 2);
    // An unreadable file gives -1, which keeps it apart from 0 for no match. An empty search text
    // also gives 0.
    EXPECT_EQ(FindStringInFile(context, L"C:\\missing.txt", search, 0), -1);
    EXPECT_TRUE(logger->anyContains(L"FindStringInFile: error reading from 'C:\\missing.txt'"));
    EXPECT_TRUE(logger->anyContains(L"FindStringInFile: found string \"aa\" in file \"C:\\overlap.txt\""));
    search.Empty();
    EXPECT_EQ(FindStringInFile(context, L"C:\\find.txt", search, 0), 0);
}

TEST_F(TextFileTest, DeleteTreeRemovesLinksNotTargets) {
    writeFile(host("tree/a/b/deep.txt"), "x");
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the "ad" of "ad-only" would be read as part of \xA9.
    writeFile(host("tree/r\xC3\xA9" "ad-only.txt"), "x");
    ::chmod(host("tree/r\xC3\xA9" "ad-only.txt").c_str(), 0444);
    writeFile(host("outside/precious.txt"), "keep");
    fs::create_directory_symlink(host("outside"), host("tree/a/link-to-folder"));
    fs::create_symlink(host("outside/precious.txt"), host("tree/link-to-file"));
    DeleteAllFilesAndDirectories(logger, L"C:\\tree");
    // symlink_status looks at the link itself. A plain exists would follow it and report a
    // dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(host("tree"))));
    EXPECT_EQ(readFile(host("outside/precious.txt")), "keep");
    // A complete removal logs nothing, so any line here would mean that some entry failed.
    EXPECT_TRUE(logger->lines.empty());

    // The folder named is itself a link: only the link goes.
    fs::create_directory_symlink(host("outside"), host("alias"));
    DeleteAllFilesAndDirectories(logger, L"C:\\alias");
    EXPECT_FALSE(fs::exists(fs::symlink_status(host("alias"))));
    EXPECT_EQ(readFile(host("outside/precious.txt")), "keep");

    DeleteAllFilesAndDirectories(logger, L"C:\\nothing");
    EXPECT_TRUE(logger->anyContains(L"[RemoveFolderStructure: DeleteAllFilesAndDirectories]: ERROR Invalid handle value of C:\\nothing\\*.*."));
    DeleteAllFilesAndDirectories(logger, L"");
}

TEST_F(TextFileTest, DeleteTreeRefusesProtectedFolders) {
    writeFile(host("Windows/System32/kernel.dll"), "x");
    writeFile(host("Users/someone/file.txt"), "x");
    const std::wstring profile = platform::homeFolder();
    writeFile(platform::toHostPath(profile) / "mine.txt", "x");
    // The same protection has to hold for a drive with or without its backslash, for other letter
    // case, for a folder below Windows and for the user's profile.
    for (const std::wstring& folder : std::vector<std::wstring>{L"C:\\", L"C:", L"c:\\windows", L"C:\\Windows\\System32\\", L"C:\\Users", profile}) {
        SCOPED_TRACE(platform::toUtf8(folder));
        // Each folder has to produce its own refusal, not inherit one from the previous pass.
        logger->lines.clear();
        DeleteAllFilesAndDirectories(logger, folder.c_str());
        EXPECT_TRUE(logger->anyContains(L"ERROR Refusing to remove the protected folder"));
    }
    // The message alone does not prove that nothing was deleted, so the files inside are checked
    // as well.
    EXPECT_TRUE(fs::exists(host("Windows/System32/kernel.dll")));
    EXPECT_TRUE(fs::exists(host("Users/someone/file.txt")));
    EXPECT_TRUE(fs::exists(platform::toHostPath(profile) / "mine.txt"));
}

}  // namespace
