// ScopeTest.cpp — timed and call scopes: their records, the silent scope, the scope chain
// and its order check, details and print form, written by a real log device into GLF files.
#include "Data.h"
#include "GlfFile.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"

#include <tralvo/Logger.h>
#include <tralvo/scope/Scope.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>

using namespace Tralvo400;
using Tralvo400::Context::get_data;
using tralvotest::glf_scope_tag;
using tralvotest::glf_severity;
using tralvotest::glf_text;

namespace {

// Each test asks `devices` for a device under its own name and reads the records back by that
// name, so tests don't see one another's records.
class ScopeTest : public testing::Test {
protected:
    static void TearDownTestSuite() {
        // Suites run after this one in the same process make the tests' recording devices.
        Admin::Devices::set_derod_maker(&tralvotest::RecordingDevice::make);
    }

    /// A builder whose records and thread device are `d`.
    static Scope::Builder builder(Admin::Device& d, const EventInfo& base = M) {
        // Rebuilds the event from `base`, keeping its importance, severity, log level, position
        // and feature but naming `d` as its device. Builder and event hold the address of `d`, so
        // the device must outlive the scopes made from them.
        Scope::Builder b(EventInfo(base.importance(), base.severity(), base.log_level(), base.at(), nullptr, true,
                                   false, ScopeBody, base.feature(), &d));
        // The event's device covers the scope's own records. This one becomes the thread's device,
        // so a plain M.logger() inside the scope also writes to `d`.
        b.device(&d);
        return b;
    }

    tralvotest::QuietEcho quiet;
    tralvotest::GlfDevices devices;
};

}  // namespace

TEST_F(ScopeTest, ATimedScopeWritesItsLabelOpeningAndItsLabelAndTimeClosing) {
    auto dev = devices.device("timed");
    {
        // The scope stands in its own block because its destructor writes the closing record,
        // which must be there before the records are read.
        Scope::TimedScope scope(builder(*dev), std::string("load config"));
        EXPECT_TRUE(scope.written());
        EXPECT_EQ(scope.name(), "load config") << "an empty builder name takes the label";
        // Compares addresses: the thread's current scope is this very object, not an equal copy.
        EXPECT_EQ(&get_data()->scope_info(), &scope.info());
        M.logger() << "inside";
    }
    // The thread may have no call state left, so the pointer is tested before it is used.
    EXPECT_FALSE(get_data() != nullptr && get_data()->scope_info().is_valid()) << "the chain is empty again";
    const auto records = devices.records("timed");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(glf_scope_tag(records[0]), "{");
    EXPECT_EQ(glf_text(records[0]), "load config");
    EXPECT_EQ(glf_text(records[1]), "inside");
    EXPECT_EQ(glf_scope_tag(records[2]), "}");
    // rfind with position 0 can match at the start alone, so this checks a prefix. The time after
    // it varies from run to run.
    EXPECT_EQ(glf_text(records[2]).rfind("load config: ", 0), 0u) << glf_text(records[2]);
    EXPECT_GT(glf_text(records[2]).size(), std::string("load config: ").size()) << "the elapsed time follows";
}

