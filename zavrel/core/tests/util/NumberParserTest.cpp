// NumberParserTest.cpp — decimal parsing of wide texts for the seed readers: 32- and 64-bit
// ranges, refusals, and the throwing forms.
#include <zavrel/core/util/NumberParser.h>

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <limits>

// Feeds each text to the 32-bit and the 64-bit parser side by side, so a number that fits only the
// wider type shows up as a refusal by one and a value from the other. A second test covers the
// forms that return the number directly and throw Poco::SyntaxException instead of answering
// false.
TEST(NumberParserTest, AcceptsDecimalIntegersWithinTheirRange) {
    struct Case {
        const wchar_t* text;
        bool fits32;
        bool fits64;
        std::int64_t value;
    };
    const Case cases[] = {
        {L"42", true, true, 42},
        {L"-17", true, true, -17},
        {L"2147483647", true, true, 2147483647},
        {L"2147483648", false, true, 2147483648LL},  // 2 GiB: beyond 32 bits only
        {L"3221225472", false, true, 3221225472LL},
        {L"9223372036854775807", false, true, std::numeric_limits<std::int64_t>::max()},
        {L"9223372036854775808", false, false, 0},
        {L"", false, false, 0},
        {L"12kb", false, false, 0},
        {L"four", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        int value32 = 0;
        std::int64_t value64 = 0;
        EXPECT_EQ(PocoWrapper::NumberParser::tryParse(c.text, value32), c.fits32);
        EXPECT_EQ(PocoWrapper::NumberParser::tryParse64(c.text, value64), c.fits64);
        // A value is compared only after a success, so the table makes no promise about the output
        // of a refused parse; the 0 in the refused rows is a filler.
        if (c.fits32) {
            EXPECT_EQ(value32, c.value);
        }
        if (c.fits64) {
            EXPECT_EQ(value64, c.value);
        }
    }
}

TEST(NumberParserTest, ParseThrowsTheSyntaxErrorForNonNumbers) {
    EXPECT_EQ(PocoWrapper::NumberParser::parse(L"2048"), 2048);
    EXPECT_EQ(PocoWrapper::NumberParser::parse64(L"4294967296"), 4294967296LL);
    EXPECT_THROW(PocoWrapper::NumberParser::parse(L"ten"), Poco::SyntaxException);
    // 4294967296 is 2 to the power of 32: parse64 returns it above, while parse reports the
    // overflow with the same exception as a text without digits.
    EXPECT_THROW(PocoWrapper::NumberParser::parse(L"4294967296"), Poco::SyntaxException);
    EXPECT_THROW(PocoWrapper::NumberParser::parse64(L""), Poco::SyntaxException);
}
