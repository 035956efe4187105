// ScopeStepTest.cpp — steps, ticks and depths of a thread's call state, and their print forms.
#include "CallScopeStack.h"
#include "Data.h"
#include "PrintForms.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"
#include "TextShape.h"

#include <tralvo/Settings.h>
#include <tralvo/scope/Builder.h>
#include <tralvo/scope/WithStep.h>

#include "Printed.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace Tralvo400;
using namespace Tralvo400::Context;
using Tralvo400::Interceptors::Call;

namespace {

using tralvotest::printed;

// Both names may be empty; the table test below passes empty ones. The builder comes back by
// value, so each test keeps it in a local declared before the WithStep that receives its address
// and it outlives that scope.
Scope::Builder named(const std::string& component, const std::string& method) {
    Scope::Builder b(M);
    b.step(component, method);
    return b;
}

// The fixture is built anew for each test, so `quiet` is in force before SetUp asks for the main
// device and until the test has ended.
class ScopeStepTest : public testing::Test {
protected:
    void SetUp() override { tralvotest::mainDevice(); }
    tralvotest::QuietEcho quiet;
};

}  // namespace

TEST_F(ScopeStepTest, RootThenPushedStepThenBack) {
    // Switched on before the capture starts, so the lines the switch itself writes stay out of
    // `out`. The Info lines looked for at the end need this level.
    Debug::set_info(true);
    std::string out;
    out = tralvotest::capturedStdout([&] {
        const Scope::Builder app = named("app", "run");
        Scope::WithStep root(app, &app);
        Data& d = *get_data();
        EXPECT_EQ(d.major_tick(), 0u);
        EXPECT_EQ(d.major_depth(), 0u);
        // Setting the root makes the same step root and callee. Nothing called it, so the caller
        // is empty and both major counters are still 0.
        EXPECT_EQ(d.root(), d.callee());
        EXPECT_TRUE(d.caller().empty());
        EXPECT_EQ(d.root().id.step_id, 1);
        // A copy, because the callee changes during the push and the later comparisons need the
        // step as it was.
        const Step rootStep = d.root();
        // Two open scopes give minor depth 2, a value that differs from the 0 a pushed step starts
        // with, so the restore after the pop can be seen.
        d.open_scope();
        d.open_scope();
        {
            const Scope::Builder db = named("db", "query");
            // The push takes the major tick and depth from 0 to 1, moves the old callee app.run to
            // the caller and makes db.query the callee with the next step id, 2. The minor
            // counters start again at 0 for the new step.
            Scope::WithStep pushed(db, &db);
            EXPECT_EQ(d.major_tick(), 1u);
            EXPECT_EQ(d.major_depth(), 1u);
            EXPECT_EQ(d.caller(), rootStep);
            EXPECT_EQ(d.callee().name, (StepName{"db", "query"}));
            EXPECT_EQ(d.callee().id.step_id, 2);
            EXPECT_EQ(d.minor_tick(), 0u);
            EXPECT_EQ(d.minor_depth(), 0u);
            // Still open when the block ends. The pop drops this inner depth of 1 and brings back
            // the saved 2, not 3.
            d.open_scope();
        }
        // The tick counts changes of step and does not run back: 0 at the root, 1 after the push,
        // 2 after the pop. The depth follows the nesting and returns to 0.
        EXPECT_EQ(d.major_tick(), 2u);
        EXPECT_EQ(d.major_depth(), 0u);
        EXPECT_EQ(d.callee(), rootStep);
        EXPECT_TRUE(d.caller().empty());
        EXPECT_EQ(d.minor_tick(), 0u);
        EXPECT_EQ(d.minor_depth(), 2u) << "the minor depth before the push comes back";
        // These pair with the two opens before the push and take the minor depth from 2 to 0 while
        // the root step is still there.
        d.close_scope();
        d.close_scope();
    });
    EXPECT_NE(out.find("Tralvo Info: Scope SET ROOT STEP = [app.run]"), std::string::npos) << out;
    EXPECT_NE(out.find("Tralvo Info: Scope PUSH STEP = [db.query]"), std::string::npos);
    EXPECT_NE(out.find("Tralvo Info: Scope POP STEP"), std::string::npos);
    EXPECT_NE(out.find("Tralvo Info: Scope POP ROOT"), std::string::npos);
    // With the root scope gone the thread has no call state, so code that may run outside a scope
    // must test the pointer before using it.
    EXPECT_EQ(get_data(), nullptr);
}

