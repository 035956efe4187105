// TextListTest.cpp — reading the marshalled list of a user error's arguments: byte lengths,
// the empty list, malformed texts with their exact log lines, and counts and lengths the text
// does not hold.
#include "DrevanTestSupport.h"

#include "ScriptCallbacks.h"

#include <gtest/gtest.h>

namespace {

using namespace drevantest;

// Checks how drevan::unmarshalFromString splits a marshalled text into strings and what it logs
// when the text is malformed. Each case pairs a text with the strings and error lines expected of
// it. A new logger per case stores the lines in call order, so a missing, extra or reordered line
// fails the comparison.
class RecordingLogger final : public ILogger {
public:
    void LogMessage(Severity severity, const std::wstring& text) override { lines.push_back({severity, text}); }
    std::vector<LoggedLine> lines;
};

// A text holds the count, the lengths, then the strings, each after a blank: "2 2 1 ab c" gives
// "ab" and "c". An empty string still has its blank, hence the two blanks in "3 1 0 1 a  b". In
// the byte case the lengths 2 and 4 each cover a single character.
TEST(DrevanTextList, ListsAreReadByUtf8ByteLengths) {
    // Also the result of oversized counts: "4000000000 1 2" supplies two lengths, and looking for
    // the third meets the end.
    const std::wstring pastEnd = L"unmarshalSizet: curPos past end of string";
    struct Case {
        const char* name;
        std::string text;
        std::list<std::wstring> strings;
        std::vector<std::wstring> errors;
    } cases[] = {
        {"the empty list", "0", {}, {}},
        {"two strings", "2 2 1 ab c", {L"ab", L"c"}, {}},
        {"an empty last string", "2 2 0 ab ", {L"ab", L""}, {}},
        {"an empty string in the middle", "3 1 0 1 a  b", {L"a", L"", L"b"}, {}},
        {"lengths count bytes", "2 2 4 \xc3\xa9 \xf0\x9f\x98\x80", {L"\u00e9", L"\U0001F600"}, {}},
        {"a length running past the end takes the rest", "1 9 abc", {L"abc"}, {}},
        {"text after the last string is ignored", "1 1 abc", {L"a"}, {}},
        {"a count with a length missing", "2 2", {}, {pastEnd}},
        {"nothing at all", "", {}, {pastEnd}},
        {"a count followed by a letter", "3x", {},
         {L"unmarshalSizet: expecting a digit, got something else.", L"unmarshalSizet: position - 1",
          L"unmarshalSizet: string - \"3x\""}},
        {"a blank where a number starts", " 1", {}, {L"unmarshalSizet: pointing at a space"}},
        {"strings missing after their lengths", "2 1 1 a", {L"a"},
         {L"unmarshalFromString: string lengths point past end of string",
          L"unmarshalFromString: string to unmarshal: 2 1 1 a"}},
        // Counts and lengths far beyond the text: nothing is sized by them.
        {"a count beyond the text", "4000000000 1 2", {}, {pastEnd}},
        {"a count beyond any number", "99999999999999999999999999 1 2", {}, {pastEnd}},
        {"a length beyond any number", "1 99999999999999999999999999 ab", {L"ab"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLogger logger;
        const auto strings = drevan::unmarshalFromString(c.text, logger);
        // Malformed text still has to give a list, empty or with the strings read so far, and the
        // next line dereferences it.
        ASSERT_NE(strings, nullptr);
        EXPECT_EQ(*strings, c.strings);
        // Cases without errors leave this empty, so the logger must have stayed silent, also for a
        // length cut to the remaining text.
        std::vector<LoggedLine> expected;
        for (const auto& error : c.errors) expected.push_back({Severity::Error, error});
        EXPECT_EQ(logger.lines, expected);
    }
}

}  // namespace
