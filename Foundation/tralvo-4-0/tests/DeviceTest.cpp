// DeviceTest.cpp — device numbers and descriptions, predicate and action handles.
#include <tralvo/Config.h>
#include <tralvo/EventInfo.h>
#include <tralvo/Settings.h>
#include <tralvo/admin/Action.h>
#include <tralvo/admin/DevInfo.h>
#include <tralvo/admin/DeviceId.h>
#include <tralvo/admin/DeviceInfo.h>
#include <tralvo/admin/Message.h>
#include <tralvo/admin/Predicate.h>
#include <tralvo/admin/State.h>

#include "Printed.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace Tralvo400;
using namespace Tralvo400::Admin;
using SimpleTime400::Duration;

namespace {

using tralvotest::printed;

// A filter message as a device would build it: event, description and configuration.
class TestMessage : public MsgBase {
public:
    // The base hands out the address of this event, not a copy, so the event must outlive the
    // message. The tests pass the library's event constants, which do.
    explicit TestMessage(const EventInfo& e) : MsgBase(&e, nullptr, nullptr) {}
    const DeviceInfo& device_info() const override { return info; }
    // Returns the member's address without its type, so a caller has to know that it points to a
    // Config. It is valid only while the message lives.
    const void* subject() const override { return &config; }
    DeviceInfo info;
    Config config;
};

// Passes records of severity Error and above; counts how often it was asked and copied.
class SevereOnly : public Predicate::Intf {
public:
    // The counter belongs to the test and is reached by pointer, so it has to outlive the
    // predicate and its copies. A shortcut answer of 0 keeps the object in use, 1 stands for
    // constant false and 2 for constant true.
    explicit SevereOnly(int* calls, int shortcutAnswer = 0) : calls_(calls), shortcut_(shortcutAnswer) {}
    bool evaluate(const Message& m) const override {
        // Counting through the pointer works in a const method, because the pointer itself does
        // not change.
        ++*calls_;
        // Severities are ordered: Warning lies below Error and fails, Assert lies above it and
        // passes.
        return m.event()->severity() >= Sev::Error;
    }
    // The clone gets the same counter, so questions put to a copy add to the original's total.
    // Cloning itself does not count.
    std::unique_ptr<Intf> clone() const override { return std::make_unique<SevereOnly>(calls_, shortcut_); }
    int shortcut() const override { return shortcut_; }
    void print_name(std::ostream& os) const override { os << "SevereOnly"; }

private:
    int* calls_;
    int shortcut_;
};

}  // namespace

// Id 1 has a name of its own and higher ids print their number. Zero and negative ids share one
// text, so -3 cannot be told from 0 in the output.
TEST(DeviceIdTest, PrintForms) {
    const std::pair<int, const char*> cases[] = {
        {1, "MainDevice"}, {2, "Device_2"}, {7, "Device_7"}, {0, "UndefinedDevice"}, {-3, "UndefinedDevice"}};
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(printed(DeviceId(id)), expected);
    }
}

// Expected values are read from the settings instead of being written out, so the test holds
// whatever environment it runs in.
TEST(DeviceInfoTest, DefaultsComeFromTheLibrarySettings) {
    const DeviceInfo info;
    EXPECT_EQ(info.id(), 0);
    EXPECT_EQ(info.name(), defaults().device_name);
    EXPECT_EQ(info.language(), "Cxx");
    EXPECT_EQ(info.pullable(), environment().pullable);
    EXPECT_EQ(info.period(), environment().period);
    EXPECT_EQ(info.configfile(), defaults().config_file);
    const State state;
    // A default State carries the same resolved name, so it can be used without filling in its
    // info first.
    EXPECT_EQ(state.info.name(), defaults().device_name);
    EXPECT_EQ(state.config, Config());
}

TEST(DeviceInfoTest, SettersResolveAndClamp) {
    DeviceInfo info;
    info.name("worker");
    EXPECT_EQ(info.name(), "worker");
    // An empty name is resolved to the configured default when it is set, so name() gives that
    // default back and not an empty text.
    info.name("");
    EXPECT_EQ(info.name(), defaults().device_name);
    // The period is held between zero and one hour: two hours become one, minus one second becomes
    // zero, and one minute stays as it is.
    info.period(Duration::Hour * 2.0);
    EXPECT_EQ(info.period(), Duration::Hour);
    info.period(-Duration::Second);
    EXPECT_EQ(info.period(), Duration::Zero);
    info.period(Duration::Minute);
    EXPECT_EQ(info.period(), Duration::Minute);
}

