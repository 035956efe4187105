// AdminTest.cpp — the changing operations of a device with their administration records and
// the state counter, the kept pull period, the file-line predicate on a real device, and the
// context updaters' records.
#include "Data.h"
#include "GlfFile.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"

#include <tralvo/Logger.h>
#include <tralvo/admin/ByFileLinePredicate.h>
#include <tralvo/admin/DerodBase.h>
#include <tralvo/scope/WithDevice.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace Tralvo400;
using tralvotest::glf_text;
using SimpleTime400::Duration;

namespace {

// Checks that changes made through a device's administration interface reach both its
// configuration and its own log. device() builds a GLF device under a given name; a test changes
// it through device_admin(), or writes events to it with at(), and then reads the records back
// from the devices member under the same name. Records of one device add up during a test, so the
// checks either compare counts before and after or look at the whole list. The suite's teardown
// sets the derod maker to RecordingDevice::make, which suites running later in the process then
// find.
class AdminTest : public testing::Test {
protected:
    static void TearDownTestSuite() { Admin::Devices::set_derod_maker(&tralvotest::RecordingDevice::make); }

    /// A GLF device that takes administration and context records too.
    std::unique_ptr<Admin::Device> device(const std::string& name) {
        Admin::State state;
        state.info.name(name);
        state.info.pullable(false);
        state.config.logfile.logext("glf");
        // Checked here so that a refused folder shows at once and not as records that fail to
        // appear later.
        EXPECT_TRUE(state.config.logfile.logdir("C:\\logs"));
        state.config.logfile.append(true);
        state.config.activation.trace_severity(3);
        state.config.activation.feature_mask(7);
        return std::make_unique<Admin::Device>(state);
    }
    // Fixes everything but the file, the line and the device, so two events from here differ only
    // in what a file-line predicate looks at. The file may be null. The result is meant as a
    // temporary that takes its text by << within one statement.
    static EventInfo at(Admin::Device& d, const char* file, int line) {
        return EventInfo(Imp::M, Sev::None, QuenexLogLevel::None, At(file, line), nullptr, true, false, ScopeBody,
                         FeatureRegular, &d);
    }

    tralvotest::QuietEcho quiet;
    tralvotest::GlfDevices devices;
};

}  // namespace

