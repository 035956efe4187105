// LoggingTest.cpp — logging wrappers, secret hiding, action arguments, argument lists and
// progress ticks, through a real action context.
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/ProgressTicks.h>

#include "TimeText.h"
#include "TivoltTestSupport.h"

#include "TextShape.h"

#include <platform/Utf8.h>

namespace {

using tivolttest::RecordingLogger;

// The tm structure counts years from 1900 and months from 0, so October 2015 is stored as 115 and
// 9. Fields not set here, such as the weekday, stay zero, so the result suits only formatters that
// read these six.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(TivoltLogging, LineCarriesDateAndTwelveHourTime) {
    // Hour 13 comes out as 01 with no morning or afternoon mark, so 01:05 and 13:05 give the same
    // stamp.
    EXPECT_EQ(tivolt::stampedLine(at(2015, 10, 27, 13, 5, 0), L"text").str(), L"2015/10/27, 01:05:00: text");
    EXPECT_EQ(tivolt::formatDate(at(2015, 1, 3, 0, 0, 0)).str(), L"2015/01/03");
    EXPECT_EQ(tivolt::formatTime(at(2015, 1, 3, 15, 4, 5)).str(), L"03:04:05");
    EXPECT_EQ(tivolt::formatTime(at(2015, 1, 3, 0, 30, 0)).str(), L"12:30:00");  // midnight is 12

    auto logger = std::make_shared<RecordingLogger>();
    LogMessage(logger, L"hello");
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0].first, Severity::Info);
    // The caller passes no time, so the exact stamp cannot be known here. Only its layout and the
    // text after it are compared.
    EXPECT_TRUE(testsupport::matchesShape(platform::toUtf8(logger->lines[0].second), "####/##/##, ##:##:##: hello"))
        << platform::toUtf8(logger->lines[0].second);
}

TEST(TivoltLogging, WrappersPassTextAtTheirSeverity) {
    auto logger = std::make_shared<RecordingLogger>();
    LogInfo(logger, L"i");
    LogWarning(logger, L"w");
    LogError(logger, L"e");
    // Comparing the whole list also catches an extra, missing or reordered line. Unlike
    // LogMessage, these wrappers add no date or time.
    const std::vector<std::pair<Severity, std::wstring>> expected{
        {Severity::Info, L"i"}, {Severity::Warning, L"w"}, {Severity::Error, L"e"}};
    EXPECT_EQ(logger->lines, expected);
    EXPECT_EQ(logger.use_count(), 1);  // no wrapper keeps a reference
}