TEST_F(ScopeStepTest, StepIdsCountPerRecordAndRecordsDifferPerThread) {
    // Gives the thread a call state without entering a step. Without it get_data() could be null
    // and the next line would dereference it.
    Scope::WithContext context;
    Data& d = *get_data();
    const StepId a = d.new_step_id();
    const StepId b = d.new_step_id();
    // Consecutive calls on one record give consecutive ids.
    EXPECT_EQ(a.step_id + 1, b.step_id);
    EXPECT_EQ(a.pid, environment().process_id);
    EXPECT_EQ(a.tid, current_thread_id());
    EXPECT_FALSE(a.host.empty());
    // Written by the second thread and read after join(), which orders the accesses, so no lock is
    // needed.
    std::int32_t otherId = 0, otherTid = 0;
    std::thread([&] {
        // The call state belongs to a thread, so the new thread opens its own context before it
        // uses get_data().
        Scope::WithContext own;
        otherId = get_data()->data_id();
        otherTid = get_data()->new_step_id().tid;
    }).join();
    // The first record and the first thread are both still alive here, so neither of their ids can
    // have been released for reuse.
    EXPECT_NE(otherId, d.data_id());
    EXPECT_NE(otherTid, a.tid);
}

TEST_F(ScopeStepTest, ABuilderStaysInTheCallersStepWhenItNamesNoNewComponent) {
    const Scope::Builder app = named("app", "run");
    // Makes app.run the callee against which each row's component is compared.
    Scope::WithStep root(app, &app);
    const struct {
        const char* name;
        std::string component, method;
        bool pushes;
    } cases[] = {
        {"no name", "", "", false},
        {"method only", "", "m", false},
        {"component only", "c", "", false},
        {"same component as the callee", "app", "other", false},
        {"new component", "db", "q", true},
    };
    // Each row's step ends with its iteration, so the next row starts again at major depth 0 with
    // app.run as callee.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scope::Builder b = named(c.component, c.method);
        Scope::WithStep step(b, &b);
        // A push needs a component and a method, and the component must differ from the callee's.
        // So app.other stays in the step although its method is new, c without a method stays too,
        // and db.q pushes and gives depth 1.
        EXPECT_EQ(step.pushes(), c.pushes);
        EXPECT_EQ(get_data()->major_depth(), c.pushes ? 1u : 0u);
    }
    // By its names net.send would push, as db.q did. The asynchronous flag overrides that: the
    // scope saves the caller's step instead of entering a new one.
    Scope::Builder async = named("net", "send");
    async.async(true);
    Scope::WithStep step(async, &async);
    EXPECT_FALSE(step.pushes());
    EXPECT_TRUE(step.saves());
}

TEST_F(ScopeStepTest, AsynchronousScopeSavesAndRestoresTheCaller) {
    const Scope::Builder app = named("app", "run");
    Scope::WithStep root(app, &app);
    Data& d = *get_data();
    Scope::Builder async = named("net", "send");
    async.async(true);
    Scope::WithStep step(async, &async);
    // The minor depth is 1 when the step is saved, which is the value the restore must bring back.
    d.open_scope();
    step.save_step();
    // Changes both saved parts: the minor depth goes to 2 and the caller becomes x.y. The restore
    // has to undo both.
    d.open_scope();
    d.call().caller = d.make_step(StepName{"x", "y"});
    step.restore_step();
    EXPECT_TRUE(d.caller().empty());
    EXPECT_EQ(d.minor_depth(), 1u);
    EXPECT_EQ(d.major_tick(), 0u) << "saving and restoring leave the ticks alone";
    // One close is enough for the two opens, because the restore has already taken the minor depth
    // from 2 back to 1.
    d.close_scope();
}