// Runs all changes on one device and compares the record count and the state number around each of
// them, so a change that writes two records, or none, fails under its own name.
TEST_F(AdminTest, EachChangeWritesItsRecordAndFilterChangesAdvanceTheStateNumber) {
    auto dev = device("admin");
    Admin::DeviceAdmin& admin = dev->device_admin();
    struct Case {
        std::function<void()> change;
        // Only the beginning of the record is compared; for config and state the text stops at the
        // line feed and whatever follows is not checked.
        const char* record;
        // Whether the change must advance state_number(). It is set for changes to severities, log
        // level and predicate, and for eval, config and state, which replace settings as a whole
        // or by script.
        bool counter;
    };
    // The order matters for the checks after the loop: keep (true) has to follow keep_num (4), and
    // the script's size of 300 has to follow size (200). The last two entries write back the
    // device's current config and state, so they leave those values in place.
    const Case cases[] = {
        {[&] { admin.pullable(false); }, "Tralvo::Admin: pullable (false)", false},
        {[&] { admin.configfile("C:\\cfg\\x.ini"); }, "Tralvo::Admin: configfile ('C:\\cfg\\x.ini')", false},
        {[&] { admin.update(); }, "Tralvo::Admin: update ()", false},
        {[&] { admin.logext("glf"); }, "Tralvo::Admin: logext ('glf')", false},
        {[&] { admin.traceSeverity(QuenexTraceLevel::Debug); }, "Tralvo::Admin: traceSeverity('3')", true},
        {[&] { admin.logSeverity(QuenexLogLevel::Warning); }, "Tralvo::Admin: logSeverity('2')", true},
        {[&] { admin.size(200); }, "Tralvo::Admin: size (200)", false},
        {[&] { admin.keep_num(4); }, "Tralvo::Admin: keep_num (4)", false},
        {[&] { admin.keep(true); }, "Tralvo::Admin: keep (true)", false},
        {[&] { admin.log_level(LogLevel::High); }, "Tralvo::Admin: log_level (High)", true},
        {[&] { admin.predicate(Admin::Predicate(true)); }, "Tralvo::Admin: predicate (True)", true},
        {[&] { admin.validate(true); }, "Tralvo::Admin: validate (true)", false},
        {[&] { static_cast<Admin::DerodBase&>(admin).invalidate(); }, "Tralvo::Admin: invalidate ()", false},
        {[&] { (void)admin.eval("size = 300;"); }, "Tralvo::Admin: eval ('size = 300;')", true},
        {[&] { admin.config(admin.config()); }, "Tralvo::Admin: config (Config) ...\n", true},
        {[&] { admin.state(admin.state()); }, "Tralvo::Admin: state (State) ...\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const std::size_t before = devices.records("admin").size();
        const std::uint32_t number = state_number();
        c.change();
        const auto records = devices.records("admin");
        ASSERT_EQ(records.size(), before + 1) << "one administration record";
        // rfind() with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(glf_text(records.back()).rfind(c.record, 0), 0u) << glf_text(records.back());
        // Works in both directions: a number that moves for a change marked false is a failure
        // too.
        EXPECT_EQ(state_number() != number, c.counter);
    }
    EXPECT_EQ(admin.config().logfile.keep_num(), -1) << "keep (true) keeps all";
    EXPECT_EQ(admin.config().logfile.size(), 300u) << "the evaluated script applied";
    // keep() overwrites the number instead of switching it on and off: after 4, true gave -1 and
    // false now gives 0, not 4 again.
    admin.keep(false);
    EXPECT_EQ(admin.config().logfile.keep_num(), 0);
    admin.traceSeverity(static_cast<QuenexTraceLevel>(7));
    EXPECT_EQ(admin.config().activation.trace_severity().default_level(), 0) << "an out-of-range level becomes 0";
}

// The period is stored exactly but printed as truncated seconds: 1500 ms reads back as 1500 ms and
// prints as 1, where rounding would print 2.
TEST_F(AdminTest, APeriodReadsBackUnchangedAndPrintsWholeSeconds) {
    auto dev = device("period");
    Admin::DeviceAdmin& admin = dev->device_admin();
    admin.period(Duration::Millisecond * 1500);
    EXPECT_EQ(admin.period(), Duration::Millisecond * 1500);
    EXPECT_EQ(admin.device_info().period(), Duration::Millisecond * 1500);
    std::ostringstream info;
    admin.device_info().print(info);
    EXPECT_NE(info.str().find("// period_s              = 1"), std::string::npos) << info.str();
    EXPECT_EQ(info.str().find("1.5"), std::string::npos);
    EXPECT_EQ(glf_text(devices.records("period").back()).rfind("Tralvo::Admin: period (", 0), 0u);
}

TEST_F(AdminTest, AFileLinePredicateFiltersByBaseNameAndLine) {
    struct Kind {
        bool defaultOn;
        bool withFile;
        // The expected shortcut is 2 when everything passes, 1 when nothing does, and 0 when the
        // answer depends on the event's file and line.
        int shortcut;
    };
    for (const Kind& k : {Kind{true, false, 2}, Kind{false, false, 1}, Kind{false, true, 0}, Kind{true, true, 0}}) {
        Admin::ByFileLine lines(k.defaultOn);
        // The file's lines get the opposite of the default, so both answers occur and neither
        // shortcut can apply.
        if (k.withFile) lines.set("a.cpp", {1, 2}, !k.defaultOn);
        EXPECT_EQ(Admin::ByFileLinePredicate(lines).shortcut(), k.shortcut);
    }
    Admin::ByFileLine lines(false);
    // Both names reduce to "parser.cpp", so the two overlapping sets end up in one entry: 10-20
    // and 15-25 merge to 10-25.
    lines.set("src/x/parser.cpp", {10, 20}, true);
    lines.set("parser.cpp", {15, 25}, true);
    std::ostringstream printed;
    printed << lines;
    EXPECT_EQ(printed.str(), "\"parser.cpp\":--9,+10-25,-26-\ndefault:-");
    auto dev = device("lines");
    Admin::predicate(lines, dev->device_admin());
    lines.set("parser.cpp", {0, Admin::ByFileLine::Bounds::kEnd}, true);  // the device keeps its copy
    at(*dev, "parser.cpp", 15) << "in";
    at(*dev, "other\\dir\\parser.cpp", 25) << "in, any folder";
    at(*dev, "parser.cpp", 9) << "out";
    at(*dev, "parser.cpp", 26) << "out";
    at(*dev, "main.cpp", 15) << "out";
    at(*dev, nullptr, 0) << "out: no file, the default";
    std::vector<std::string> texts;
    for (const auto& r : devices.records("lines")) texts.push_back(glf_text(r));
    EXPECT_EQ(texts, (std::vector<std::string>{"in", "in, any folder"}))
        << "the predicate's own record has no file: the default refuses it too";
}

TEST_F(AdminTest, ContextUpdatersWriteContextRecords) {
    auto dev = device("context");
    {
        // Makes dev the device that the context records go to, for this block only.
        Scope::WithDevice onDevice(dev.get());
        Context::get_data()->set_var("USER", "ann");
        // The line feed stays part of the value. The count of exactly two records below shows that
        // it doesn't start a record of its own.
        Context::get_data()->set_setting("ADMINISTRATOR", "bob\nfake line");
        EXPECT_EQ(Context::get_data()->vars().at("USER"), "ann");
    }
    const auto records = devices.records("context");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(glf_text(records[0]), "Tralvo::Context: context var [USER]='ann'");
    EXPECT_EQ(glf_text(records[1]), "Tralvo::Context: context setting [ADMINISTRATOR]='bob\nfake line'");
    EXPECT_EQ(tralvotest::glf_column(records[0], 6), ">>") << "the XL event";
}