TEST_F(ScopeTest, AFilteredScopeIsSilentUnlessItClosesDuringAnException) {
    auto dev = devices.device("silent", 0);  // errors only
    {
        Scope::TimedScope quiet(builder(*dev), std::string("quiet work"));
        // The device takes errors, and a scope built on M is below that, so the opening record is
        // refused.
        EXPECT_FALSE(quiet.written());
        EXPECT_TRUE(quiet.info().is_valid()) << "a refused scope still opens and links";
    }
    EXPECT_TRUE(devices.records("silent").empty()) << "no closing record without an opening one";
    try {
        Scope::TimedScope failing(builder(*dev), std::string("failing work"));
        // The argument is kept although the scope is silent, and it turns up in the record written
        // at the end.
        failing.do_set_scope_arg("file", "a.ini");
        // Unwinding destroys `failing` before the handler runs, so its destructor sees the
        // exception in flight. It then writes one record that tells the whole story, since no
        // opening record went before it.
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    const auto records = devices.records("silent");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(glf_scope_tag(records[0]), " ") << "a plain record, neither opening nor closing";
    EXPECT_EQ(glf_severity(records[0]), "E") << "the exception severity";
    const std::string text = glf_text(records[0]);
    EXPECT_EQ(text.rfind("Uncaught Exception in SilentScope: failing work: ", 0), 0u) << text;
    EXPECT_NE(text.find(" Args=(file=\"a.ini\")"), std::string::npos) << text;
}

TEST_F(ScopeTest, AScopeClosingDuringAnExceptionRaisesItsSeverity) {
    auto dev = devices.device("raised");
    try {
        Scope::Builder b = builder(*dev);
        // Replaces the severity E, which the previous test gets without this call.
        b.exception_severity(Sev::Assert);
        Scope::TimedScope scope(b, std::string("step"));
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    const auto records = devices.records("raised");
    ASSERT_EQ(records.size(), 2u);
    // The opening record was written before the throw and keeps its blank severity. The closing
    // one, written during unwinding, is raised to A.
    EXPECT_EQ(glf_severity(records[0]), " ");
    EXPECT_EQ(glf_severity(records[1]), "A");
}

TEST_F(ScopeTest, ScopesClosedOutOfOrderAreReportedAndClearTheChain) {
    auto dev = devices.device("order");
    // Held in optionals so that the test can destroy them in an order that block scope would not
    // allow.
    std::optional<Scope::TimedScope> outer, inner;
    outer.emplace(builder(*dev), std::string("outer"));
    inner.emplace(builder(*dev), std::string("inner"));
    EXPECT_EQ(inner->info().depth(), 1u);
    EXPECT_EQ(&inner->previous_scope_updater(), &outer->info());
    // The inner scope is still current, so destroying the outer one gives the first report and
    // clears the chain. The inner one then no longer finds itself current either and gives the
    // second.
    outer.reset();
    inner.reset();
    EXPECT_FALSE(get_data() != nullptr && get_data()->scope_info().is_valid());
    int reports = 0;
    // Skips the scopes' own opening and closing records and counts the reports.
    for (const auto& r : devices.records("order"))
        if (glf_text(r) == "Scopes were closed out-of-order. Tralvo workflow data may have been corrupted.") {
            ++reports;
            EXPECT_EQ(glf_severity(r), "A");
        }
    EXPECT_EQ(reports, 2) << "each destruction found another scope current";
}

TEST_F(ScopeTest, NestedScopesCountDepthAndTicksAndCarryTheirDetails) {
    auto dev = devices.device("nested");
    {
        Scope::Builder b = builder(*dev);
        // A name given to the builder wins over the label for name(). The label is still the text
        // of the opening record, as the first record shows.
        b.name("outer op");
        Scope::TimedScope outer(b, std::string("label ignored for the name"));
        EXPECT_EQ(outer.name(), "outer op");
        EXPECT_EQ(outer.info().depth(), 0u);
        EXPECT_EQ(outer.info().minor_depth(), 1u) << "copied after the opening record";
        {
            // The nested scope has stack depth 1 below the outer 0, and its minor depth goes from
            // 1 to 2.
            Scope::TimedScope inner(builder(*dev), std::string("inner"));
            EXPECT_EQ(inner.info().depth(), 1u);
            EXPECT_EQ(inner.info().minor_depth(), 2u);
            EXPECT_TRUE(inner.do_set_scope_var("rows", "12"));
            EXPECT_TRUE(inner.do_set_scope_result("ok"));
            EXPECT_TRUE(inner.do_set_scope_setting("mode", "fast"));
            EXPECT_TRUE(inner.do_set_scope_error("late \"warning\""));
            EXPECT_EQ(inner.scope_settings().at("mode"), "fast");
            EXPECT_FALSE(inner.do_update_pemsa_record_outgoing_connection_ids(std::string(500, 'A')))
                << "no statistics action";
            std::ostringstream printed;
            printed << inner;
            // StackTrace[1] is the inner scope's depth. Neither builder names a step, so the major
            // counters stay 0 and the minor ones have reached 2. The quotes inside the error text
            // are not escaped.
            EXPECT_EQ(printed.str(),
                      "StackTrace[1] T0.2-D0.2 / Show == [inner] Result=ok Vars=(rows=\"12\") "
                      "Settings=(mode=\"fast\")\nError=late \"warning\"");
        }
    }
    const auto records = devices.records("nested");
    // In order: outer opens, inner opens, inner closes, outer closes. Index 2 is therefore the
    // inner closing record, which carries the details set above.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(glf_text(records[0]), "label ignored for the name");
    EXPECT_EQ(glf_text(records[2]).rfind("inner: ", 0), 0u);
    EXPECT_NE(glf_text(records[2]).find(" Result=ok Vars=(rows=\"12\") Settings=(mode=\"fast\")\nError=late"),
              std::string::npos)
        << glf_text(records[2]);
    EXPECT_EQ(glf_severity(records[2]), "E") << "an error raises the scope's severity";
}

TEST_F(ScopeTest, CallScopesSayStartEndDirectionAndResponse) {
    auto dev = devices.device("calls");
    Context::Step from;
    from.name = {"client", "send"};
    struct Case {
        bool outgoing;
        bool noResponse;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {true, true, "START OUTGOING CALL svc.op (NO RESPONSE) FROM [client.send#",
         "END OUTGOING CALL svc.op (NO RESPONSE) SPENT ["},
        {false, false, "START INCOMING CALL svc.op FROM [client.send#", "END INCOMING CALL svc.op SPENT ["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Sets the host and leaves the other parts of the id alone. The expected texts stop at
        // "#", so they do not depend on how the id is printed.
        from.id.host = "h";
        Scope::Builder b = builder(*dev);
        b.name("svc.op");
        { Scope::CallScope call(b, c.outgoing, from, c.noResponse); }
    }
    const auto records = devices.records("calls");
    // Each case opens and closes one scope, so case i has its start at record 2i and its end at 2i
    // + 1. The caller is named at the start, the time spent at the end, and the missing response
    // in both.
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(glf_text(records[2 * i]).rfind(cases[i].start, 0), 0u) << glf_text(records[2 * i]);
        EXPECT_EQ(glf_text(records[2 * i + 1]).rfind(cases[i].end, 0), 0u) << glf_text(records[2 * i + 1]);
    }
}

TEST_F(ScopeTest, AnIncomingCallTakesTheThreadsCalleeAndAStepScopeEntersItsStep) {
    auto dev = devices.device("steps");
    {
        Scope::Builder app = builder(*dev);
        app.step("app", "run").do_architect("Ann");
        // Opening the scope enters the builder's step app.run and sets the architect for the
        // thread; both last until `root` is destroyed.
        Scope::TimedScope root(app, std::string("run"));
        EXPECT_EQ(get_data()->callee().name, (Context::StepName{"app", "run"}));
        EXPECT_EQ(get_data()->architect(), "Ann");
        Scope::Builder b = builder(*dev);
        b.name("svc.op");
        // An incoming call (`false`) with an empty calling step. It takes the callee from the
        // thread, so its text says TO [app.run#...] and has no FROM part.
        Scope::CallScope call(b, false, Context::Step());
        EXPECT_EQ(call.value().callee().name, (Context::StepName{"app", "run"}));
    }
    // Either outcome is accepted: the thread's call state is gone, or it is still there with an
    // empty root.
    EXPECT_TRUE(get_data() == nullptr || get_data()->root().empty()) << "the root step is left";
    EXPECT_TRUE(get_data() == nullptr || get_data()->architect().empty()) << "the architect is put back";
    const auto records = devices.records("steps");
    ASSERT_EQ(records.size(), 4u);
    // Record 0 opens the root scope, so the call's start is record 1. The call was declared later
    // and closes first, before the root.
    EXPECT_EQ(glf_text(records[1]).rfind("START INCOMING CALL svc.op TO [app.run#", 0), 0u) << glf_text(records[1]);
}
