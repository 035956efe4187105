// DUIDNumbersTest.cpp — the id module's number functions: intFromString, CompareRevisions,
// CompareNumbers.
#include <zavrel/core/model/DUID.h>
#include <zavrel/core/model/RevisionedID.h>

#include <LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using testsupport::LogCapture;
using Lines = std::vector<std::string>;

namespace {

// One row: text goes to intFromString, and errors lists the exact log lines the call must leave,
// in order. An empty list demands silence, so each row checks the log as well as the number.
struct IntCase {
    const char* name;
    std::wstring text;
    int expected;
    Lines errors;
};

// A refused text gives 0 plus one log line, so the returned 0 alone cannot be told from a real
// "0". Leading blanks and signs pass, but a letter or even a blank after the digits is refused.
TEST(DUIDNumbers, IntFromStringReadsWhole32BitNumbersOnly) {
    // The smallest int is written -2147483647 - 1 because the literal 2147483648 does not fit an
    // int and would take a wider type before the minus applies.
    const IntCase cases[] = {
        {"plain", L"42", 42, {}},
        {"leading blank and sign", L" -42", -42, {}},
        {"plus sign", L"+7", 7, {}},
        {"largest int", L"2147483647", 2147483647, {}},
        {"smallest int", L"-2147483648", -2147483647 - 1, {}},
        // long is 64-bit here: these fit a long but not an int and must still be refused.
        {"just above int", L"2147483648", 0, {"DUID::intFromString() : over/underflow in number: 2147483648"}},
        {"just below int", L"-2147483649", 0, {"DUID::intFromString() : over/underflow in number: -2147483649"}},
        {"beyond long", L"99999999999999999999999", 0,
         {"DUID::intFromString() : over/underflow in number: 99999999999999999999999"}},
        {"trailing letters", L"12ab", 0, {"DUID::intFromString() : invalid characters in number: 12ab"}},
        {"trailing blank", L"12 ", 0, {"DUID::intFromString() : invalid characters in number: 12 "}},
        {"no digits", L"x", 0, {"DUID::intFromString() : No digits were found in number: x"}},
        {"empty", L"", 0, {"DUID::intFromString() : No digits were found in number: "}},
        {"sign only", L"-", 0, {"DUID::intFromString() : No digits were found in number: -"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(DUID::intFromString(c.text), c.expected);
        EXPECT_EQ(log.errors(), c.errors);
    }
}

// expected is the sign for (a, b). The swapped call is derived from it, so the table needs no
// mirrored rows.
struct RevisionCase {
    std::wstring a, b;
    int expected;
};

// Missing parts count as 0, so "2" equals "2.0.0", and so does an empty part between dots, so
// "1..2" equals "1.0.2". "1.2" is below "1.10" because 2 < 10, where a text comparison would say
// the opposite.
TEST(DUIDNumbers, CompareRevisionsComparesDottedPartsAsNumbers) {
    const RevisionCase cases[] = {
        {L"1.2", L"1.10", -1}, {L"1.10", L"1.9", 1}, {L"10", L"9", 1},   {L"2", L"2.0", 0},
        {L"2", L"2.0.0", 0},   {L"", L"", 0},        {L"", L"0", 0},     {L"1..2", L"1.0.2", 0},
        {L"3", L"", 1},        {L"1.0.1", L"1", 1},  {L"007", L"7", 0},  {L"-1", L"0", -1},
    };
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=" << c.a.size() << " chars, expected " << c.expected);
        EXPECT_EQ(CompareRevisions(c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign. Sorting and std::max_element rely on that
        // consistency.
        EXPECT_EQ(CompareRevisions(c.b, c.a), -c.expected);
    }
    // Empty parts must be taken as 0 without a log line, although intFromString itself logs when
    // given an empty text.
    EXPECT_TRUE(log.errors().empty());
}

// "1.x" reads as 1.0 and so equals "1". In "1.99999999999" the second part overflows, reads as 0
// and lands below "1.1". Each unreadable part leaves one line.
TEST(DUIDNumbers, CompareRevisionsCountsUnreadablePartsAsZeroAfterLogging) {
    LogCapture log;
    EXPECT_EQ(CompareRevisions(L"1.x", L"1"), 0);
    EXPECT_EQ(CompareRevisions(L"1.99999999999", L"1.1"), -1);
    EXPECT_EQ(log.errors(), (Lines{"DUID::intFromString() : No digits were found in number: x",
                                   "DUID::intFromString() : over/underflow in number: 99999999999"}));
}

// What CompareRevisions compares in full, and what it would compare as if parts were 0.
TEST(DUIDNumbers, DottedRevisionsAreDecimalPartsBetweenSingleDots) {
    // A part of nine digits is accepted; the ten digits of 1234567890 below are refused, although
    // that value would still fit an int.
    for (const wchar_t* dotted : {L"4.0.1.5", L"7", L"0.0.0.0", L"007.1", L"123456789.1"})
        EXPECT_TRUE(IsDottedRevision(dotted)) << dotted;
    // Stricter than CompareRevisions, which quietly compares "", "-1" and texts with an empty
    // middle part. Digits outside ASCII do not count either.
    for (const wchar_t* other : {L"", L"banana", L"1.x", L"4..1", L".1", L"1.", L"-1", L"+1", L" 1", L"1 ", L"1234567890",
                                 L"١.2", L"1,2"})
        EXPECT_FALSE(IsDottedRevision(other)) << testing::PrintToString(std::wstring(other));
}

// The whole text must be a number: "1.5" is not cut to 1 but counts as 0, hence equal to "0".
TEST(DUIDNumbers, CompareNumbersTreatsUnparsableAsZeroSilently) {
    LogCapture log;
    EXPECT_EQ(DUID::CompareNumbers(L"9", L"10"), -1);
    EXPECT_EQ(DUID::CompareNumbers(L"10", L"9"), 1);
    EXPECT_EQ(DUID::CompareNumbers(L"-3", L"-3"), 0);
    EXPECT_EQ(DUID::CompareNumbers(L"abc", L"0"), 0);
    EXPECT_EQ(DUID::CompareNumbers(L"abc", L"1"), -1);
    EXPECT_EQ(DUID::CompareNumbers(L"1.5", L"0"), 0);
    EXPECT_EQ(DUID::CompareNumbers(L"99999999999", L"0"), 0);
    EXPECT_TRUE(log.errors().empty());
}

}  // namespace

namespace {

// The id ordering is a key order, not a revision order: "2.10" is a longer text than "10", so
// it sorts last although revision 10 is the higher one. Picking a DU's highest revision must
// compare revisions with CompareRevisions, never take the last id of a set.
TEST(DUIDNumbers, HighestRevisionIsDecidedByCompareRevisionsNotByIdOrder) {
    LogCapture log;
    const std::set<RevisionedID> revisions{RevisionedID(L"a-1-en-nu,9"), RevisionedID(L"a-1-en-nu,10"),
                                           RevisionedID(L"a-1-en-nu,2.10")};
    EXPECT_EQ(revisions.rbegin()->Revision(), L"2.10");
    // The lambda is a less-than on revisions: 2.10 is below 9 by its first part, and 9 is below
    // 10.
    const auto highest = std::max_element(revisions.begin(), revisions.end(), [](const auto& a, const auto& b) {
        return CompareRevisions(a.Revision(), b.Revision()) < 0;
    });
    EXPECT_EQ(highest->Revision(), L"10");
    EXPECT_TRUE(log.errors().empty());
}

}  // namespace
