// UserConfigTest.cpp — the user configuration actions on files and registry values of a
// temporary system root: forward and rollback through the invocation data folder, records left
// by other runs, a rollback after the forward step's process was killed, refused paths.
#include <zavrel/setupcore/Sketto.h>

#include <platform/HostPath.h>
#include <platform/Registry.h>

#include "SkettoTestSupport.h"

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

using namespace skettotest;
namespace fs = std::filesystem;
namespace reg = platform::registry;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using Arguments = std::map<std::wstring, std::wstring>;

// Fixture for the copy and remove steps and their rollbacks. A forward step and its rollback are
// separate runAction calls that meet only in the folder C:\inv\0-1: a copy leaves the DoRollback
// marker there, a removal leaves the old file as RollbackUserConfig. Both calls of a pair
// therefore need the same invocation folder and target arguments.
class SkettoUserConfigFiles : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;

    void SetUp() override { writeFile(host(L"C:\\du\\userconfigfiles\\app.cfg"), "shipped"); }
    static fs::path host(const std::wstring& path) { return platform::toHostPath(path); }
    static fs::path target() { return host(L"C:\\Users\\u\\cfg\\app.cfg"); }
    static fs::path marker() { return host(L"C:\\inv\\0-1\\DoRollback"); }
    static fs::path keptCopy() { return host(L"C:\\inv\\0-1\\RollbackUserConfig"); }

    static Arguments copyArguments(Arguments changes = {}) {
        Arguments arguments{{L"$du$action", L"install"},           {L"$action.invocationdata.dir", L"C:\\inv\\0-1\\"},
                            {L"$du.dir", L"C:\\du\\"},             {L"SrcFileName", L"app.cfg"},
                            {L"DestDirName", L"C:\\Users\\u\\cfg"}, {L"DestFileName", L"app.cfg"}};
        // A change replaces the default of the same name, so a test can also blank an argument by
        // passing an empty value.
        for (auto& [name, value] : changes) arguments[name] = value;
        return arguments;
    }
    // The remove step and its rollback read DirName and FileName where the copy step reads
    // DestDirName and DestFileName; both sets point at the same target().
    static Arguments removeArguments(const std::wstring& duAction) {
        return {{L"$du$action", duAction},
                {L"$action.invocationdata.dir", L"C:\\inv\\0-1\\"},
                {L"DirName", L"C:\\Users\\u\\cfg"},
                {L"FileName", L"app.cfg"}};
    }
};

}  // namespace

TEST_F(SkettoUserConfigFiles, CopyAndItsRollbackDeleteOnlyTheCopyThisRunMade) {
    ActionRun copy = runAction(&CopyUserConfigFile, copyArguments());
    EXPECT_EQ(copy.result, 0);
    EXPECT_EQ(copy.useCountAfter, 1);
    EXPECT_EQ(readFile(target()), "shipped");
    EXPECT_TRUE(copy.context->logged(Severity::Info, L"Writing rollback signal: C:\\inv\\0-1\\DoRollback"));
    // The rollback below depends on this marker, so the test stops here if it is absent.
    ASSERT_TRUE(fs::exists(marker()));

    ActionRun rollback = runAction(&RollbackCopyUserConfigFile, copyArguments());
    EXPECT_EQ(rollback.result, 0);
    EXPECT_TRUE(rollback.context->logged(Severity::Info, L"Rollback UserConfigFile C:\\Users\\u\\cfg\\app.cfg"));
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_TRUE(fs::exists(target().parent_path())) << "folders are never deleted";
}