TEST(DeviceInfoTest, PrintsItsCommentedBlock) {
    DeviceInfo info;
    info.id(3);
    // The line break is printed as \x0A. Written raw, it would end the comment line and leave
    // "ice" outside the commented block.
    info.name("dev\nice");
    info.period(Duration::Second * 90.0);
    info.pullable(false);
    const Environment& env = environment();
    // Process name, process id and defaults differ from run to run, so the expected text is built
    // from the live settings. The block ends without a line break after the period, and 90 seconds
    // print as a plain 90.
    std::ostringstream expected;
    expected << "// device_info\n// ___________\n"
             << "// process    .pid       = " << env.process_name << '.' << env.process_id << '\n'
             << "// main_device_name      = " << defaults().device_name << '\n'
             << "// device_name.device_id = dev\\x0Aice.Device_3\n"
             << "// pullable              = false\n"
             << "// configfile            = " << defaults().config_file << '\n'
             << "// period_s              = 90";
    EXPECT_EQ(printed(info), expected.str());
}

TEST(DevInfoTest, DummyDescribesNothing) {
    const DummyDevInfo dummy;
    const DevInfo& asBase = dummy;
    EXPECT_EQ(asBase.description(), "");
}

TEST(PredicateTest, ConstantsNeedNoObject) {
    const TestMessage message(Error);
    // A null object is accepted and means constant false, with shortcut 1. The spelled-out
    // unique_ptr type selects the constructor that takes an object.
    const Predicate yes(true), no(false), nothing(std::unique_ptr<Predicate::Intf>{});
    EXPECT_TRUE(yes.evaluate(message));
    EXPECT_FALSE(no.evaluate(message));
    EXPECT_FALSE(nothing.evaluate(message));
    EXPECT_EQ(printed(yes), "True");
    EXPECT_EQ(printed(no), "False");
    EXPECT_EQ(printed(nothing), "False");
    EXPECT_EQ(yes.object(), nullptr);
    EXPECT_EQ(nothing.shortcut(), 1);
}

// The counter proves who was asked: Error and Warning go to the filter, Assert to its copy, and
// all three land in the same counter.
TEST(PredicateTest, AnObjectDecidesAndTravelsWithCopies) {
    int calls = 0;
    Predicate filter(std::make_unique<SevereOnly>(&calls));
    EXPECT_EQ(filter.shortcut(), 0);
    EXPECT_EQ(printed(filter), "SevereOnly");
    EXPECT_TRUE(filter.evaluate(TestMessage(Error)));
    EXPECT_FALSE(filter.evaluate(TestMessage(Warning)));
    const Predicate copy = filter;
    EXPECT_NE(copy.object(), filter.object()) << "a copy owns its own clone";
    EXPECT_TRUE(copy.evaluate(TestMessage(Assert)));
    EXPECT_EQ(calls, 3);
}

// A nonzero shortcut is read at construction and the object is then dropped. M has no severity and
// would fail SevereOnly's own test, yet it passes with shortcut 2; Error would pass that test, yet
// it fails with shortcut 1.
TEST(PredicateTest, AnObjectThatIsConstantIsReleasedAtOnce) {
    int calls = 0;
    const Predicate constantTrue(std::make_unique<SevereOnly>(&calls, 2));
    EXPECT_EQ(constantTrue.object(), nullptr);
    EXPECT_TRUE(constantTrue.evaluate(TestMessage(M)));
    EXPECT_EQ(printed(constantTrue), "True");
    const Predicate constantFalse(std::make_unique<SevereOnly>(&calls, 1));
    EXPECT_FALSE(constantFalse.evaluate(TestMessage(Error)));
    EXPECT_EQ(calls, 0) << "a constant is never asked";
}

TEST(PredicateTest, TheBaseInterfaceNamesItself) {
    // Only evaluate and clone are overridden, so shortcut 0 and the name "Predicate" come from the
    // interface. The overrides may be private, since they are called through Intf.
    class Always : public Predicate::Intf {
        bool evaluate(const Message&) const override { return true; }
        std::unique_ptr<Intf> clone() const override { return std::make_unique<Always>(); }
    };
    const Predicate p(std::make_unique<Always>());
    EXPECT_EQ(p.shortcut(), 0);
    EXPECT_EQ(printed(p), "Predicate");
}

