// EnvironmentActionTest.cpp — ConfigureEnvironment on the registry of a temporary system root:
// each action, whole-entry removal, the length limit, the value types and the broadcast.
#include <zavrel/setupcore/Sketto.h>

#include <platform/Registry.h>
#include <platform/ShellNotify.h>

#include "SkettoTestSupport.h"

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <optional>

using namespace skettotest;
namespace reg = platform::registry;

namespace {

// The key below HKEY_LOCAL_MACHINE where Windows keeps the machine's environment variables. SetUp,
// the helpers and the key deletion all use its 64-bit view, so they all see the same key.
constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Each test works on one variable, ZPATH, in the registry of its own temporary system root: put
// sets its starting value, configure runs the action and read gets back what is stored.
class SkettoEnvironment : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;

    void SetUp() override {
        // The action does not create the key itself; it fails when the key is missing, as
        // RefusalsAndTheMissingKey shows.
        ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, kKey, reg::View::Registry64), 0u);
        // The list of broadcasts is reached through free functions and not through the fixture, so
        // it is emptied here before a test counts its entries.
        platform::clearSettingBroadcasts();
    }
    // A failing ASSERT in here leaves only this helper; the test that called it goes on, with the
    // failure recorded.
    static void put(const std::wstring& value) {
        ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, kKey, L"ZPATH", reg::Value::string(value), reg::View::Registry64), 0u);
    }
    // Every error counts as "no value", so a missing key and a missing value look the same to the
    // caller.
    static std::optional<reg::Value> read() {
        reg::Value value;
        if (reg::readValue(reg::Hive::LocalMachine, kKey, L"ZPATH", value, reg::View::Registry64) != 0) return std::nullopt;
        return value;
    }
    // By default no broadcast is asked for and the time-out is left empty.
    static ActionRun configure(const std::wstring& action, const std::wstring& value, const std::wstring& broadcast = L"0",
                               const std::wstring& timeout = L"") {
        return runAction(&ConfigureEnvironment, {{L"ENV_NAME", L"ZPATH"},
                                                 {L"ENV_VALUE", value},
                                                 {L"ACTION", action},
                                                 {L"BROADCAST", broadcast},
                                                 {L"TIMEOUT_MILLI_SECONDS", timeout}});
    }
};

}  // namespace

TEST_F(SkettoEnvironment, EachActionChangesTheVariable) {
    struct Case {
        const char* name;
        std::optional<std::wstring> before;
        const wchar_t* action;
        std::wstring value;
        std::optional<std::wstring> after;  // empty: no value
        reg::ValueType type;
        int result;
        const wchar_t* line;  // a line the run must log, or null
    };
    const std::wstring longest(2047, L'x');
    // Prepend joins the texts as they are, so the separator has to come with the new value:
    // "C:\A;" before "C:\B" gives "C:\A;C:\B". Remove compares whole entries without regard to
    // case, so taking "C:\A;" out of "C:\A;C:\AB;c:\a;C:\B;" leaves "C:\AB;C:\B;". A value of 2047
    // characters is still accepted; one more, with the "y" already there, is refused and the old
    // value stays. A percent sign makes assign store the expandable type.
    const Case cases[] = {
        {"prepend to a missing variable", std::nullopt, L"prepend", L"C:\\A;", L"C:\\A;", reg::ValueType::String, 0, L"            to: C:\\A;"},
        {"prepend in capitals", L"C:\\B", L"PREPEND", L"C:\\A;", L"C:\\A;C:\\B", reg::ValueType::String, 0, nullptr},
        {"remove whole entries, any case", L"C:\\A;C:\\AB;c:\\a;C:\\B;", L"remove", L"C:\\A;", L"C:\\AB;C:\\B;", reg::ValueType::String, 0,
         L"           to: C:\\AB;C:\\B;"},
        {"remove several entries", L"C:\\A;D:\\x;C:\\B", L"Remove", L"d:\\X;C:\\B", L"C:\\A", reg::ValueType::String, 0, nullptr},
        {"assign with percent", L"old", L"assign", L"%SystemRoot%\\bin", L"%SystemRoot%\\bin", reg::ValueType::ExpandString, 0,
         L"  assign: %SystemRoot%\\bin"},
        {"assign plain", L"old", L"assign", L"plain", L"plain", reg::ValueType::String, 0, nullptr},
        {"prepend up to the limit", std::nullopt, L"prepend", longest, longest, reg::ValueType::String, 0, nullptr},
        {"prepend past the limit", L"y", L"prepend", longest, L"y", reg::ValueType::String, 1,
         L"  the length is longer than 2047, installer will not add to crash the system"},
        {"clear", L"gone", L"clear", L"", std::nullopt, reg::ValueType::String, 0, L"  clear: "},
        {"clear a missing variable", std::nullopt, L"clear", L"", std::nullopt, reg::ValueType::String, 1, L"Fail to clear [2]"},
        {"unknown action", L"keep", L"append", L"x", L"keep", reg::ValueType::String, 1,
         L"Incorrect action, should be 'prepend', 'remove', 'assign' or 'clear'"},
    };
    for (const auto& c : cases) {
        // Every case starts without the variable and then gets its own starting value. The result
        // is ignored because the variable may already be missing.
        SCOPED_TRACE(c.name);
        (void)reg::deleteValue(reg::Hive::LocalMachine, kKey, L"ZPATH", reg::View::Registry64);
        if (c.before) put(*c.before);
        ActionRun run = configure(c.action, c.value);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.useCountAfter, 1);
        if (c.line != nullptr) {
            EXPECT_TRUE(run.context->loggedContaining(c.line));
        }
        // This line is expected after failures as well, so it says that the action ran to its end
        // and not that it succeeded.
        EXPECT_TRUE(run.context->logged(Severity::Info, L"ConfigureEnvironment is done"));
        const std::optional<reg::Value> after = read();
        // Comparing presence first makes it fine to skip the cases that end with no value; their
        // type column is not looked at.
        ASSERT_EQ(after.has_value(), c.after.has_value());
        if (!after) continue;
        EXPECT_EQ(after->text, *c.after);
        EXPECT_EQ(after->type, c.type);
    }
    EXPECT_TRUE(platform::settingBroadcasts().empty()) << "no broadcast unless asked";
}