// A second run whose copy is skipped (the target is there) removes the first run's record, so
// its rollback keeps the file; a copy replaced by someone since is kept as well.
TEST_F(SkettoUserConfigFiles, RollbackKeepsFilesThisRunDidNotCreate) {
    ASSERT_EQ(runAction(&CopyUserConfigFile, copyArguments()).result, 0);
    ActionRun second = runAction(&CopyUserConfigFile, copyArguments());
    EXPECT_EQ(second.result, 0);
    // The line names the transaction kind, install, although the first run used the same kind;
    // what changed in between is that the target now exists.
    EXPECT_TRUE(second.context->logged(Severity::Info, L"Skipping action for the following kind of DU transaction: install"));
    EXPECT_FALSE(fs::exists(marker()));
    ActionRun rollback = runAction(&RollbackCopyUserConfigFile, copyArguments());
    EXPECT_TRUE(rollback.context->logged(Severity::Info, L"Nothing to rollback"));
    EXPECT_EQ(readFile(target()), "shipped");

    // With the target gone the copy happens again and leaves a fresh record; the file is then
    // overwritten, so a valid record faces content that differs from the copy.
    fs::remove(target());
    ASSERT_EQ(runAction(&CopyUserConfigFile, copyArguments()).result, 0);
    writeFile(target(), "edited by the user since");
    rollback = runAction(&RollbackCopyUserConfigFile, copyArguments());
    EXPECT_EQ(rollback.result, 0);
    // The record alone is not enough to delete: the rollback also checks that the target is still
    // the copy that was made.
    EXPECT_TRUE(rollback.context->loggedContaining(L"is not the copy this run made; kept"));
    EXPECT_EQ(readFile(target()), "edited by the user since");

    // A folder in the target's place is never deleted.
    fs::remove(target());
    ASSERT_EQ(runAction(&CopyUserConfigFile, copyArguments()).result, 0);
    // The record from the copy still exists, but its path now holds a folder with content; the
    // rollback answers 0 and leaves it.
    fs::remove(target());
    fs::create_directories(target() / "inner");
    EXPECT_EQ(runAction(&RollbackCopyUserConfigFile, copyArguments()).result, 0);
    EXPECT_TRUE(fs::exists(target() / "inner"));

    // No source: nothing copied, no record.
    fs::remove_all(target());
    // A missing source counts as success. No marker may remain, or a later rollback would act on a
    // copy this run never made.
    ActionRun noSource = runAction(&CopyUserConfigFile, copyArguments({{L"SrcFileName", L"missing.cfg"}}));
    EXPECT_EQ(noSource.result, 0);
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_FALSE(fs::exists(marker()));
}

// The forward step's process dies right after it copied; the rollback in the next process
// still finds the record in the invocation data folder and deletes the copy.
TEST_F(SkettoUserConfigFiles, RollbackAfterTheForwardProcessWasKilled) {
    // The child sees the same temporary root on disk but has its own memory, so the record can
    // reach the parent's rollback only through files.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        (void)runAction(&CopyUserConfigFile, copyArguments());
        // SIGKILL cannot be caught: no destructor or exit handler runs, and anything the step had
        // not written by the time it returned is lost.
        std::raise(SIGKILL);
        // Fallback if the signal could not be raised: _exit leaves without running the fixture's
        // teardown in the child, and the parent's signal check then fails.
        _exit(0);
    }
    int status = 0;
    // Waiting here makes sure the child is gone before the target is read and the rollback starts.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(readFile(target()), "shipped");
    EXPECT_EQ(runAction(&RollbackCopyUserConfigFile, copyArguments()).result, 0);
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(SkettoUserConfigFiles, RemoveKeepsACopyThatItsRollbackPutsBack) {
    writeFile(target(), "user's settings");
    ActionRun remove = runAction(&RemoveUserConfigFile, removeArguments(L"uninstall"));
    EXPECT_EQ(remove.result, 0);
    EXPECT_TRUE(remove.context->logged(Severity::Info, L"Copying rollback copy of userconfig file to C:\\inv\\0-1\\RollbackUserConfig"));
    EXPECT_FALSE(fs::exists(target()));
    // The kept copy holds the user's content, not the shipped text, so it has to be taken before
    // the file is deleted.
    EXPECT_EQ(readFile(keptCopy()), "user's settings");
    ActionRun rollback = runAction(&RollbackRemoveUserConfigFile, removeArguments(L"uninstall"));
    EXPECT_EQ(rollback.result, 0);
    EXPECT_TRUE(rollback.context->logged(
        Severity::Info, L"Rollback copying C:\\inv\\0-1\\RollbackUserConfig to C:\\Users\\u\\cfg\\app.cfg"));
    EXPECT_EQ(readFile(target()), "user's settings");
    // A file that appeared since the removal is newer than the kept copy: kept.
    writeFile(target(), "written since");
    EXPECT_EQ(runAction(&RollbackRemoveUserConfigFile, removeArguments(L"uninstall")).result, 0);
    EXPECT_EQ(readFile(target()), "written since");

    // Outside an uninstall the step skips and drops the copy an earlier run kept, so its
    // rollback writes nothing over the user's file.
    writeFile(target(), "newer settings");
    ActionRun install = runAction(&RemoveUserConfigFile, removeArguments(L"install"));
    EXPECT_EQ(install.result, 0);
    EXPECT_TRUE(install.context->logged(Severity::Info, L"Skipping action for the following kind of DU transaction: install"));
    EXPECT_FALSE(fs::exists(keptCopy()));
    // The rollback gets the same install arguments; with the kept copy gone it has nothing to
    // restore.
    EXPECT_TRUE(runAction(&RollbackRemoveUserConfigFile, removeArguments(L"install")).context->logged(Severity::Info, L"Nothing to rollback"));
    EXPECT_EQ(readFile(target()), "newer settings");

    // A folder of the file's name is no user configuration file: left in place.
    fs::remove(target());
    fs::create_directories(target() / "inner");
    // The result is 0 although nothing was removed.
    EXPECT_EQ(runAction(&RemoveUserConfigFile, removeArguments(L"uninstall")).result, 0);
    EXPECT_TRUE(fs::exists(target() / "inner"));
}

