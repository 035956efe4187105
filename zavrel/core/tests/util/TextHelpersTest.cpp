// TextHelpersTest.cpp — the engine's text helpers: trimming, case, formatting, numbers,
// UTF-8, timestamps, trailing backslashes and pointer texts.
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>

#include <TempSystemRoot.h>

#include <Poco/Exception.h>

#include <TextShape.h>
#include <gtest/gtest.h>

#include <climits>

// Checks the engine's wide-text helpers with direct calls and fixed expectations. The test of the
// formatting fallback is the one that needs a machine around it: it points the installer log at a
// file in a temporary root, provokes mismatches, closes the log and counts the errors in the file.
TEST(TextHelpers, TrimRemovesSurroundingWhiteSpaceOnly) {
    EXPECT_EQ(PocoWrapper::trim(L"   "), L"");
    EXPECT_EQ(PocoWrapper::trim(L"\ta b\n"), L"a b");
    EXPECT_EQ(PocoWrapper::trim(L""), L"");
    EXPECT_EQ(PocoWrapper::trim(L"x"), L"x");
}

TEST(TextHelpers, CaseMappingAndComparisonCoverUnicode) {
    EXPECT_EQ(PocoWrapper::icompare(L"\u00c4RGER", L"\u00e4rger"), 0);
    // A std::wstring paired with a pointer must give the same answer as two pointers, and the case
    // of the letters must not affect the order.
    EXPECT_EQ(PocoWrapper::icompare(std::wstring(L"abc"), L"ABD"), PocoWrapper::icompare(L"abc", L"abd"));
    EXPECT_LT(PocoWrapper::icompare(L"abc", L"ABD"), 0);
    EXPECT_GT(PocoWrapper::icompare(L"b", static_cast<const wchar_t*>(L"A")), 0);
    EXPECT_EQ(PocoWrapper::toLower(L"\u00c4RGER"), L"\u00e4rger");
    EXPECT_EQ(PocoWrapper::toUpper(L"\u00e4rger \u03c9"), L"\u00c4RGER \u03a9");
    std::wstring text = L"MiXeD \u00d6";
    PocoWrapper::toLowerInPlace(text);
    EXPECT_EQ(text, L"mixed \u00f6");
}

TEST(TextHelpers, FormatTakesWideAndNarrowArguments) {
    // The width pads on the left: "InstallDir" has 10 characters, so 15 spaces precede it to fill
    // the 25.
    EXPECT_EQ(PocoWrapper::format(L"| Property: %25s = %s", std::wstring(L"InstallDir"), std::wstring(L"C:\\x")),
              L"| Property:                InstallDir = C:\\x");
    EXPECT_EQ(PocoWrapper::format(L"%s/%s", L"wide \u00e4", "narrow"), L"wide \u00e4/narrow");
    EXPECT_EQ(PocoWrapper::format(L"%d-%s-%s-%d", 1, std::wstring(L"\u65e5"), std::string("b"), 4), L"1-\u65e5-b-4");
    EXPECT_EQ(PocoWrapper::format(L"[%s]", std::wstring(L"one")), L"[one]");
}

TEST(TextHelpers, FormatMismatchFallsBackToTheFormatTextExceptWithOneArgument) {
    testsupport::TempSystemRoot root;
    std::filesystem::create_directories(root.path() / "drives/c/logs");
    // Log targets are shared by the whole process, so whatever an earlier test left open is closed
    // before this one adds its own.
    InstallLog::close();
    InstallLog::AddFileLogTarget(L"C:\\logs\\f.log", false, L"", InstallLog::LogLevel::Error);
    EXPECT_EQ(PocoWrapper::format(L"%d and %s", std::wstring(L"not a number"), 2), L"%d and %s");
    EXPECT_EQ(PocoWrapper::format(L"%d%d%d%d", 1, 2, 3, L"x"), L"%d%d%d%d");
    // With a single argument there is no fallback: the mismatch reaches the caller as an exception
    // and adds nothing to the count of errors below.
    EXPECT_THROW(PocoWrapper::format(L"%d", std::wstring(L"x")), Poco::BadCastException);
    // Closed before the file is read, so that the count runs over a finished log.
    InstallLog::close();
    const std::string log = testsupport::readFile(root.path() / "drives/c/logs/f.log");
    std::size_t errors = 0;
    for (std::size_t at = log.find("Error: "); at != std::string::npos; at = log.find("Error: ", at + 1)) ++errors;
    EXPECT_EQ(errors, 4u) << log;  // two lines for each fallback
}

TEST(TextHelpers, NumbersAndUtf8) {
    EXPECT_EQ(StringUtil::ToWString(std::int32_t{-42}), L"-42");
    // The lowest value has no positive counterpart in 32 bits, so a conversion that negates first
    // and then writes digits would go wrong here.
    EXPECT_EQ(StringUtil::ToWString(std::int32_t{INT_MIN}), L"-2147483648");
    EXPECT_EQ(StringUtil::ToWString(std::uint32_t{4294967295u}), L"4294967295");
    EXPECT_EQ(StringUtil::ToWString(-7L), L"-7");
    const std::wstring japanese = L"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8";
    EXPECT_EQ(StringUtil::FromUtf8(StringUtil::ToUtf8(japanese)), japanese);
    EXPECT_EQ(StringUtil::ToUtf8(L""), "");
    EXPECT_EQ(StringUtil::FromUtf8(""), L"");
}

TEST(TextHelpers, TimestampHasTheLogFileNameShape) {
    // The stamp is narrowed character by character, which is enough because the expected shape is
    // plain ASCII.
    const std::wstring stamp = StringUtil::GetTimestampString();
    EXPECT_TRUE(testsupport::matchesShape(std::string(stamp.begin(), stamp.end()), "####.##.##.##.##.##"));
}

TEST(TextHelpers, TrailingBackslash) {
    EXPECT_FALSE(PathUtil::EndsWithBackslash(L""));
    // A forward slash at the end is not taken for a backslash.
    EXPECT_FALSE(PathUtil::EndsWithBackslash(L"C:/a/"));
    EXPECT_TRUE(PathUtil::EndsWithBackslash(L"C:\\a\\"));
    // An empty path stays empty; a lone backslash would name the root of the current drive
    // instead.
    EXPECT_EQ(PathUtil::AddTrailingBackslash(L""), L"");
    EXPECT_EQ(PathUtil::AddTrailingBackslash(L"C:\\a"), L"C:\\a\\");
    EXPECT_EQ(PathUtil::AddTrailingBackslash(L"C:\\a\\"), L"C:\\a\\");
}

TEST(TextHelpers, PointerText) {
    EXPECT_EQ(PointerToText(nullptr), "");
    int value = 0;
    const std::string text = PointerToText(&value);
    // Stops the test if no digit follows the prefix, since std::stoull below would throw on an
    // empty text.
    ASSERT_GT(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 2), "0x");
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEFabcdef", 2), std::string::npos) << text;
    // Reading the digits back as base 16 shows that the text holds the full address and not a
    // shortened one.
    EXPECT_EQ(std::stoull(text.substr(2), nullptr, 16), reinterpret_cast<std::uintptr_t>(&value));
}
