// EventFilterTest.cpp — activation status, thresholds and the log and trace tests.
#include "Data.h"
#include "EventStatus.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"

#include <tralvo/admin/Device.h>
#include <tralvo/scope/WithDevice.h>

#include <gtest/gtest.h>

using namespace Tralvo400;
using namespace Tralvo400::Admin;

namespace {

// The two numbers use different scales. For trace, -1 is none, 0 error, 2 path and 3 debug; a log
// value of 1 lets Fatal and Error through but holds back Warning.
ActivationConfig levels(int trace, int log) {
    ActivationConfig c;
    c.trace_severity(trace);
    c.log_severity(log);
    return c;
}

// Only the scope tag varies. Importance M with a regular feature passes a debug threshold, so a
// rejection in the scope-only test can come only from the tag.
EventInfo scoped(std::int32_t tag) {
    return EventInfo(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, tag, FeatureRegular,
                     nullptr);
}

}  // namespace

// An event passes when its trace level is not more detailed than the threshold. Threshold 2 takes
// path and info events but not debug ones; XS counts as debug and needs 3.
TEST(EventFilterTest, TraceTestAgainstTheConfiguredThreshold) {
    const struct {
        const char* name;
        int threshold;
        const EventInfo& event;
        bool passes;
    } cases[] = {
        {"path threshold, debug event", 2, Quenex_Trace_Debug, false},
        {"path threshold, path event", 2, Quenex_Trace_Path, true},
        {"path threshold, info event", 2, Quenex_Trace_Info, true},
        {"error threshold, info event", 0, Quenex_Trace_Info, false},
        {"error threshold, error event", 0, Quenex_Trace_Error, true},
        {"none threshold, error event", -1, Quenex_Trace_Error, false},
        {"debug threshold, XS event", 3, XS, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EventStatus status(c.event, levels(c.threshold, 1));
        EXPECT_EQ(status.trace_test(), c.passes);
    }
}

// The two tests are independent: with tracing at -1 an Error event is still logged but not traced,
// and with the log threshold at -1 even Fatal is not logged.
TEST(EventFilterTest, LogTestDecidesEvenWhenTracingIsOff) {
    const ActivationConfig off = levels(-1, 1);
    EXPECT_TRUE(EventStatus(Quenex_Log_Fatal, off).log_test());
    EXPECT_TRUE(EventStatus(Quenex_Log_Error, off).log_test());
    EXPECT_FALSE(EventStatus(Quenex_Log_Warning, off).log_test());
    EXPECT_FALSE(EventStatus(Quenex_Log_Error, off).trace_test());
    EXPECT_FALSE(EventStatus(Quenex_Log_Fatal, levels(0, -1)).log_test()) << "log threshold none";
}

// Levels 1 to 3 change the thresholds, while -1, 0 and 9 leave the configured 3 and 1 alone.
// Medium, for example, lowers trace from 3 to 0 and raises log from 1 to 3.
TEST(EventFilterTest, AStatisticsLevelOverridesTheConfiguration) {
    const ActivationConfig debug = levels(3, 1);
    const struct {
        const char* name;
        int contextLevel;
        int trace, log;
    } cases[] = {
        {"unset", -1, 3, 1}, {"none", 0, 3, 1}, {"low", 1, 0, 1},
        {"medium", 2, 0, 3}, {"high", 3, 3, 3}, {"out of range", 9, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStatus status(M, debug);
        // The level is applied to a status that already exists, so it must be set before the
        // thresholds are read.
        status.context_level(c.contextLevel);
        EXPECT_EQ(status.trace_threshold(), c.trace);
        EXPECT_EQ(status.log_threshold(), c.log);
    }
    // Starting from none, both thresholds are raised to 3, so a high level works even where the
    // configuration has switched everything off.
    EventStatus lowConfig(M, levels(-1, -1));
    lowConfig.context_level(3);
    EXPECT_EQ(lowConfig.trace_threshold(), 3) << "the higher of configuration and level";
    EXPECT_EQ(lowConfig.log_threshold(), 3);
}

TEST(EventFilterTest, FeatureMaskAndScopeOnly) {
    ActivationConfig c = levels(3, 1);
    const EventInfo admin(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody,
                          FeatureAdmin, nullptr);
    EXPECT_FALSE(EventStatus(admin, c).trace_test()) << "the default mask lets regular events only";
    // The mask holds one bit per feature, and setting it replaces the old mask. With only the
    // admin bit set, the regular event M no longer passes.
    c.feature_mask(1 << FeatureAdmin);
    EXPECT_TRUE(EventStatus(admin, c).trace_test());
    EXPECT_FALSE(EventStatus(M, c).trace_test());

    ActivationConfig scopes = levels(3, 1);
    // Open and close events still pass. Path and body events are dropped, although the debug
    // threshold alone would let them through.
    scopes.scope_only(true);
    EXPECT_FALSE(EventStatus(M, scopes).trace_test());
    EXPECT_TRUE(EventStatus(scoped(ScopeOpen), scopes).trace_test());
    EXPECT_TRUE(EventStatus(scoped(ScopeClose), scopes).trace_test());
    EXPECT_FALSE(EventStatus(scoped(ScopePath), scopes).trace_test());
}

TEST(EventFilterTest, EchoNamesTheThresholds) {
    tralvotest::QuietEcho quiet;
    Debug::set_echo(true);
    // The constructor itself writes the echo lines, so the status is built only for that effect
    // and is not used afterwards. Trace 2 is echoed as PATH and log 7 as INFO.
    const std::string out = tralvotest::capturedStdout([] { EventStatus status(M, levels(2, 7)); });
    EXPECT_NE(out.find("Derod::EventStatus:traceSeverity: PATH"), std::string::npos) << out;
    EXPECT_NE(out.find("Derod::EventStatus::logSeverity: INFO"), std::string::npos) << out;
}

TEST(EventFilterTest, AnEventIsDecidedByItsOwnDeviceOrTheThreadsDevice) {
    tralvotest::QuietEcho quiet;
    tralvotest::RecordingDevice& main = tralvotest::mainDevice();
    State verbose;
    verbose.config.activation.trace_severity(3);
    Device chatty(verbose);
    // Takes its scales from Quenex_Trace_Debug and adds the device, so the different answers below
    // come from the device alone.
    const EventInfo debugOnChatty(Quenex_Trace_Debug.importance(), Quenex_Trace_Debug.severity(),
                                  QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody, FeatureRegular, &chatty);
    EXPECT_TRUE(debugOnChatty.would_trace()) << "the event's device decides, not the thread's";
    EXPECT_FALSE(Quenex_Trace_Debug.would_trace()) << "the main device traces errors only";
    // Remembers how often the main device was asked, so that the last check can show that chatty
    // answered alone.
    const int before = main.asked;
    {
        // While the guard lives, chatty is this thread's device, and the constant that failed
        // above now passes. The guard takes chatty's address, so chatty is declared first and
        // outlives it.
        Scope::WithDevice guard(&chatty);
        EXPECT_TRUE(Quenex_Trace_Debug.would_trace());
    }
    EXPECT_EQ(main.asked, before);
}