TEST_F(SkettoUserConfigFiles, PathsOutsideTheirBaseAreRefused) {
    // The folder is made up front so that the emptiness check after the loop has something to look
    // at and proves that none of the refused runs left a file.
    fs::create_directories(host(L"C:\\Users\\u\\cfg"));
    writeFile(host(L"C:\\du\\secret.txt"), "not shipped for users");
    struct Case { const char* name; Arguments changes; const wchar_t* line; };
    // Each case changes one argument of an otherwise valid set, so the refusal can be traced to
    // it. Some expected lines are only the start of the message, which is why they are matched
    // with loggedContaining.
    const Case cases[] = {
        {"source climbs out", {{L"SrcFileName", L"..\\secret.txt"}}, L"CopyUserConfigFile: refused SrcFileName '..\\secret.txt': the name leads outside its folder"},
        {"target name climbs", {{L"DestFileName", L"..\\..\\x.cfg"}}, L"CopyUserConfigFile: refused DestFileName"},
        {"target name absolute", {{L"DestFileName", L"D:\\x.cfg"}}, L"CopyUserConfigFile: refused DestFileName"},
        {"empty target folder", {{L"DestDirName", L""}}, L"CopyUserConfigFile: refused DestDirName '': the path is empty"},
        {"relative target folder", {{L"DestDirName", L"cfg"}}, L"CopyUserConfigFile: refused DestDirName 'cfg': the path is not absolute"},
        {"no invocation folder", {{L"$action.invocationdata.dir", L""}}, L"CopyUserConfigFile: refused $action.invocationdata.dir"},
        {"relative DU folder", {{L"$du.dir", L"du\\"}}, L"CopyUserConfigFile: refused $du.dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionRun run = runAction(&CopyUserConfigFile, copyArguments(c.changes));
        EXPECT_EQ(run.result, 1);
        ASSERT_FALSE(run.context->lines.empty());
        // The refusal is the last line logged, so the step reports nothing more after it.
        EXPECT_EQ(run.context->lines.back().first, Severity::Error);
        EXPECT_TRUE(run.context->loggedContaining(c.line));
    }
    EXPECT_TRUE(fs::is_empty(host(L"C:\\Users\\u\\cfg")));
    writeFile(target(), "kept");
    for (const auto entry : {&RemoveUserConfigFile, &RollbackRemoveUserConfigFile, &RollbackCopyUserConfigFile}) {
        Arguments arguments = removeArguments(L"uninstall");
        arguments[L"FileName"] = L"..\\cfg\\app.cfg";
        // Both names are set because the remove entries read FileName and the copy rollback reads
        // DestFileName; one argument set then serves all three.
        arguments[L"DestFileName"] = L"..\\cfg\\app.cfg";
        arguments[L"DestDirName"] = L"C:\\Users\\u\\cfg";
        EXPECT_EQ(runAction(entry, arguments).result, 1);
    }
    EXPECT_EQ(readFile(target()), "kept");
}

namespace {

// The key below the hive, without a hive name. Paths for the actions put the hive in front, as in
// HKLM\Software\Maker\UserConfig, while direct registry calls take the hive separately.
constexpr const wchar_t* kKey = L"Software\\Maker\\UserConfig";

// Fixture for the registry actions. create and remove pass the hive as text inside the path, as
// the actions expect it, while read asks the registry directly with a Hive value, so the checks do
// not depend on how the actions parse their paths.
class SkettoUserConfigRegistry : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;

    static ActionRun create(const std::wstring& path, const std::wstring& data, const std::wstring& type = L"string",
                            const std::wstring& perUser = L"", const std::wstring& name = L"Setting") {
        return runAction(&CreateUserConfigRegistryKey, {{L"RegistryPath", path},
                                                        {L"RegistryValueName", name},
                                                        {L"RegistryValueData", data},
                                                        {L"RegistryType", type},
                                                        {L"PerUser", perUser}});
    }
    // The value name is fixed to Setting, so values that create made under another name cannot be
    // removed with this helper.
    static ActionRun remove(const std::wstring& path, const std::wstring& duAction = L"uninstall",
                            const std::wstring& perUser = L"") {
        return runAction(&RemoveUserConfigRegistryKey, {{L"$du$action", duAction},
                                                        {L"RegistryPath", path},
                                                        {L"RegistryValueName", L"Setting"},
                                                        {L"PerUser", perUser}});
    }
    // A missing key and a missing value both come back as nullopt, as does any other nonzero code
    // from readValue.
    static std::optional<reg::Value> read(reg::Hive hive, const std::wstring& name = L"Setting") {
        reg::Value value;
        if (reg::readValue(hive, kKey, name, value) != 0) return std::nullopt;
        return value;
    }
};

}  // namespace