TEST(TivoltLogging, WriteLogHidesEverySecret) {
    struct Case {
        const char* name;
        const wchar_t* text;
        // Null means that the caller names no secret. Password entries in the text are masked even
        // then.
        const wchar_t* secret;
        // The mask is four asterisks whatever the length of the secret, so "a" and "hunter2" look
        // alike in the log. The key before it keeps its own case.
        std::wstring logged;
    } cases[] = {
        {"empty password entry", L"DSN=x;UID=sa;PWD=;", L"", L"DSN=x;UID=sa;PWD=****;"},
        {"flagged secret everywhere", L"pass s3cr3t then s3cr3t", L"s3cr3t", L"pass **** then ****"},
        {"unflagged password entry", L"UID=sa;PWD=hunter2;DB=x", nullptr, L"UID=sa;PWD=****;DB=x"},
        {"lower case, at the end", L"uid=sa;pwd=hunter2", L"", L"uid=sa;pwd=****"},
        {"several entries", L"PWD=a;PWD=bb;", L"", L"PWD=****;PWD=****;"},
        {"flagged secret and entry", L"PWD=abc; token abc", L"abc", L"PWD=****; token ****"},
        {"nothing secret", L"plain text", nullptr, L"plain text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new logger for each row keeps the count below at one line, and the trace names the row
        // that fails.
        auto logger = std::make_shared<RecordingLogger>();
        WriteLog(logger, c.text, c.secret);
        // This must stop the test when nothing was logged, because the next lines index the first
        // entry.
        ASSERT_EQ(logger->texts().size(), 1u);
        EXPECT_EQ(logger->texts()[0], c.logged);
        EXPECT_EQ(logger->lines[0].first, Severity::Info);
    }
}

TEST(TivoltLogging, ArgumentsComeFromTheActionContext) {
    auto logger = std::make_shared<RecordingLogger>();
    const auto context = tivolttest::makeContext(logger, {{L"Folder", L"C:\\Temp\\\u00e9t\u00e9"}, {L"$debug", L"true"}});
    EXPECT_EQ(GetCStringArg(context, L"Folder").str(), L"C:\\Temp\\\u00e9t\u00e9");
    EXPECT_EQ(GetCStringArg(context, L"$debug").str(), L"true");
    // An unknown name gives an empty string and no error, so a caller cannot tell it from an
    // argument that was set to nothing.
    EXPECT_TRUE(GetCStringArg(context, L"NotDeclared").IsEmpty());

    // $debug on: a declared secret is hidden all the same.
    WriteLog(context, L"Server=db;PWD=topsecret;", nullptr);
    // Both checks are needed: the absence of the secret alone would also hold if no line had been
    // written.
    EXPECT_FALSE(logger->anyContains(L"topsecret"));
    EXPECT_TRUE(logger->anyContains(L"Server=db;PWD=****;"));
}

TEST(TivoltLogging, WriteLogHidesTheDeclaredSecretsOfTheContext) {
    // Hidden: a declared hidden property and one whose name says password (undeclared); shown:
    // a declared visible property and an undeclared one.
    const std::map<std::wstring, std::wstring> values{{L"test.scope$AdminKey", L"K3y\u00e9!"},
                                                      {L"test.scope$DbPassword", L"pa55"},
                                                      {L"test.scope$Port", L"6400"},
                                                      {L"Loose", L"visible"},
                                                      {L"$debug", L"true"}};
    // True marks a property as hidden, false as visible. DbPassword and Loose have no entry, so
    // the first must be recognised by its name and the second must stay readable.
    const std::map<std::wstring, bool> declarations{{L"test.scope$AdminKey", true}, {L"test.scope$Port", false}};
    struct Case {
        const char* name;
        const wchar_t* text;
        const wchar_t* secret;
        std::wstring logged;
    } cases[] = {
        {"unflagged declared secrets", L"key K3y\u00e9! db pa55 port 6400 visible", nullptr,
         L"key **** db **** port 6400 visible"},
        {"inside a longer word", L"xK3y\u00e9!x", L"", L"x****x"},
        {"flagged and declared", L"flag other, key K3y\u00e9!", L"other", L"flag ****, key ****"},
        {"declared secret in a password entry", L"UID=sa;PWD=pa55;", nullptr, L"UID=sa;PWD=****;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto logger = std::make_shared<RecordingLogger>();
        const auto context = tivolttest::makeContextWithProperties(logger, {}, values, declarations);
        WriteLog(context, c.text, c.secret);
        ASSERT_EQ(logger->texts().size(), 1u);
        // The exact comparison also shows that masks do not pile up: pa55 after PWD= matches both
        // the property rule and the password entry rule, yet a single **** is expected.
        EXPECT_EQ(logger->texts()[0], c.logged);
    }

    // A plain logger has no declarations: only the named secret and password entries go.
    auto plain = std::make_shared<RecordingLogger>();
    WriteLog(plain, L"key K3y\u00e9!", nullptr);
    EXPECT_EQ(plain->texts(), std::vector<std::wstring>{L"key K3y\u00e9!"});
}

TEST(TivoltArgumentList, WrittenItemsReadBackWhateverTheyHold) {
    CString list;
    WriteArg(list, L"a.b", L".");
    WriteArg(list, L"c\\", L".");
    EXPECT_EQ(list.str(), L"a\\.b.c\\\\.");
    CString item;
    CString peeked;
    // Peeking unescapes the first item but leaves the list as it was, so the GetArg below must
    // return the same item again.
    EXPECT_TRUE(PeekArg(list, peeked, L"."));
    EXPECT_EQ(peeked.str(), L"a.b");
    EXPECT_EQ(list.str(), L"a\\.b.c\\\\.");
    ASSERT_TRUE(GetArg(list, item, L"."));
    EXPECT_EQ(item.str(), L"a.b");
    ASSERT_TRUE(GetArg(list, item, L"."));
    EXPECT_EQ(item.str(), L"c\\");
    EXPECT_FALSE(GetArg(list, item, L"."));

    const std::vector<std::wstring> items{L"", L"\\", L"\\\\", L".", L"\\.", L".\\", L"a\\\\.b", L"x.y.z\\", L"\u00e9;\u4e2d"};
    // The separator decides what needs escaping: many items hold a dot, only the last holds a
    // semicolon, and none holds a bar.
    for (const wchar_t* separator : {L".", L";", L"|"}) {
        SCOPED_TRACE(platform::toUtf8(separator));
        CString all;
        for (const auto& i : items) WriteArg(all, i.c_str(), separator);
        // The list is already escaped at this point, so only the new item may be escaped. Escaping
        // the rest again would change what is read back.
        PrependArg(all, L"first", separator);
        std::vector<std::wstring> back;
        // GetArg removes the item it returns, so the loop ends when the list is used up. An empty
        // item still counts as a success and does not stop it.
        for (CString next; GetArg(all, next, separator);) back.push_back(next.str());
        std::vector<std::wstring> expected{L"first"};
        expected.insert(expected.end(), items.begin(), items.end());
        EXPECT_EQ(back, expected);
    }
}

TEST(TivoltArgumentList, EdgesOfTheList) {
    CString list(L"x");
    CString item;
    // The last item needs no closing separator: the whole remainder is taken and the list is left
    // empty.
    ASSERT_TRUE(GetArg(list, item, L";"));
    EXPECT_EQ(item.str(), L"x");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(GetArg(list, item, L";"));

    list = CString(L";rest;");
    // A leading separator stands for an empty item. Callers must therefore test the return value,
    // not the item text, to find the end of the list.
    ASSERT_TRUE(GetArg(list, item, L";"));
    EXPECT_EQ(item.str(), L"");
    EXPECT_EQ(list.str(), L"rest;");

    // An item ending in an odd run of backslashes keeps its separator escaped.
    list = CString(L"a\\;b");
    // The single backslash makes the semicolon part of the item, so the result is a;b and not two
    // items. With two backslashes the item would end there as a\.
    ASSERT_TRUE(GetArg(list, item, L";"));
    EXPECT_EQ(item.str(), L"a;b");
}

TEST(TivoltProgressTicks, EachLogsOneLineAndReturnsZero) {
    auto logger = std::make_shared<RecordingLogger>();
    // The time calls multiply their argument by 100000, so 3 is logged as 300000 ticks.
    EXPECT_EQ(AddTimeToProgressBar(logger, 3), 0u);
    EXPECT_EQ(UseProgressTicks(logger, 0), 0u);
    EXPECT_EQ(UseProgressTime(logger, 30000), 0u);
    // The tick calls log their count unscaled and keep its sign.
    EXPECT_EQ(AddTicksToProgressBar(logger, -5), 0u);
    const std::vector<std::wstring> expected{
        L"AddTimeToProgressBar: Adding 300000 ticks", L"UseProgressTime: 0 ticks",
        L"UseProgressTime: " + std::to_wstring(static_cast<std::int32_t>(30000u * 100000u)) + L" ticks",
        L"AddTimeToProgressBar: Adding -5 ticks"};
    EXPECT_EQ(logger->texts(), expected);
    // The product 3000000000 is above the signed 32-bit maximum of 2147483647, so it reads as
    // 3000000000 - 4294967296 = -1294967296. Multiplying as unsigned avoids the undefined
    // behaviour of signed overflow.
    EXPECT_EQ(static_cast<std::int32_t>(30000u * 100000u), -1294967296);
    for (const auto& line : logger->lines) EXPECT_EQ(line.first, Severity::Info);
}

}  // namespace