TEST(MessageTest, TheBaseAnswersEventDataAndAPlaceholderContext) {
    int data = 5;
    class Plain : public MsgBase {
    public:
        using MsgBase::MsgBase;
        const DeviceInfo& device_info() const override { return info; }
        const void* subject() const override { return nullptr; }
        DeviceInfo info;
    };
    const Plain m(&Warning, nullptr, &data);
    EXPECT_EQ(m.event(), &Warning);
    EXPECT_EQ(m.data(), &data);
    // Relies on no earlier test in the process having left a placeholder installed.
    EXPECT_EQ(m.context_info(), nullptr) << "no placeholder until the context layer installs one";
    // These casts only make distinct addresses to compare. Neither object is a ContextInfo, so the
    // pointers must not be dereferenced.
    const auto* placeholder = reinterpret_cast<const Context::ContextInfo*>(&data);
    MsgBase::set_placeholder_context(placeholder);
    EXPECT_EQ(m.context_info(), placeholder);
    const auto* own = reinterpret_cast<const Context::ContextInfo*>(&m);
    // A context given to the constructor wins over the installed placeholder.
    EXPECT_EQ(Plain(&Warning, own, nullptr).context_info(), own);
    // The placeholder is shared by all messages and points to a local variable here, so it has to
    // be removed before the test returns.
    MsgBase::set_placeholder_context(nullptr);
}

namespace {

class RecordingScopeAction : public ScopeAction {
public:
    explicit RecordingScopeAction(std::vector<std::string>* log) : log_(log) {}
    void open(const Message&) override { log_->push_back("open"); }
    void close(const Message&) override { log_->push_back("close"); }

private:
    std::vector<std::string>* log_;
};

// Owns the log that its scope actions also write to. They hold only a pointer to it, so the action
// has to outlive them.
class RecordingAction : public Action::Intf {
public:
    void print(std::ostream& os) const override { os << "Recording"; }
    std::unique_ptr<ScopeAction> make(const Message&) override { return std::make_unique<RecordingScopeAction>(&log); }
    void handle(const Message& m) override { log.push_back(printed(*m.event())); }
    std::vector<std::string> log;
};

}  // namespace

TEST(ActionTest, WithoutAnActionNothingHappens) {
    const Action none;
    EXPECT_FALSE(none.installed());
    EXPECT_EQ(printed(none), "Nop");
    // With no action installed, make returns null, so a caller has to check the result before
    // calling open or close.
    EXPECT_EQ(none.make(TestMessage(M)), nullptr);
    none.handle(TestMessage(M));
}

TEST(ActionTest, TheInstalledActionHandlesRecordsAndMakesScopeActions) {
    // The test keeps its own share of the action, so that it can read the log after handing the
    // action over.
    auto recording = std::make_shared<RecordingAction>();
    const Action action(recording);
    EXPECT_EQ(printed(action), "Recording");
    action.handle(TestMessage(Warning));
    auto scopeAction = action.make(TestMessage(M));
    // ASSERT ends the test here on null, before the pointer is used below.
    ASSERT_NE(scopeAction, nullptr);
    scopeAction->open(TestMessage(M));
    scopeAction->close(TestMessage(M));
    // Warning is logged in its print form, with mark '>=' for its importance and 'W' for its
    // severity. Making the scope action logs nothing; only open and close do.
    EXPECT_EQ(recording->log, (std::vector<std::string>{"{'>='/'W'}", "open", "close"}));
}

TEST(ScopeActionTest, TheBaseDoesNothingAndPrintsItsName) {
    // The base class can be created directly and its hooks have empty effects, so a derived class
    // overrides just those it needs, as RecordingScopeAction does with open and close.
    ScopeAction base;
    base.variable("v", "1");
    base.argument("a", "2");
    base.result("r");
    base.error("e");
    base.open(TestMessage(M));
    base.close(TestMessage(M));
    std::ostringstream os;
    base.print(os);
    EXPECT_EQ(os.str(), "ScopeAction");
}
