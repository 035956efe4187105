// StringHelpersTest.cpp — escaping, separators, path tests and parts, system texts, INI values
// and the UTF-8 conversions.
#include <zavrel/windows/StringHelpers.h>

#include "SystemText.h"

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <platform/Utf8.h>

namespace {

// EscapeNonAlpha leaves only ASCII letters and digits bare: the accented and the Chinese character
// each get a backslash, while Z9 stays as it is.
TEST(TivoltStrings, EscapingNonAlphanumerics) {
    const CString escaped = EscapeNonAlpha(L"a=b, c");
    EXPECT_EQ(escaped.str(), L"a\\=b\\,\\ c");
    EXPECT_EQ(UnEscapeNonAlpha(escaped).str(), L"a=b, c");
    EXPECT_EQ(EscapeNonAlpha(L"\u00e9\u4e2dZ9").str(), L"\\\u00e9\\\u4e2dZ9");
    // Unescaping drops a backslash and keeps whatever follows it. Here the first backslash yields
    // the second, x passes through, and the final backslash, with nothing after it, disappears.
    EXPECT_EQ(UnEscapeNonAlpha(L"\\\\x\\").str(), L"\\x");
    EXPECT_EQ(UnEscapeNonAlpha(L"\u00e9\\\u4e2d").str(), L"\u00e9\u4e2d");
}

// A remove value of 0 makes the text end in the separator, and 1 strips a single one. Each case
// runs through both overloads, the CString one and the buffer one, which must agree.
TEST(TivoltStrings, TrailingSeparators) {
    struct Case {
        const char* name;
        std::wstring in;
        wchar_t separator;
        int remove;
        std::wstring out;
    } cases[] = {
        {"empty stays empty", L"", L'\\', 0, L""},
        {"drive gets one", L"C:", L'\\', 0, L"C:\\"},
        {"only one added", L"C:\\", L'\\', 0, L"C:\\"},
        {"forward appended", L"a/b", L'/', 0, L"a/b/"},
        {"one removed of two", L"x//", L'/', 1, L"x/"},
        {"nothing to remove", L"x", L'\\', 1, L"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CString text(c.in);
        HandleSlash(text, c.separator, c.remove);
        EXPECT_EQ(text.str(), c.out);
        wchar_t buffer[16] = {};
        // wcsncpy writes no terminator when the source fills the count, so copying at most 15
        // characters into the zeroed 16 keeps the buffer terminated.
        std::wcsncpy(buffer, c.in.c_str(), 15);
        HandleSlash(buffer, 16, c.separator, c.remove);
        EXPECT_EQ(std::wstring(buffer), c.out);
    }
    CString path(L"C:");
    AddTrailingBackSlash(path);
    AddTrailingBackSlash(path);
    EXPECT_EQ(path.str(), L"C:\\");
    RemoveTrailingBackSlash(path);
    EXPECT_EQ(path.str(), L"C:");
    wchar_t full[3] = {L'a', L'b', 0};  // no room for the separator: unchanged
    AddTrailingBackSlash(full, 3);
    EXPECT_EQ(std::wstring(full), L"ab");
    wchar_t slash[8] = L"x//";
    RemoveTrailingForwardSlash(slash, 8);
    EXPECT_EQ(std::wstring(slash), L"x/");
}

// Beyond letters and digits, the accepted paths use colon, backslash, space, parentheses,
// underscore, hyphen and dot. A forward slash fails, and so do empty and null paths.
TEST(TivoltStrings, PathIsAsciiAcceptsOnlyItsCharacters) {
    EXPECT_TRUE(PathIsAscii(L"C:\\Program Files (x86)\\App_1"));
    EXPECT_TRUE(PathIsAscii(L"a-b.c"));
    for (const wchar_t* path : {L"", L"C:/x", L"a&b", L"caf\u00e9", L"x\u4e2d", L"a;b"}) EXPECT_FALSE(PathIsAscii(path));
    EXPECT_FALSE(PathIsAscii(nullptr));
}

TEST(TivoltStrings, SplitAndMakePaths) {
    CString drive, directory, name, extension;
    // The directory keeps its leading and trailing backslash, and the extension starts at the last
    // dot and includes it, so "file.tar.gz" splits into "file.tar" and ".gz".
    mySplitPath(L"C:\\dir\\sub\\file.tar.gz", &drive, &directory, &name, &extension);
    EXPECT_EQ(drive.str(), L"C:");
    EXPECT_EQ(directory.str(), L"\\dir\\sub\\");
    EXPECT_EQ(name.str(), L"file.tar");
    EXPECT_EQ(extension.str(), L".gz");
    // Null outputs are skipped. The directory still holds "\dir\sub\" from the call above, so the
    // empty result shows that a part absent from the path is cleared.
    mySplitPath(L"noext", nullptr, &directory, &name, nullptr);
    EXPECT_EQ(directory.str(), L"");
    EXPECT_EQ(name.str(), L"noext");
    mySplitPath(L"x", nullptr, nullptr, nullptr, nullptr);

    CString path;
    // The missing colon, backslash and dot are supplied here. The next call passes "rel/" and
    // ".e", which already have theirs, and nothing is doubled.
    myMakePath(path, L"D", L"\\a\\b", L"name", L"txt");
    EXPECT_EQ(path.str(), L"D:\\a\\b\\name.txt");
    myMakePath(path, nullptr, L"rel/", L"n", L".e");
    EXPECT_EQ(path.str(), L"rel/n.e");
    myMakePath(path, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(path.IsEmpty());
}

TEST(TivoltStrings, ShortAndTemporaryPaths) {
    testsupport::TempSystemRoot root;
    // Starting at -1 makes the 0 below a value that the call itself stored.
    int length = -1;
    EXPECT_EQ(myGetShortPath(L"C:\\Does\\Not\\Exist", length).str(), L"C:\\Does\\Not\\Exist");
    EXPECT_EQ(length, 0);
    testsupport::writeFile(root.path() / "drives/c/Program Files/App/file.txt", "x");
    EXPECT_EQ(myGetShortPath(L"C:\\Program Files\\App\\file.txt", length).str(), L"C:\\Program Files\\App\\file.txt");
    // The 29 characters of the path, without a terminator.
    EXPECT_EQ(length, 29);
    const std::string folder(200, 'd'), file(100, 'f');
    testsupport::writeFile(root.path() / "drives/c" / folder / file, "x");
    EXPECT_TRUE(myGetShortPath(CString(platform::fromUtf8("C:\\" + folder + "\\" + file)), length).IsEmpty());
    // The path has 3 + 200 + 1 + 100 = 304 characters, and 305 adds the terminator. So with an
    // empty result the length is the size needed, not the length of a returned text.
    EXPECT_EQ(length, 305);

    const CString temp = myGetTempPath();
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp.str().back(), L'\\');
}

TEST(TivoltStrings, ComputerLocaleAndSystemTexts) {
    testsupport::ScopedEnvironmentVariable machine("ZAVREL_OS_MACHINE_NAME", "BUILDHOST");
    testsupport::ScopedEnvironmentVariable language("ZAVREL_UI_LANGUAGE", "de_DE.UTF-8");
    CString text;
    ASSERT_TRUE(myGetComputerName(text));
    EXPECT_EQ(text.str(), L"BUILDHOST");

    // The returned count includes the terminator: 3 for "en", 9 for "Japanese". An unknown locale
    // gives 0.
    EXPECT_EQ(GetLocaleInfoW(0x409, 0x59, text), 3);
    EXPECT_EQ(text.str(), L"en");
    // The DE comes from the de_DE set in ZAVREL_UI_LANGUAGE above, so this result depends on that
    // variable staying in scope.
    EXPECT_EQ(GetLocaleInfoW(0x400, 0x5A, text), 3);
    EXPECT_EQ(text.str(), L"DE");
    EXPECT_EQ(GetLocaleInfoW(0x411, 0x1001, text), 9);
    EXPECT_EQ(text.str(), L"Japanese");
    EXPECT_EQ(GetLocaleInfoW(0x12345, 0x59, text), 0);

    ASSERT_TRUE(GetSystemMessage(5, text, 0));
    EXPECT_EQ(text.str(), L"Access is denied.\r\n");
    ASSERT_TRUE(GetSystemMessage(2, text, 0x409));
    // Message 5 exists for language 0 but not for 0x407. The failed call also empties the text,
    // which held message 2 until then.
    EXPECT_FALSE(GetSystemMessage(5, text, 0x407));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(GetSystemMessage(0xDEAD, text, 0));

    // Only the break at characters 256 and 257 of a long message goes.
    std::wstring message(255, L'm');
    // After 255 letters the carriage return is character 256 and the line feed 257, the one place
    // where a break is cut. The break after "rest" stays.
    message += L"\r\nrest\r\n";
    tivolt::trimSystemMessage(message);
    EXPECT_EQ(message, std::wstring(255, L'm') + L"rest\r\n");
    std::wstring shortMessage = L"short\r\n";
    tivolt::trimSystemMessage(shortMessage);
    EXPECT_EQ(shortMessage, L"short\r\n");
}

TEST(TivoltStrings, ProfileValuesGrowTheirBuffer) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives/c/setup.ini",
                           "\xEF\xBB\xBF; comment\r\n[Other]\r\nKey=no\r\n[Main]\r\n  key = \"quoted value\" \r\nLong=" +
                               std::string(600, 'v') + "\r\nName=caf\xC3\xA9\n");
    CString value;
    // Section and key match in any letter case, and the Key under [Other] must not be picked up.
    // Spaces around the value and its quotes are dropped, leaving 12 characters.
    EXPECT_EQ(myGetPrivateProfileString(L"main", L"KEY", L"def", value, L"C:\\setup.ini", 300), 12u);
    EXPECT_EQ(value.str(), L"quoted value");
    // The buffer grows past the 300 asked for, yet the 600-character value is still cut to 519.
    // The return value counts the cut text, so a caller who needs long values must start larger,
    // as the call with 1000 does.
    EXPECT_EQ(myGetPrivateProfileString(L"Main", L"Long", L"", value, L"C:\\setup.ini", 300), 519u);
    EXPECT_EQ(value.str(), std::wstring(519, L'v'));
    EXPECT_EQ(myGetPrivateProfileString(L"Main", L"Long", L"", value, L"C:\\setup.ini", 1000), 600u);
    EXPECT_EQ(myGetPrivateProfileString(L"Main", L"Name", L"", value, L"C:\\setup.ini", 300), 4u);
    EXPECT_EQ(value.str(), L"caf\u00e9");
    // The default loses its trailing spaces too, so 10 characters become 8.
    EXPECT_EQ(myGetPrivateProfileString(L"Main", L"Missing", L"fallback  ", value, L"C:\\setup.ini", 300), 8u);
    EXPECT_EQ(value.str(), L"fallback");
    EXPECT_EQ(myGetPrivateProfileString(L"Main", L"Key", L"d", value, L"C:\\missing.ini", 300), 1u);
}

