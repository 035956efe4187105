// EventInfoTest.cpp — events: normalisation, trace levels, adjusted copies and print forms.
#include <tralvo/EventInfo.h>

#include "SettingsReader.h"

#include "Printed.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Tralvo400;

using tralvotest::printed;

// Each value out of range falls back to its own default and not to the nearest end of its scale:
// importance 9 becomes M, not XL, and severity 7 becomes None, not Assert. The fields are checked
// independently of each other.
TEST(EventInfoTest, ConstructionNormalisesOutOfRangeScales) {
    const EventInfo e(static_cast<Imp>(9), static_cast<Sev>(7), static_cast<QuenexLogLevel>(-5), At(), nullptr, true,
                      false, 12, 40, nullptr);
    EXPECT_EQ(e.importance(), Imp::M);
    EXPECT_EQ(e.severity(), Sev::None);
    EXPECT_EQ(e.log_level(), QuenexLogLevel::Info);
    EXPECT_EQ(e.scope_tag(), ScopeBody);
    EXPECT_EQ(e.feature(), FeatureRegular);
    // Checked at compile time: with 8-byte pointers the limit is 96 bytes, so a field that pushes
    // the event beyond it breaks the build.
    static_assert(sizeof(EventInfo) <= 12 * sizeof(void*), "an event stays a small value");
}

// Severity decides first, so Error and Assert give level Error whatever their importance. Without
// such a severity, XS and S give Debug and M to XL give Info. An event with all scales none has
// level None.
TEST(EventInfoTest, TraceLevelOfTheConstants) {
    const struct {
        const char* name;
        const EventInfo& event;
        QuenexTraceLevel expected;
    } cases[] = {
        {"Error", Error, QuenexTraceLevel::Error},        {"Assert", Assert, QuenexTraceLevel::Error},
        {"XS", XS, QuenexTraceLevel::Debug},              {"S", S, QuenexTraceLevel::Debug},
        {"M", M, QuenexTraceLevel::Info},                 {"L", L, QuenexTraceLevel::Info},
        {"XL", XL, QuenexTraceLevel::Info},               {"Path", Quenex_Trace_Path, QuenexTraceLevel::Path},
        {"Log_Info (all scales none)", Quenex_Log_Info, QuenexTraceLevel::None},
        {"Trace_Error", Quenex_Trace_Error, QuenexTraceLevel::Error},
        {"Trace_Debug", Quenex_Trace_Debug, QuenexTraceLevel::Debug},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.traceSeverity(), c.expected);
    }
}

TEST(EventInfoTest, TraceSeverityCopyTakesScalesFromTheLevelConstant) {
    const At here("a.cpp", 3, "f");
    const EventInfo base(Imp::XL, Sev::Assert, QuenexLogLevel::Warning, here, "label", false, true, ScopeOpen,
                         FeatureAdmin, nullptr);
    // With an argument, traceSeverity returns a copy set to that level. A level beyond the scale,
    // such as 5, gives the scales of an error event, and the ScopeOpen tag of the base is replaced
    // too.
    const EventInfo outside = base.traceSeverity(static_cast<QuenexTraceLevel>(5));
    EXPECT_EQ(outside.importance(), Imp::M);
    EXPECT_EQ(outside.severity(), Sev::Error);
    EXPECT_EQ(outside.scope_tag(), ScopeBody);

    // Level None clears importance and severity only. Log level, text, position, the two flags and
    // the feature are carried over from the base.
    const EventInfo none = base.traceSeverity(QuenexTraceLevel::None);
    EXPECT_EQ(none.importance(), Imp::None);
    EXPECT_EQ(none.severity(), Sev::None);
    EXPECT_EQ(none.log_level(), QuenexLogLevel::Warning) << "the log level stays";
    EXPECT_STREQ(none.text(), "label");
    EXPECT_EQ(none.at().line, 3);
    EXPECT_FALSE(none.active());
    EXPECT_TRUE(none.alert());
    EXPECT_EQ(none.feature(), FeatureAdmin);

    // Path is carried by the scope tag and Debug by importance XS, so this tag has to change along
    // with the scales.
    EXPECT_EQ(base.traceSeverity(QuenexTraceLevel::Path).scope_tag(), ScopePath);
    EXPECT_EQ(base.traceSeverity(QuenexTraceLevel::Debug).importance(), Imp::XS);
}

