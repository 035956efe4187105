// NotifyTest.cpp — handing written records to a device's action.
#include "Data.h"
#include "Notify.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"

#include <tralvo/NotifyMsg.h>
#include <tralvo/context/ScopeInfo.h>
#include <tralvo/scope/WithContext.h>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tralvo400;
using namespace Tralvo400::Admin;

namespace {

/// A scope with fixed content, made innermost on the thread while it lives.
class TestScope : public Context::DummyScopeProps {
public:
    // Needs a context record on the thread, so a WithContext must already live. push_scope returns
    // the scope that was innermost before, and pop_scope needs it back; such objects must
    // therefore end in reverse order of their creation.
    TestScope() { previous_ = Context::get_data()->push_scope(this); }
    ~TestScope() override { Context::get_data()->pop_scope(previous_); }
    const Map& scope_vars() const override { return vars; }
    const Map& scope_args() const override { return args; }
    const std::string& scope_result() const override { return result; }
    const std::string& scope_error() const override { return error; }
    bool is_valid() const override { return true; }
    Map vars{{"v1", "a"}, {"v2", "b"}};
    Map args{{"x", "1"}};
    std::string result = "ok";
    std::string error;

private:
    const ScopeInfo* previous_;
};

// Writes into the log of the action that made it, through a reference, so that action must outlive
// it. The destructor logs as well, which lets a test see when the holder lets go of the object.
class RecordingScopeAction : public ScopeAction {
public:
    explicit RecordingScopeAction(std::vector<std::string>& log) : log_(log) {}
    ~RecordingScopeAction() override { log_.push_back("destroyed"); }
    void open(const Message&) override { log_.push_back("open"); }
    void close(const Message&) override { log_.push_back("close"); }
    void variable(const std::string& n, const std::string& v) override { log_.push_back("var " + n + "=" + v); }
    void argument(const std::string& n, const std::string& v) override { log_.push_back("arg " + n + "=" + v); }
    void result(const std::string& t) override { log_.push_back("result " + t); }
    void error(const std::string& t) override { log_.push_back("error " + t); }

private:
    std::vector<std::string>& log_;
};

class RecordingAction : public Action::Intf {
public:
    void print(std::ostream& os) const override { os << "RecordingAction"; }
    std::unique_ptr<ScopeAction> make(const Message&) override {
        log.push_back("make");
        // "make" is logged before this, so a test can tell a refused request from one that never
        // came.
        if (!makesScopeAction) return nullptr;
        return std::make_unique<RecordingScopeAction>(log);
    }
    void handle(const Message& m) override {
        log.push_back("handle");
        // The call is logged before the throw, so a failing call counts too.
        if (throws) throw std::runtime_error("action failed");
        // Calls the same Notify from inside its own action, passing neither a context nor a
        // holder.
        if (reenter != nullptr) (*reenter)(*m.event(), nullptr, nullptr);
    }
    std::vector<std::string> log;
    bool makesScopeAction = true;
    bool throws = false;
    Notify* reenter = nullptr;
};

// The members are built in order: context first, then the device, then notify, which keeps a plain
// pointer to the device. Destruction runs the other way, so that pointer stays valid for notify's
// whole life.
class NotifyTest : public testing::Test {
protected:
    void SetUp() override { tralvotest::mainDevice(); }
    tralvotest::QuietEcho quiet;
    Scope::WithContext context;
    tralvotest::RecordingDevice device{State(), nullptr, false};
    Notify notify{&device};
    std::shared_ptr<RecordingAction> action = std::make_shared<RecordingAction>();
};

// Differs from kClose only in ScopeOpen against ScopeClose, so these two events form the open and
// close pair of one scope.
const EventInfo kOpen(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeOpen, FeatureRegular,
                      nullptr);
const EventInfo kClose(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeClose, FeatureRegular,
                       nullptr);

}  // namespace

TEST_F(NotifyTest, WithoutActionOnlyTheEchoSpeaks) {
    Debug::set_echo(true);
    const std::string out = tralvotest::capturedStdout([&] { notify(M, nullptr, nullptr); });
    EXPECT_NE(out.find("Derod::Notify: optimistic action is nop"), std::string::npos) << out;
}

TEST_F(NotifyTest, APlainRecordReachesTheActionWithItsMessage) {
    notify.action(Action(action));
    notify(Warning, Context::get_data(), nullptr);
    EXPECT_EQ(action->log, std::vector<std::string>{"handle"});
    EXPECT_FALSE(Context::get_data()->notifying());
}