TEST_F(SkettoUserConfigRegistry, HivesByNameAndHKMUByPerUser) {
    struct Case { std::wstring hive; std::wstring perUser; reg::Hive expected; };
    // HKMU is settled by PerUser: Yes leads to the current user, no to the local machine, and the
    // blanks around " no " do not matter. The other hives are given by name and work with PerUser
    // empty.
    const Case cases[] = {{L"HKMU", L"Yes", reg::Hive::CurrentUser},     {L"HKMU", L" no ", reg::Hive::LocalMachine},
                          {L"HKLM", L"", reg::Hive::LocalMachine},       {L"HKEY_CURRENT_USER", L"", reg::Hive::CurrentUser},
                          {L"HKCR", L"", reg::Hive::ClassesRoot},        {L"HKEY_USERS", L"", reg::Hive::Users}};
    for (const auto& c : cases) {
        // Narrowing character by character works here because the names are plain ASCII.
        SCOPED_TRACE(std::string(c.hive.begin(), c.hive.end()) + "/" + std::string(c.perUser.begin(), c.perUser.end()));
        EXPECT_EQ(create(c.hive + L"\\" + kKey, L"v", L"string", c.perUser).result, 0);
        const auto value = read(c.expected);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, reg::ValueType::String);
        EXPECT_EQ(value->text, L"v");
        EXPECT_EQ(remove(c.hive + L"\\" + kKey, L"uninstall", c.perUser).result, 0);
        // Setting was the key's only value, so removing it takes the key along. Later cases on the
        // same hive, such as HKLM after HKMU with no, therefore create afresh instead of meeting
        // an existing value.
        EXPECT_NE(reg::openKey(c.expected, kKey), 0u) << "the emptied key goes";
    }
    struct Refused { std::wstring path; std::wstring perUser; std::wstring line; };
    // Hive names are matched with their case, so hklm is unknown. HKLM with or without a trailing
    // backslash names no key, and PerUser accepts no free text such as maybe.
    const Refused refused[] = {{std::wstring(L"HKMU\\") + kKey, L"maybe", L"Unsupported PerUser value: maybe"},
                               {std::wstring(L"hklm\\") + kKey, L"", L"Invalid HKEY: hklm"},
                               {L"HKLM", L"", L"CreateUserConfigRegistryKey: refused RegistryPath 'HKLM': no key below the hive"},
                               {L"HKLM\\", L"", L"CreateUserConfigRegistryKey: refused RegistryPath 'HKLM\\': no key below the hive"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.line.begin(), r.line.end()));
        ActionRun run = create(r.path, L"v", L"string", r.perUser);
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->logged(Severity::Error, r.line));
    }
}

