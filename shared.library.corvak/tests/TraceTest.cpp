// TraceTest.cpp — the printf-to-placeholder conversion, substitution (parameters as data),
// parameter texts, assertion report texts and stack dump texts.
#include <corvak/SAssert.h>
#include <corvak/SDateTime.h>
#include <corvak/SStackWalk.h>
#include <corvak/STrace.h>

#include "CorvakTestSupport.h"
#include "StackOutput.h"
#include "TraceText.h"

#include <string>
#include <vector>

namespace {

using namespace corvaktest;

// One row per format; the expected text is what STraceHelper makes of the format and its
// parameters.
struct FormatCase {
    const char* format;
    std::vector<const char*> parameters;  // nullptr: an empty parameter
    const char* expected;
};

TEST(TraceTest, PrintfConversionAndSubstitution) {
    // Printf conversions are numbered by position and their width and precision are not applied:
    // "%5.2f and %ld" acts as "%1 and %2" and takes "1.50" and "7" as they are. In "rate %d%%."
    // the later percent signs are numbered too, and with one parameter "%2" and "%3" stay as text.
    const FormatCase cases[] = {
        {"value %d of %s", {"5", "x"}, "value 5 of x"},
        {"%5.2f and %ld", {"1.50", "7"}, "1.50 and 7"},
        {"%lu%s", {"a", "b"}, "ab"},
        {"%d%%", {"5"}, "%d%%"},  // the last "%" ends the text: the format stays as written
        {"rate %d%%.", {"5"}, "rate 5%2%3"},
        {"100 % of %d", {"5"}, "100 % of %d"},
        {"%1 of %2", {"a", "b"}, "a of b"},
        {"(%2,%1)", {"a", "b"}, "(a,b)"},
        {"%.3s", {"abc"}, "abc"},
        {"^%1", {"p"}, "p"},
        {"^^%1", {"p"}, "^p"},
        {"%7 %1", {"a", "b", "c"}, "%7 a"},  // "%7 " stops the conversion; no seventh value
        {"x %1 y", {"a", "b"}, "x a y"},     // surplus values are not shown
        {"%1 %2", {"a", nullptr, "b"}, "a b"},
        {"%s and %s", {"a"}, "a and %2"},  // a placeholder without a parameter stays as text
        // Parameters are data: placeholders, conversions and carets inside them stay as they are.
        {"v=%s w=%s", {"%2 %s %n ^x", "w"}, "v=%2 %s %n ^x w=w"},
        {"%s%s", {"%1", "%1"}, "%1%1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<STraceParameter> parameters;
        // An empty parameter takes no number: with "a", nullptr and "b", the placeholder %2 gets
        // "b".
        for (const char* p : c.parameters)
            parameters.push_back(p == nullptr ? STraceParameter() : STraceParameter(lib(p)));
        // The call below passes twelve parameters, so short rows are filled up with empty ones,
        // which count as not given.
        while (parameters.size() < 12)
            parameters.emplace_back();
        const SLibString text = STraceHelper(c.format, parameters[0], parameters[1], parameters[2], parameters[3],
                                             parameters[4], parameters[5], parameters[6], parameters[7],
                                             parameters[8], parameters[9], parameters[10], parameters[11]);
        EXPECT_EQ(narrow(text), c.expected);
    }
    // Without parameters the format is used as it stands.
    EXPECT_EQ(narrow(STraceHelper("50% done ^x")), "50% done ^x");
}

TEST(TraceTest, TwelveParametersAndAnOverlongRecordIsCut) {
    // Plain integers convert to parameters on their own. Nine one-digit and three two-digit
    // numbers give 15 characters.
    const SLibString twelve = STraceHelper("%d%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(narrow(twelve), "123456789101112");

    // With the two brackets the text has 200002 characters. The check needs kMaxTraceUnits to stay
    // at or below 200000, since the second call cuts the bare text; for a larger limit, lengthen
    // this string.
    const std::string big(200000, 'x');
    const SLibString text = STraceHelper("<%s>", STraceParameter(lib(big.c_str())));
    EXPECT_EQ(narrow(text).size(), detail::kMaxTraceUnits);
    EXPECT_EQ(narrow(detail::cutToRecord(lib(big.c_str()))).size(), detail::kMaxTraceUnits);
}

TEST(TraceTest, ParameterTexts) {
    // IsEmpty() tells whether a parameter was given, not whether its text is empty: an empty
    // string, and below even a null char pointer, count as given and print as "".
    EXPECT_TRUE(STraceParameter().IsEmpty());
    EXPECT_FALSE(STraceParameter(LT("")).IsEmpty());
    EXPECT_EQ(narrow(STraceParameter(true).GetString()), "true");
    EXPECT_EQ(narrow(STraceParameter(false).GetString()), "false");
    EXPECT_EQ(narrow(STraceParameter(static_cast<const char*>(nullptr)).GetString()), "");
    EXPECT_FALSE(STraceParameter(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(narrow(STraceParameter(-42).GetString()), "-42");
    // The largest unsigned 32-bit value; read as a signed 32-bit number it would print as -1. The
    // next value needs more than 32 bits.
    EXPECT_EQ(narrow(STraceParameter(4294967295ul).GetString()), "4294967295");
    EXPECT_EQ(narrow(STraceParameter(-9000000000LL).GetString()), "-9000000000");
    EXPECT_EQ(narrow(STraceParameter('c').GetString()), "c");
    EXPECT_EQ(narrow(STraceParameter(L"wide").GetString()), "wide");
    EXPECT_EQ(narrow(STraceParameter(SDateTime()).GetString()), "invalid-date-time");
    const int target = 0;
    // The address differs from run to run, so only the presence of a text is checked.
    EXPECT_FALSE(STraceParameter(static_cast<const void*>(&target)).GetString().isEmpty());
}

TEST(TraceTest, AssertionReportFormat) {
    // Must exist before the SAssert calls, whose reports it collects in order.
    AssertCapture capture;
    ASSERT_TRUE(ShouldAssert());
    SAssert("x.cpp", 12, "p != 0");
    SAssert("file.cpp", 13, "y", "eight-bit %1");
    SAssert("file.cpp", 14, "z", u"sixteen-bit \u00E9");
    ASSERT_EQ(capture.reports().size(), 3u);
    EXPECT_EQ(capture.reports()[0], "assert failure: (x.cpp:12). (p != 0 : no message).");
    EXPECT_EQ(capture.reports()[1], "assert failure: (file.cpp:13). (y : eight-bit %1).");
    EXPECT_EQ(capture.reports()[2], "assert failure: (file.cpp:14). (z : sixteen-bit \xC3\xA9).");
}

TEST(TraceTest, StackDumpWithoutEngineCarriesTheErrorLines) {
    SStackWalk walk;
    SLibString text;
    // The result is true although no dump was made; the caller learns of the error only from the
    // text. The expected text holds where dbgeng.dll cannot be loaded.
    EXPECT_TRUE(walk.StackWalkAll(text, 1));
    EXPECT_EQ(narrow(text), "\nCould not generate the stack dump because of an error: \n"
                            "Could not load dbgeng.dll. Ensure that the windbg sdk is installed and on the path\n");
    SLibString again;
    EXPECT_TRUE(walk.StackWalkAll(nullptr, again, 0));
    EXPECT_TRUE(again == text);
}

TEST(TraceTest, StackOutputKeepsHeaderDropsSkippedFramesAcrossPieces) {
    StringOutputCallbacks output;
    output.Reset(1);  // keep 2, then drop 2
    output.Output(1, "thread 0\r\ncolumns\n00 frame");
    // Pieces need not end at line breaks: "00 frame" and this "A" form one line, which is dropped
    // whole. The blank line leaves no trace, "\r\n" became "\n", and the unfinished "03 frameD"
    // still comes out with a line break.
    output.Output(1, "A\n01 frameB\n\n");
    output.Output(1, "02 frameC\n03 frameD");
    EXPECT_EQ(narrow(output.Text()), "\nthread 0\ncolumns\n01 frameB\n02 frameC\n03 frameD\n");
}

} // namespace