TEST_F(ScopeStepTest, AReceivedCallReplacesTheThreadsCall) {
    Call received;
    // Values other than the starting zeros, so a call state that kept its own counters would fail
    // the comparison below.
    received.tick = 5;
    received.depth = 2;
    received.root = Step{StepName{"peer", "main"}, StepId{"h", 1, 2, 3, 4}};
    received.callee = received.root;
    received.vars["USER"] = "ann";
    received.passport = "P1";
    Scope::Builder b(M);
    // The builder names no step here; the call state comes from `received` alone.
    b.call(received);
    Scope::WithStep step(b, &b);
    Data& d = *get_data();
    // Compares the whole call: tick 5 and depth 2 are taken over as they are, without counting the
    // arrival as a push. The minor depth is not part of what was received and starts at 0.
    EXPECT_EQ(d.call(), received);
    EXPECT_EQ(d.passport(), "P1");
    EXPECT_EQ(d.minor_depth(), 0u);
}

TEST_F(ScopeStepTest, ClosingAtMinorDepthZeroReportsAndKeepsZero) {
    Scope::WithContext context;
    Data& d = *get_data();
    Debug::set_error(true);
    d.close_scope();
    // The depth is unsigned, so a plain decrement from 0 would wrap. The close still counts in the
    // minor tick, which becomes 1.
    EXPECT_EQ(d.minor_depth(), 0u) << "no wrap to 4294967295";
    EXPECT_EQ(d.minor_tick(), 1u);
    // The surplus close leaves no debt: the next open counts from 0 to 1.
    d.open_scope();
    EXPECT_EQ(d.minor_depth(), 1u);
}

TEST_F(ScopeStepTest, PushingWithoutCalleeReportsAndGoesOn) {
    Scope::WithContext context;
    Data& d = *get_data();
    // Filled by push_step and read by pop_step, so the same object has to go to both calls and
    // live until the pop.
    SavedStep saved;
    // The context has no step yet, so there is no callee to become the caller. The push is carried
    // out all the same and the depth goes from 0 to 1.
    d.push_step(d.make_step(StepName{"a", "b"}), saved);
    EXPECT_EQ(d.major_depth(), 1u);
    d.pop_step(saved);
    EXPECT_EQ(d.major_depth(), 0u);
}

TEST(ScopePrintTest, PrintForms) {
    Call call;
    call.tick = 3;
    call.depth = 1;
    call.root = Step{StepName{"comp", "meth"}, StepId{"host1", 12, 34, 1, 7}};
    // Listed with b first, yet printed with a first, because the map orders its keys. The quote
    // inside the value of a is printed as it is, without an escape.
    call.vars = {{"b", "2"}, {"a", "x\"y"}};
    const struct {
        const char* name;
        std::string got, expected;
    } cases[] = {
        {"empty step", printed(Step()), "-"},
        {"empty step name", printed(StepName()), "-"},
        {"method only", printed(StepName{"", "m"}), ".m"},
        {"default step id", printed(StepId()), "-"},
        {"step", printed(call.root), "comp.meth#host1:12:34.1:7"},
        {"negative numbers", printed(StepId{"h", -1, 2, 3, -4}), "h:-1:2.3:-4"},
        {"call", printed(call),
         "Call{Tick=3 Depth=1 Root=[comp.meth#host1:12:34.1:7] Caller=[-] Callee=[-] Vars=(a=\"x\"y\", b=\"2\")}"},
        {"control characters from a peer are escaped",
         printed(StepName{"evil\nTralvo Error: forged", "m"}), "evil\\x0ATralvo Error: forged.m"},
    };
    // The texts were formed when the table was built, so the loop just compares them. A line feed
    // in a name must come out as the four characters \x0A, which keeps a printed step on one line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(ScopePrintTest, ContextPrintsRootAndMaps) {
    tralvotest::mainDevice();
    Scope::WithContext context;
    Data& d = *get_data();
    // Printed before a root is set: empty parts are left out altogether, not shown as "-".
    std::ostringstream empty;
    d.print(empty);
    EXPECT_EQ(empty.str(), "Context{} ...");
    // Sets the callee along with the root, which is why both show the same step below while the
    // caller prints as "-".
    d.set_root(Step{StepName{"a", "b"}, StepId{"h", 1, 2, 3, 4}});
    // Keys are escaped like values: the carriage return must appear as \x0D.
    d.call().settings["k\r"] = "v";
    std::ostringstream full;
    d.print(full);
    EXPECT_EQ(full.str(), "Context{Root=[a.b#h:1:2.3:4] Caller=[-] Callee=[a.b#h:1:2.3:4] Settings=(k\\x0D=\"v\")} ...");
}