TEST(TivoltStrings, Utf8Conversions) {
    // The same character is tried as two surrogate units and, in the next call, as one wide
    // character. Both must give the same four bytes.
    const wchar_t pair[] = {L'a', 0xD83D, 0xDE00, 0};  // U+1F600 as UTF-16 units
    EXPECT_EQ(WideToAnsi(pair, 1).str(), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(WideToAnsi(L"\U0001F600", 1).str(), "\xF0\x9F\x98\x80");
    const wchar_t lone[] = {0xD800, L'x', 0};
    // A surrogate without its partner is encoded on its own in three bytes, not replaced. In the
    // other direction an invalid byte becomes U+FFFD.
    EXPECT_EQ(ToAnsi(lone, 1).str(), "\xED\xA0\x80x");
    EXPECT_EQ(WideToAnsi(L"\u00e9", 0).str(), "");
    EXPECT_EQ(AnsiToWide("caf\xC3\xA9", 1).str(), L"caf\u00e9");
    EXPECT_EQ(AnsiToText("bad\xFF", 1).str(), L"bad\uFFFD");
    // Code page 2 converts nothing here, just as 0 does above, whereas WideToText returns its text
    // even with 7.
    EXPECT_TRUE(AnsiToWide("x", 2).IsEmpty());
    EXPECT_TRUE(AnsiToWide(nullptr, 1).IsEmpty());
    EXPECT_EQ(WideToText(L"same", 7).str(), L"same");
}

}  // namespace