TEST_F(SkettoUserConfigRegistry, TypesExistingValuesAndMultiStrings) {
    const std::wstring path = std::wstring(L"HKLM\\") + kKey;
    // Separator characters each cut; empty pieces are dropped; nothing at all is one empty list.
    EXPECT_EQ(create(path, L"one{~}two{~}{~}three~four{~}", L"multiString").result, 0);
    auto value = read(reg::Hive::LocalMachine);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, reg::ValueType::MultiString);
    EXPECT_EQ(value->texts, (std::vector<std::wstring>{L"one", L"two", L"three", L"four"}));
    // The data is not empty but consists of separators alone; the value is still written, with an
    // empty list.
    EXPECT_EQ(create(path, L"{~}", L"multiString", L"", L"Empty").result, 0);
    value = read(reg::Hive::LocalMachine, L"Empty");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->texts.empty());

    // A value with data is kept; an empty one is overwritten.
    ActionRun kept = create(path, L"other", L"string");
    EXPECT_EQ(kept.result, 0);
    EXPECT_TRUE(kept.context->logged(Severity::Info, L"Skipping action because registry value already exists."));
    EXPECT_EQ(read(reg::Hive::LocalMachine)->texts.size(), 4u);
    // Written directly to the registry, so the action meets a value that exists but has no data;
    // it fills this one instead of skipping.
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, kKey, L"Blank", reg::Value::string(L"")), 0u);
    EXPECT_EQ(create(path, L"filled", L"string", L"", L"Blank").result, 0);
    EXPECT_EQ(read(reg::Hive::LocalMachine, L"Blank")->text, L"filled");

    // Type names are compared exactly: String with a capital S falls through to the general
    // message, while the three known but unsupported types each have a line of their own.
    for (const auto& [type, line] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"integer", L"integer registry type not supported."},
             {L"binary", L"binary registry type not supported."},
             {L"expandable", L"expandable registry type not supported."},
             {L"String", L"Unsupported registry type."}}) {
        ActionRun run = create(path, L"x", type, L"", L"New");
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->logged(Severity::Error, line));
        // A refused type must not leave a value behind, not even an empty one.
        EXPECT_FALSE(read(reg::Hive::LocalMachine, L"New"));
    }
}

TEST_F(SkettoUserConfigRegistry, RemoveKeepsAKeyWithOtherValues) {
    const std::wstring path = std::wstring(L"HKLM\\") + kKey;
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, kKey, L"Setting", reg::Value::string(L"a")), 0u);
    // The second value keeps the key from becoming empty once Setting is removed.
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, kKey, L"Other", reg::Value::string(L"b")), 0u);
    // Outside an uninstall the step answers 0 and leaves the value alone, so the next call still
    // has something to remove.
    ActionRun install = remove(path, L"install");
    EXPECT_EQ(install.result, 0);
    EXPECT_TRUE(read(reg::Hive::LocalMachine));
    ActionRun run = remove(path);
    EXPECT_EQ(run.result, 0);
    // The key cannot go while Other is in it. That is an expected outcome, logged as Info with
    // result 0, not an error.
    EXPECT_TRUE(run.context->logged(Severity::Info, L"RemoveUserConfigRegistryKey:: Failed to delete registry key (may not be empty)."));
    EXPECT_FALSE(read(reg::Hive::LocalMachine));
    EXPECT_TRUE(read(reg::Hive::LocalMachine, L"Other"));
    // Other still holds the key open to lookups, so this run finds the key and fails at the
    // missing value. The path below has no key at all and fails one step earlier, with a different
    // message.
    ActionRun again = remove(path);
    EXPECT_EQ(again.result, 1);
    EXPECT_TRUE(again.context->logged(Severity::Error, L"RemoveUserConfigRegistryKey:: failed to delete registry key value."));
    ActionRun missing = remove(L"HKLM\\Software\\Maker\\Absent");
    EXPECT_EQ(missing.result, 1);
    EXPECT_TRUE(missing.context->logged(Severity::Error, L"RemoveUserConfigRegistryKey:: failed to find registry key."));
}
