// ExtendedLengthPathTest.cpp — the "\\?\" forms of Windows paths, both ways.
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using PocoWrapper::fromExtendedLengthPath;
using PocoWrapper::toExtendedLengthPath;

// Each row runs through both directions. The way back need not return the original text:
// "logs/sub/setup.log" comes back with backslashes, and the rooted "\dir\file" comes back as
// "dir\file", since removing the four-character prefix takes its leading backslash too. The third
// column records that loss.
TEST(ExtendedLengthPath, ToAndFromTheExtendedForm) {
    struct Case { const char* ordinary; const char* extended; const char* back; };
    const Case cases[] = {
        {R"(C:\Program Files\App)", R"(\\?\C:\Program Files\App)", R"(C:\Program Files\App)"},
        {R"(c:\a\b.txt)", R"(\\?\c:\a\b.txt)", R"(c:\a\b.txt)"},
        {R"(\\srv\share\dir\a.txt)", R"(\\?\UNC\srv\share\dir\a.txt)", R"(\\srv\share\dir\a.txt)"},
        {R"(\dir\file)", R"(\\?\dir\file)", R"(dir\file)"},
        {R"(logs\setup.log)", R"(logs\setup.log)", R"(logs\setup.log)"},
        {"logs/sub/setup.log", R"(logs\sub\setup.log)", R"(logs\sub\setup.log)"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ordinary);
        // The second conversion gets this result rather than the table's text, so an error in the
        // first direction can show in both checks.
        const std::string extended = toExtendedLengthPath(std::string(c.ordinary));
        EXPECT_EQ(extended, c.extended);
        EXPECT_EQ(fromExtendedLengthPath(extended), c.back);
    }
}

TEST(ExtendedLengthPath, ExtendedAndOrdinaryFormsStayAsTheyAre) {
    for (const char* path : {R"(\\?\C:\dir\file)", R"(\\?\UNC\srv\share\x)"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(toExtendedLengthPath(std::string(path)), path);
    }
    for (const char* path : {R"(C:\dir\file)", R"(\\srv\share\x)"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fromExtendedLengthPath(std::string(path)), path);
    }
}

TEST(ExtendedLengthPath, UncPrefixIsRecognisedInAnyLetterCase) {
    // Were only "UNC" in capitals recognised, just the prefix before it would go and leave
    // "unc\srv\share\x", a relative path instead of a server share.
    EXPECT_EQ(fromExtendedLengthPath(std::string(R"(\\?\unc\srv\share\x)")), R"(\\srv\share\x)");
    EXPECT_EQ(fromExtendedLengthPath(std::string(R"(\\?\Unc\srv\share\dir\x)")), R"(\\srv\share\dir\x)");
}

TEST(ExtendedLengthPath, WideFormsAndBadSyntax) {
    EXPECT_EQ(toExtendedLengthPath(std::wstring(L"D:\\Programme\\\u65e5\u672c")), L"\\\\?\\D:\\Programme\\\u65e5\u672c");
    EXPECT_EQ(fromExtendedLengthPath(std::wstring(L"\\\\?\\UNC\\s\u00e4\\share\\f")), L"\\\\s\u00e4\\share\\f");
    EXPECT_EQ(toExtendedLengthPath(std::wstring()), L"");
    // A drive letter without a backslash means a path relative to that drive's current folder,
    // which has no extended form, so the call throws instead of guessing.
    EXPECT_THROW(toExtendedLengthPath(std::string("C:relative")), Poco::PathSyntaxException);
}