TEST(EventInfoTest, AdjustedCopiesFollowTheirMode) {
    // The mode compares the new value with the old one. S lies below M, so OnlyHigher keeps M
    // while Always and OnlyLower take S.
    EXPECT_EQ(M.with_importance(Imp::S, EventInfo::Always).importance(), Imp::S);
    EXPECT_EQ(M.with_importance(Imp::S, EventInfo::OnlyHigher).importance(), Imp::M);
    EXPECT_EQ(M.with_importance(Imp::S, EventInfo::OnlyLower).importance(), Imp::S);
    EXPECT_EQ(Warning.as_error(EventInfo::OnlyHigher).severity(), Sev::Error);
    // Assert is already above Error, so raising to error must not weaken it.
    EXPECT_EQ(Assert.as_error(EventInfo::OnlyHigher).severity(), Sev::Assert);
    EXPECT_EQ(S.as_xl(EventInfo::OnlyHigher).importance(), Imp::XL);
    // raise_to_error changes the event in place, unlike the calls above, which return a copy. The
    // test therefore works on local copies of the library's constants.
    EventInfo e = Warning;
    e.raise_to_error();
    EXPECT_EQ(e.severity(), Sev::Error);
    EventInfo a = Assert;
    a.raise_to_error();
    EXPECT_EQ(a.severity(), Sev::Assert);
}

// The importance mark comes first, then the severity mark or, for a scope event, its brace, then
// the text and any feature that is not regular. An empty text is left out like a missing one, and
// a position is put in front only if it is set.
TEST(EventInfoTest, PrintForms) {
    const At here("file.cpp", 42, "run");
    const struct {
        const char* name;
        EventInfo event;
        const char* expected;
    } cases[] = {
        {"Warning", Warning, "{'>='/'W'}"},
        {"Success", Success, "{'=='}"},
        {"M without severity", M, "{'=='/' '}"},
        {"no importance", Quenex_Log_Info, "{'  '/' '}"},
        {"with position and text", EventInfo(EventInfo(Error, here), "boom"), "file.cpp:42:run: {'>>'/'E'/'boom'}"},
        {"scope open with feature",
         EventInfo(Imp::L, Sev::Success, QuenexLogLevel::None, At(), nullptr, true, false, ScopeOpen, FeatureContext,
                   nullptr),
         "{'>='/'{'/FeatureContext}"},
        {"scope close", EventInfo(Imp::XS, Sev::Success, QuenexLogLevel::None, At(), "", true, false, ScopeClose,
                                  FeatureAdmin, nullptr),
         "{'<<'/'}'/FeatureAdmin}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed(c.event), c.expected);
    }
}

// Missing and empty texts both print as "-", and a negative line prints as 0. The unit "u" appears
// in neither format.
TEST(AtTest, PrintFormsInBothFormats) {
    ensure_started();
    const struct {
        const char* name;
        At at;
        const char* cxx;
        const char* java;
    } cases[] = {
        {"nothing", At(), "-", "-"},
        {"file only, line 0", At("a.cpp", 0), "a.cpp:0:-", "at -(a.cpp:0)"},
        {"negative line", At("a.cpp", -4, "f"), "a.cpp:0:f", "at f(a.cpp:0)"},
        {"unit only", At(nullptr, 5, nullptr, "u"), "-:5:-", "at -(-:5)"},
        {"empty texts", At("", 7, ""), "-:7:-", "at -(-:7)"},
        {"full", At("Cls.java", 12, "meth"), "Cls.java:12:meth", "at meth(Cls.java:12)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The format is a global switch, so each case sets it explicitly before printing and does
        // not rely on what the case before left behind.
        Debug::set_java_at_format(false);
        EXPECT_EQ(printed(c.at), c.cxx);
        Debug::set_java_at_format(true);
        EXPECT_EQ(printed(c.at), c.java);
    }
    // Puts the C++ format back, since the switch would otherwise change how positions print in
    // later tests.
    Debug::set_java_at_format(false);
}

TEST(ScaleTextTest, MarksAndOutOfScaleValues) {
    EXPECT_STREQ(imp_text(-1), "  ");
    EXPECT_STREQ(imp_text(4), ">>");
    EXPECT_STREQ(imp_text(5), "??");
    EXPECT_STREQ(sev_text(0), " ");
    EXPECT_STREQ(sev_text(3), "A");
    EXPECT_STREQ(sev_text(-2), "?");
    EXPECT_STREQ(scope_tag_text(3), " ");
    EXPECT_STREQ(scope_tag_text(4), "?");
    EXPECT_STREQ(feature_text(2), "FeatureAdmin");
    EXPECT_STREQ(feature_text(3), "?");
}
