// TraceTest.cpp — trace parameters and texts, the message log and the assertion report format.
#include <corvak/SAssert.h>
#include <corvak/STrace.h>

#include "CorvakTestSupport.h"

namespace {

using namespace corvaktest;

TEST(TraceTest, HelperFillsNumberedPlaceholders) {
    const SLibString text = STraceHelper(LT("open %1 failed: %2 (%3) %4%"), STraceParameter(LT("a.txt")),
                                         STraceParameter(5ul), STraceParameter());
    EXPECT_TRUE(text == LT("open a.txt failed: 5 () %4%"));
    EXPECT_TRUE(STraceParameter().IsEmpty());
    EXPECT_FALSE(STraceParameter(LT("")).IsEmpty());
    EXPECT_TRUE(STraceParameter(4294967295ul).GetText() == LT("4294967295"));
}

TEST(TraceTest, WithoutALoggerNothingIsWrittenOrAsked) {
    EXPECT_FALSE(ShouldAssert());
    EXPECT_FALSE(SLog(1, 2, 33000, LT("a"), LT("b")));
    STraceObj trace(10, __FILE__, __LINE__, 0);
    trace("text %1", STraceParameter(LT("x")));  // goes nowhere and throws nothing
    trace(u"wide %1");
}

TEST(TraceTest, AssertionReportFormat) {
    AssertCapture capture;
    ASSERT_TRUE(ShouldAssert());
    SAssert("file.cpp", 12, "x > 0");
    SAssert("file.cpp", 13, "y", "eight-bit");
    SAssert("file.cpp", 14, "z", u"sixteen-bit \u00E9");
    ASSERT_EQ(capture.reports().size(), 3u);
    EXPECT_EQ(capture.reports()[0], "assert failure: (file.cpp:12). (x > 0 : no message).");
    EXPECT_EQ(capture.reports()[1], "assert failure: (file.cpp:13). (y : eight-bit).");
    EXPECT_EQ(capture.reports()[2], "assert failure: (file.cpp:14). (z : sixteen-bit \xC3\xA9).");
}

} // namespace