TEST_F(NotifyTest, AScopeActionHearsTheScopeContentThenOpenThenClose) {
    notify.action(Action(action));
    TestScope scope;
    // Starts empty, owns the scope action from open to close and is emptied by the close. The same
    // holder has to be passed to both calls.
    Notify::Holder holder;
    notify(kOpen, Context::get_data(), &holder);
    ASSERT_NE(holder, nullptr);
    notify(kClose, Context::get_data(), &holder);
    EXPECT_EQ(holder, nullptr);
    // The scope's content is delivered before "open". The error text is empty and gives no entry,
    // while the result "ok" does. "destroyed" comes last, when the close empties the holder.
    EXPECT_EQ(action->log, (std::vector<std::string>{"make", "var v1=a", "var v2=b", "arg x=1", "result ok", "open",
                                                     "close", "destroyed"}));
}

TEST_F(NotifyTest, AnOpenWithoutScopeActionLeavesNothingToClose) {
    action->makesScopeAction = false;
    notify.action(Action(action));
    Notify::Holder holder;
    notify(kOpen, Context::get_data(), &holder);
    EXPECT_EQ(holder, nullptr);
    notify(kClose, Context::get_data(), &holder);
    // The close finds an empty holder and calls nothing, not even handle, so "make" stays the only
    // entry.
    EXPECT_EQ(action->log, std::vector<std::string>{"make"});
}

TEST_F(NotifyTest, AnActionThatTracesToItsOwnDeviceIsStoppedOnce) {
    action->reenter = &notify;
    notify.action(Action(action));
    Debug::set_error(true);
    // The outer call reaches handle, which calls notify again; that inner call only reports the
    // loop and returns. It is recognised although the inner call passes a null context.
    const std::string out = tralvotest::capturedStdout([&] { notify(M, Context::get_data(), nullptr); });
    EXPECT_NE(out.find("Tralvo Error: Derod::Notify: action loop interrupted"), std::string::npos) << out;
    EXPECT_EQ(action->log, std::vector<std::string>{"handle"}) << "the inner record reached no action";
    EXPECT_FALSE(Context::get_data()->notifying());
}

TEST_F(NotifyTest, AThrowingActionIsReportedAndTheDeviceGoesOn) {
    action->throws = true;
    notify.action(Action(action));
    Debug::set_error(true);
    // The exception must not leave notify: it would pass through this lambda and fail the test.
    const std::string out = tralvotest::capturedStdout([&] { notify(M, Context::get_data(), nullptr); });
    EXPECT_NE(out.find("Tralvo Error: Derod::Notify: failed while calling action RecordingAction on Msg({"),
              std::string::npos)
        << out;
    // The context's mark has to be cleared on the exception path as well, or later records of this
    // thread would be taken for a loop.
    EXPECT_FALSE(Context::get_data()->notifying());
    action->throws = false;
    notify(M, Context::get_data(), nullptr);  // the lock was released
    // One entry from the call that threw and one from the call after it.
    EXPECT_EQ(action->log.size(), 2u);
}

TEST_F(NotifyTest, NotificationsOfOneDeviceAreSerialisedAcrossThreads) {
    struct Counting : Action::Intf {
        void print(std::ostream& os) const override { os << "Counting"; }
        std::unique_ptr<ScopeAction> make(const Message&) override { return nullptr; }
        void handle(const Message&) override {
            // The increment returns the new count, so a value above 1 means another thread is
            // inside handle at that moment. The yield below widens the window in which an overlap
            // would show.
            const int inside = ++active;
            if (inside > 1) overlapped = true;
            std::this_thread::yield();
            --active;
            ++calls;
        }
        // Atomic, so that the counting itself has no data race even if two calls do overlap.
        std::atomic<int> active{0};
        std::atomic<int> calls{0};
        std::atomic<bool> overlapped{false};
    };
    auto counting = std::make_shared<Counting>();
    notify.action(Action(counting));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // 4 threads with 200 calls each make the 800 checked below. The worker threads have no
            // context record and pass null.
            for (int i = 0; i < 200; ++i) notify(M, nullptr, nullptr);
        });
    // The threads use locals of this test by reference, so they must end before the counts are
    // read and the locals go.
    for (auto& t : threads) t.join();
    EXPECT_EQ(counting->calls.load(), 800);
    EXPECT_FALSE(counting->overlapped.load());
}

TEST(NotifyMsgTest, PrintsItsEventAndFetchesTheDeviceInfoOnce) {
    tralvotest::mainDevice();
    tralvotest::RecordingDevice device(State(), nullptr, false);
    const NotifyBase::Msg msg(&Warning, nullptr, nullptr, &device);
    std::ostringstream os;
    msg.print(os);
    EXPECT_EQ(os.str(), "Msg({'>='/'W'})");
    // Equal addresses show that the second call returns the object kept by the first instead of
    // fetching another.
    EXPECT_EQ(&msg.device_info(), &msg.device_info());
}
