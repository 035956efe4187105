// RegistryActionsTest.cpp — MoveRegistry and DeleteRegistryKey on the registry of a temporary
// system root, in both views.
#include <zavrel/setupcore/Sketto.h>

#include <platform/Registry.h>

#include "SkettoTestSupport.h"

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

using namespace skettotest;
namespace reg = platform::registry;

namespace {

// Path below the hive, without the hive name. move puts "HKEY_LOCAL_MACHINE\" in front of it for
// MoveRegistry, while DeleteRegistryKey takes the hive and this path as two arguments.
constexpr const wchar_t* kKey = L"SOFTWARE\\Maker\\Moves";

// Each test prepares values with put, runs an action through runAction and looks at the outcome
// with read. put and read go straight to the platform registry, so the result is checked apart
// from the log lines the action writes. Both default to the 32-bit view; a test about the 64-bit
// view has to name it in each call.
class SkettoRegistryActions : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;

    void SetUp() override {
        // The key must exist in both views, because writes to one view are later checked for not
        // showing in the other. A failed assertion here keeps the test body from running.
        for (auto view : {reg::View::Registry32, reg::View::Registry64}) ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, kKey, view), 0u);
    }
    // The assertion returns from this helper alone, so after a failed write the calling test still
    // runs on, already marked as failed.
    static void put(const wchar_t* name, const reg::Value& value, reg::View view = reg::View::Registry32) {
        ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, kKey, name, value, view), 0u);
    }
    // A status other than 0 becomes false, so a missing value and a failed read look the same to
    // the caller.
    static bool read(const wchar_t* name, reg::Value& value, reg::View view = reg::View::Registry32) {
        return reg::readValue(reg::Hive::LocalMachine, kKey, name, value, view) == 0;
    }
    // Source and target are value names under the same key. The default "no" for RegistryWOW64
    // matches the 32-bit default of put and read; the tests pass "TRUE" or "1" when the values lie
    // in the 64-bit view.
    static ActionRun move(const std::wstring& source, const std::wstring& target, const std::wstring& type,
                          const std::wstring& wow64 = L"no") {
        return runAction(&MoveRegistry, {{L"RegistryHive", std::wstring(L"HKEY_LOCAL_MACHINE\\") + kKey},
                                         {L"RegistryKeySrc", source},
                                         {L"RegistryKeyTgt", target},
                                         {L"RegistryType", type},
                                         {L"RegistryWOW64", wow64}});
    }
};

}  // namespace

TEST_F(SkettoRegistryActions, MoveKeepsTypeAndReplacesTheTarget) {
    put(L"Path", reg::Value::string(L"%ProgramFiles%\\x", reg::ValueType::ExpandString));
    put(L"New", reg::Value::string(L"old"));
    // The type letter is given in lower case on purpose, as the refusal text lists capitals. The
    // target already holds a plain string, so both its text and its type have to be replaced.
    ActionRun run = move(L"Path", L"New", L"e");
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"[MoveRegistry] DONE"));
    reg::Value value;
    EXPECT_FALSE(read(L"Path", value));
    ASSERT_TRUE(read(L"New", value));
    EXPECT_EQ(value.type, reg::ValueType::ExpandString) << "the expandable type is kept";
    EXPECT_EQ(value.text, L"%ProgramFiles%\\x");

    put(L"List", reg::Value::multiString({L"a", L"b"}), reg::View::Registry64);
    put(L"Count", reg::Value::dword(7), reg::View::Registry64);
    EXPECT_EQ(move(L"List", L"List2", L"M", L"TRUE").result, 0);
    EXPECT_EQ(move(L"Count", L"Count2", L"d", L"1").result, 0);
    ASSERT_TRUE(read(L"List2", value, reg::View::Registry64));
    EXPECT_EQ(value.texts, (std::vector<std::wstring>{L"a", L"b"}));
    ASSERT_TRUE(read(L"Count2", value, reg::View::Registry64));
    EXPECT_EQ(value.number, 7u);
    // The same name is read in the default 32-bit view, where it must not have appeared.
    EXPECT_FALSE(read(L"Count2", value)) << "the 32-bit view is untouched";
}