TEST(CallScopeStackTest, CountsFollowPushAndPop) {
    tralvotest::QuietEcho quiet;
    CallScopeStack stack;
    EXPECT_FALSE(stack.pop()) << "an empty stack changes nothing";
    // The flag marks an entry as asynchronous. One plain entry below two asynchronous ones gives
    // the counts 1 and 2.
    stack.push(std::make_unique<CallScopeEntry>(), false);
    stack.push(std::make_unique<CallScopeEntry>(), true);
    stack.push(std::make_unique<CallScopeEntry>(), true);
    EXPECT_EQ(stack.sync_count(), 1);
    EXPECT_EQ(stack.async_count(), 2);
    EXPECT_TRUE(stack.top_is_async());
    // Entries leave from the top, so these two pops remove the asynchronous ones and take their
    // count from 2 to 0. The plain entry at the bottom remains and is now the top.
    EXPECT_TRUE(stack.pop());
    EXPECT_TRUE(stack.pop());
    EXPECT_EQ(stack.async_count(), 0);
    EXPECT_FALSE(stack.top_is_async());
    EXPECT_NE(stack.top(), nullptr);
    EXPECT_TRUE(stack.pop());
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(stack.top(), nullptr);
}

namespace {

// Feeds the print functions fixed numbers, all different, so a swapped tick or depth shows in the
// text. The accessors return references to the public members, which a test may change between two
// prints.
class PrintedScope : public DummyScopeProps {
public:
    const Map& scope_vars() const override { return vars; }
    const Map& scope_args() const override { return args; }
    const std::string& scope_result() const override { return result; }
    const std::string& scope_error() const override { return error; }
    std::uint32_t major_tick() const override { return 3; }
    std::uint32_t major_depth() const override { return 1; }
    std::uint32_t minor_tick() const override { return 7; }
    std::uint32_t minor_depth() const override { return 2; }
    std::uint32_t depth() const override { return 4; }
    const EventInfo* event_info() const override { return &event; }
    const std::string& title() const override { return titleText; }
    EventInfo event{Imp::L, Sev::None, At("x.cpp", 12, "f")};
    Map vars, args;
    std::string result, error, titleText;
};

}  // namespace

TEST(ScopePrintTest, ScopeAndAsyncCallForms) {
    PrintedScope s;
    std::ostringstream plain;
    PrintForms::scope(plain, s, true);
    // StackTrace[4] is depth(), T3.7 the major and minor tick, D1.2 the major and minor depth. The
    // last argument true puts the position in front. The title, result, maps and error are empty
    // and leave no trace in the text.
    EXPECT_EQ(plain.str(), "x.cpp:12:f: StackTrace[4] T3.7-D1.2 / Show >=");
    s.titleText = "load";
    s.result = "ok";
    s.args = {{"n", "1"}};
    s.vars = {{"v", "a\nb"}};
    s.error = "failed";
    // The lower importance turns "Show >=" into "Hide <<".
    s.event = EventInfo(Imp::XS, Sev::None);
    std::ostringstream full;
    PrintForms::scope(full, s, false);
    // The line feed inside the value of v is escaped, while the one before "Error=" is a real line
    // break written by the print form itself.
    EXPECT_EQ(full.str(),
              "StackTrace[4] T3.7-D1.2 / Hide << [load] Result=ok Args=(n=\"1\") Vars=(v=\"a\\x0Ab\")\nError=failed");
    // An empty step drops the whole " FROM [...]" part.
    EXPECT_EQ(PrintForms::async_outgoing_call_title("svc", Step()), "ASYNC OUTGOING CALL svc");
    EXPECT_EQ(PrintForms::async_outgoing_call_title("svc", Step{StepName{"a", "b"}, StepId{"h", 1, 2, 3, 4}}),
              "ASYNC OUTGOING CALL svc FROM [a.b#h:1:2.3:4]");
}