TEST_F(SkettoEnvironment, RefusalsAndTheMissingKey) {
    ActionRun unnamed = runAction(&ConfigureEnvironment, {{L"ACTION", L"assign"}, {L"ENV_VALUE", L"x"}});
    EXPECT_EQ(unnamed.result, 1);
    // Without ENV_NAME the action stops right after its opening line: it logs neither an error nor
    // the closing "is done" line.
    ASSERT_EQ(unnamed.context->lines.size(), 1u);
    EXPECT_NE(unnamed.context->lines[0].second.find(L"Running ConfigureEnvironment"), std::wstring::npos);

    ASSERT_EQ(reg::deleteKey(reg::Hive::LocalMachine, kKey, reg::View::Registry64), 0u);
    ActionRun missing = configure(L"assign", L"x");
    EXPECT_EQ(missing.result, 1);
    EXPECT_TRUE(missing.context->logged(Severity::Error, L"Fails to open the Environment Hive [2]"));
}

TEST_F(SkettoEnvironment, BroadcastsTheChange) {
    // "TRUE", "yes" and "1" all switch the broadcast on. The time-out "soon" is no number, so 5000
    // ms is used instead.
    ActionRun sent = configure(L"assign", L"v", L"TRUE", L"soon");
    EXPECT_EQ(sent.result, 0);
    EXPECT_TRUE(sent.context->logged(Severity::Info, L"Broadcast the changes..."));
    ASSERT_EQ(configure(L"assign", L"v", L"yes", L"250").result, 0);
    EXPECT_EQ(configure(L"assign", L"v", L"on", L"250").result, 0) << "\"on\" is no broadcast switch";
    // A copy of the list is taken here, before the failing broadcasts below. Three runs have been
    // made but only two entries are expected, because "on" sends nothing.
    const auto sentList = platform::settingBroadcasts();
    ASSERT_EQ(sentList.size(), 2u);
    EXPECT_EQ(sentList[0].parameter, L"Environment");
    EXPECT_EQ(sentList[0].timeoutMs, 5000u) << "a time-out that is no number";
    EXPECT_EQ(sentList[1].timeoutMs, 250u);

    {
        testsupport::ScopedEnvironmentVariable hung("ZAVREL_SETTING_BROADCAST_ERROR", "1460");
        ActionRun timedOut = configure(L"assign", L"v", L"1");
        EXPECT_EQ(timedOut.result, 0) << "the change was made; a hung window only delays the others";
        EXPECT_TRUE(timedOut.context->logged(Severity::Warning, L"Broadcast is timeouted"));
    }
    // Error 1460 is a time-out and gives only a warning with result 0, while error 5 makes the
    // whole action fail with result 1.
    testsupport::ScopedEnvironmentVariable broken("ZAVREL_SETTING_BROADCAST_ERROR", "5");
    ActionRun failed = configure(L"assign", L"v", L"1");
    EXPECT_EQ(failed.result, 1);
    EXPECT_TRUE(failed.context->logged(Severity::Error, L"Broadcast fails with error [5]"));
}