// A source that cannot be read leaves the target as it was; refused arguments change nothing.
TEST_F(SkettoRegistryActions, NothingIsLostOnRefusalOrMissingSource) {
    put(L"Target", reg::Value::string(L"keep"));
    put(L"Src", reg::Value::string(L"v"));
    // A source that does not exist is no failure of the step: the result stays 0 and status 2 goes
    // to the log.
    ActionRun run = move(L"Missing", L"Target", L"S");
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->loggedContaining(L"[MoveRegistry] reg.GetString info (2)"));
    struct Case { const wchar_t* source; const wchar_t* target; const wchar_t* type; const wchar_t* wow; const wchar_t* line; };
    // Each row spoils one argument. "SRC" differs from "Src" in case alone and still counts as the
    // same name. An empty type gets the type message, while an empty RegistryWOW64 gets "Empty
    // Information".
    const Case refused[] = {
        {L"Src", L"SRC", L"S", L"no", L"[MoveRegistry] Source and Target are identical"},
        {L"Src", L"Target", L"x", L"no", L"[MoveRegistry] Invalid registry type from (D, E, M, S)"},
        {L"Src", L"Target", L"", L"no", L"[MoveRegistry] Invalid registry type from (D, E, M, S)"},
        {L"Src", L"Target", L"S", L"", L"[MoveRegistry] Empty Information"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::wstring(c.line).size());
        ActionRun r = move(c.source, c.target, c.type, c.wow);
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.context->logged(Severity::Info, c.line));
    }
    // Checked once after all the rows, so it covers the missing source as well as the refused
    // moves that named Target.
    reg::Value value;
    ASSERT_TRUE(read(L"Target", value));
    EXPECT_EQ(value.text, L"keep");
    ASSERT_TRUE(read(L"Src", value));
}

TEST_F(SkettoRegistryActions, DeleteKeysAndValues) {
    put(L"V", reg::Value::string(L"x"));
    // The subkey makes the first attempt to delete the parent key fail. It is removed at the end
    // of the test, when it has no children of its own.
    ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, std::wstring(kKey) + L"\\Sub", reg::View::Registry32), 0u);
    // The root name is compared with case. A root that is not recognised gives result 1, unlike
    // the failed deletions below, which are logged and give 0.
    ActionRun bad = runAction(&DeleteRegistryKey, {{L"Root", L"hkey_local_machine"}, {L"Path", kKey}, {L"Value", L""}});
    EXPECT_EQ(bad.result, 1);
    EXPECT_TRUE(bad.context->logged(Severity::Info, L"Root is invalid:hkey_local_machine"));
    // An empty Value asks for the key itself to be deleted, and a named Value for that value
    // alone.
    ActionRun withSub = runAction(&DeleteRegistryKey, {{L"Root", L"HKEY_LOCAL_MACHINE"}, {L"Path", kKey}, {L"Value", L""}});
    EXPECT_EQ(withSub.result, 0);
    EXPECT_TRUE(withSub.context->logged(Severity::Info, std::wstring(L"failed to delete registry key:") + kKey));
    EXPECT_EQ(runAction(&DeleteRegistryKey, {{L"Root", L"HKEY_LOCAL_MACHINE"}, {L"Path", kKey}, {L"Value", L"V"}}).result, 0);
    reg::Value value;
    EXPECT_FALSE(read(L"V", value));
    // The second deletion finds nothing. The log line joins key and value name without a
    // separator, so it ends in "MovesV".
    ActionRun again = runAction(&DeleteRegistryKey, {{L"Root", L"HKEY_LOCAL_MACHINE"}, {L"Path", kKey}, {L"Value", L"V"}});
    EXPECT_TRUE(again.context->logged(Severity::Info, std::wstring(L"failed to delete registry value:") + kKey + L"V"));
    // This root name is accepted: the result is 0, where an invalid root gives 1.
    ActionRun perf = runAction(&DeleteRegistryKey, {{L"Root", L"HKEY_PERFORMANCE_TEXT"}, {L"Path", L"x"}, {L"Value", L""}});
    EXPECT_EQ(perf.result, 0);
    EXPECT_EQ(runAction(&DeleteRegistryKey, {{L"Root", L"HKEY_LOCAL_MACHINE"}, {L"Path", std::wstring(kKey) + L"\\Sub"}, {L"Value", L""}}).result, 0);
    EXPECT_NE(reg::openKey(reg::Hive::LocalMachine, std::wstring(kKey) + L"\\Sub", reg::View::Registry32), 0u);
}
