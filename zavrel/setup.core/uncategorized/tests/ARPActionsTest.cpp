// ARPActionsTest.cpp — the product's entry in the list of installed programs, written to and
// deleted from the machine database of a temporary system root.
#include <zavrel/uncategorized/Uncategorized.h>

#include "UncategorizedTestSupport.h"

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace reg = platform::registry;
using uncategorizedtest::entryExists;
using uncategorizedtest::entryValue;
using uncategorizedtest::runAction;

namespace {

// Runs the AddARPEntry and RemoveARPEntry actions and reads the registry and the log back to see
// what they did. Every test starts from arguments(), changes what it is about, and checks the
// result, the entry under this product code and the logged lines. The tests share the code but not
// the registry, while the runs inside one test do see each other's entries, so loops over cases
// have to clear up between rounds.
const std::wstring kCode = L"0A1B2C3D-1111-2222-3333-444455556666";

// GoogleTest builds a new fixture object for each test, so each test begins with its own system
// root.
class ARPActions : public testing::Test {
protected:
    /// The required arguments, with the given ones added or replacing them.
    static std::map<std::wstring, std::wstring> arguments(std::map<std::wstring, std::wstring> more = {}) {
        std::map<std::wstring, std::wstring> args = {{L"PRODUCT_CODE", kCode},
                                                     {L"INSTALL_DIR", L"C:\\Prog\\App"},
                                                     {L"DISPLAY_NAME", L"Tazzle Server \u00e9"},
                                                     {L"PRODUCT_ID", L"product.tazzle-4.0-core-32,12.1.0.7"}};
        // Assignment lets a given value win over the default, an empty one included. An argument
        // can be blanked this way but not left out; a test that needs it absent erases it from the
        // result.
        for (auto& [name, value] : more) args[name] = value;
        return args;
    }
    // The marker keeps a missing value apart from one that is there but empty. The type is not
    // looked at, so a test that cares about it reads entryValue itself.
    static std::wstring text(reg::Hive hive, const std::wstring& name) {
        const auto value = entryValue(hive, kCode, name);
        return value ? value->text : L"<missing>";
    }
    // Empty both for a missing value and for one that is not a DWORD, so comparing with a number
    // checks the type as well.
    static std::optional<std::uint64_t> number(reg::Hive hive, const std::wstring& name) {
        const auto value = entryValue(hive, kCode, name);
        if (!value || value->type != reg::ValueType::DWord) return std::nullopt;
        return value->number;
    }

    testsupport::TempSystemRoot root_;
};

}  // namespace

// Follows one entry from installation to removal, with most optional arguments given, so that each
// value can be traced to its argument or to its default.
TEST_F(ARPActions, InstallListsTheProductWithEveryValue) {
    auto run = runAction(AddARPEntry, arguments({{L"DISPLAY_VERSION", L"12.1.0.1234"},
                                                 {L"ESTIMATED_SIZE", L"12abc"},
                                                 {L"PUBLISHER", L"Tazzle Inc."},
                                                 {L"DISPLAY_ICON", L"C:\\Prog\\App\\t.ico"},
                                                 {L"INSTALL_LOCATION", L"C:\\Prog\\App\\"},
                                                 {L"INSTALL_SOURCE", L"D:\\"},
                                                 {L"HELP_LINK", L"https://help"},
                                                 {L"INFO_LINK", L"https://info"},
                                                 {L"UPDATE_LINK", L"https://update"},
                                                 {L"NO_MODIFY", L" Yes "}}));
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(run.useCountAfter, 1);
    const auto hklm = reg::Hive::LocalMachine;
    // Without PER_USER_INSTALL the entry belongs to the machine hive alone.
    EXPECT_FALSE(entryExists(reg::Hive::CurrentUser, kCode));
    // The rows with an empty text have no argument above: such values must be written as empty
    // strings, not left out.
    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"Contact", L""}, {L"HelpTelephone", L""}, {L"AuthorizedCDFPrefix", L""}, {L"Readme", L""}, {L"Size", L""},
        {L"Publisher", L"Tazzle Inc."}, {L"DisplayName", L"Tazzle Server \u00e9"}, {L"DisplayIcon", L"C:\\Prog\\App\\t.ico"},
        {L"DisplayVersion", L"12.1.0.1234"}, {L"InstallDate", L""}, {L"InstallLocation", L"C:\\Prog\\App\\"},
        {L"InstallSource", L"D:\\"}, {L"HelpLink", L"https://help"}, {L"URLInfoAbout", L"https://info"},
        {L"URLUpdateInfo", L"https://update"}};
    for (const auto& [name, value] : texts) {
        SCOPED_TRACE(platform::toUtf8(name));
        const auto read = entryValue(hklm, kCode, name);
        // Stops here when the value is missing, since the next two lines dereference it.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->type, reg::ValueType::String);
        EXPECT_EQ(read->text, value);
    }
    const auto uninstall = entryValue(hklm, kCode, L"UninstallString");
    ASSERT_TRUE(uninstall);
    EXPECT_EQ(uninstall->type, reg::ValueType::ExpandString);
    // The revision is dropped: the engine is handed the resolved product id.
    EXPECT_EQ(uninstall->text, L"\"C:\\Prog\\App\\setup.exe\" -i product.tazzle-4.0-core-32");
    // Only the leading digits of "12abc" count.
    EXPECT_EQ(number(hklm, L"EstimatedSize"), 12u);
    // No LANGUAGE was given, so this is the default.
    EXPECT_EQ(number(hklm, L"Language"), 1033u);
    // " Yes " counts as true in spite of its blanks and its capital letter.
    EXPECT_EQ(number(hklm, L"NoModify"), 1u);
    // With four pieces the low 16 bits come from the fourth, 1234.
    EXPECT_EQ(number(hklm, L"Version"), 201393362u);  // 12 << 24 | 1 << 16 | 1234
    EXPECT_EQ(number(hklm, L"VersionMajor"), 12u);
    EXPECT_EQ(number(hklm, L"VersionMinor"), 1u);
    // The log keeps the product id as it was given, revision included, unlike the uninstall
    // command.
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[AddARPEntry] $product.id = [product.tazzle-4.0-core-32,12.1.0.7]"));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"AddARPEntry is done"));

    // Uninstall takes the key off again, sub-keys included.
    ASSERT_EQ(reg::createKey(hklm, uncategorizedtest::kUninstallKey + L"{" + kCode + L"}\\Extra"), 0u);
    // The product code is enough here: with no PER_USER_INSTALL the removal looks in the machine
    // hive, where the entry was written.
    run = runAction(RemoveARPEntry, {{L"PRODUCT_CODE", kCode}});
    EXPECT_EQ(run.result, 0) << run.context->all();
    EXPECT_FALSE(entryExists(hklm, kCode));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"RemoveARPEntry is done"));
}

// PER_USER_INSTALL picks the hive and LAUNCH_AS_UNINSTALL picks "-u" over "-i". Both are read as
// flags: "Yes", "TRUE" with blanks around it, "1" and "on" switch them on, while an empty text,
// "0" or an unknown word such as "maybe" leaves them off.
TEST_F(ARPActions, HiveAndUninstallOption) {
    struct Case {
        const char* name;
        std::wstring perUser, launchAsUninstall, installDir;
        reg::Hive hive;
        std::wstring command;
    };
    // One expected text serves install folders with and without a trailing backslash: exactly one
    // separator must stand before setup.exe.
    const std::wstring iCommand = L"\"C:\\Prog\\App\\setup.exe\" -i product.tazzle-4.0-core-32";
    const std::wstring uCommand = L"\"C:\\Prog\\App\\setup.exe\" -u product.tazzle-4.0-core-32";
    const Case cases[] = {
        {"per user Yes", L"Yes", L"", L"C:\\Prog\\App", reg::Hive::CurrentUser, iCommand},
        {"per user TRUE with blanks", L" TRUE ", L"false", L"C:\\Prog\\App\\", reg::Hive::CurrentUser, iCommand},
        {"per user 1, uninstall on", L"1", L"on", L"C:\\Prog\\App", reg::Hive::CurrentUser, uCommand},
        {"empty", L"", L"yes", L"C:\\Prog\\App\\", reg::Hive::LocalMachine, uCommand},
        {"0", L"0", L"", L"C:\\Prog\\App", reg::Hive::LocalMachine, iCommand},
        {"other word", L"maybe", L"", L"C:\\Prog\\App", reg::Hive::LocalMachine, iCommand},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hive that must stay empty, so that an entry written to both is noticed.
        const reg::Hive other = c.hive == reg::Hive::LocalMachine ? reg::Hive::CurrentUser : reg::Hive::LocalMachine;
        auto run = runAction(AddARPEntry, arguments({{L"PER_USER_INSTALL", c.perUser},
                                                     {L"LAUNCH_AS_UNINSTALL", c.launchAsUninstall},
                                                     {L"INSTALL_DIR", c.installDir}}));
        ASSERT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(text(c.hive, L"UninstallString"), c.command);
        EXPECT_FALSE(entryExists(other, kCode));
        // The removal needs the same PER_USER_INSTALL as the installation, or it would search the
        // other hive. A missing entry counts as success, so the result alone would not show that;
        // the check for the key below does.
        run = runAction(RemoveARPEntry, {{L"PRODUCT_CODE", kCode}, {L"PER_USER_INSTALL", c.perUser}});
        EXPECT_EQ(run.result, 0) << run.context->all();
        EXPECT_FALSE(entryExists(c.hive, kCode));
    }
}

// The version is packed as major << 24, minor << 16 and the last piece in the low bits. Three or
// four non-empty pieces are accepted, and any other number of them writes none of the three
// values.
TEST_F(ARPActions, VersionNumbers) {
    struct Case {
        const wchar_t* version;
        // No value stands for a malformed version; `packed` also decides below which result and
        // which log line are expected.
        std::optional<std::uint64_t> packed, major, minor;
    };
    // Worked values: "4..0.1" packs to 67108864 + 1 = 67108865, and the empty text, read as 1.0.0,
    // to 16777216.
    const Case cases[] = {
        {L"12.1.0", (12u << 24) + (1u << 16), 12u, 1u},
        {L"4..0.1", (4u << 24) + 1u, 4u, 0u},  // three non-empty pieces: 4.0.1
        {L"", 1u << 24, 1u, 0u},               // the default 1.0.0
        {L"12.1", std::nullopt, std::nullopt, std::nullopt},
        {L"12.1.0.1.2", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.version));
        // Takes off the entry of the round before, whose numbers would otherwise still be there
        // when a malformed version must leave none. The first round finds no entry, which is a
        // success too.
        ASSERT_EQ(runAction(RemoveARPEntry, {{L"PRODUCT_CODE", kCode}}).result, 0);
        const auto run = runAction(AddARPEntry, arguments({{L"DISPLAY_VERSION", c.version}}));
        EXPECT_EQ(number(reg::Hive::LocalMachine, L"Version"), c.packed);
        EXPECT_EQ(number(reg::Hive::LocalMachine, L"VersionMajor"), c.major);
        EXPECT_EQ(number(reg::Hive::LocalMachine, L"VersionMinor"), c.minor);
        // A malformed version fails the action; the other values are written.
        EXPECT_EQ(run.result, c.packed ? 0 : 1) << run.context->all();
        // Checked for malformed versions as well: the failure does not keep the display name from
        // being written.
        EXPECT_EQ(text(reg::Hive::LocalMachine, L"DisplayName"), L"Tazzle Server \u00e9");
        if (!c.packed) {
            EXPECT_TRUE(run.context->logged(Severity::Error, L"AddARPEntry: [0] Error: Version number needs to be 3 or 4 tokens"))
                << run.context->all();
        }
    }
}

// Each required argument is taken away in turn, and the action must fail before it creates the
// key. The product id is tried both empty and not given at all, and the two must end alike.
TEST_F(ARPActions, MissingRequiredDataTouchesNothingAndFails) {
    const std::pair<const char*, std::map<std::wstring, std::wstring>> cases[] = {
        {"no product code", arguments({{L"PRODUCT_CODE", L""}})},
        {"no install folder", arguments({{L"INSTALL_DIR", L""}})},
        {"no display name", arguments({{L"DISPLAY_NAME", L""}})},
        {"empty product id", arguments({{L"PRODUCT_ID", L""}})},
        {"product id not given", [] { auto a = arguments(); a.erase(L"PRODUCT_ID"); return a; }()},
    };
    for (const auto& [name, args] : cases) {
        SCOPED_TRACE(name);
        const auto run = runAction(AddARPEntry, args);
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->logged(Severity::Error, L"[AddARPEntry] Critical data is empty.")) << run.context->all();
        // Looks in the machine hive because none of the cases sets PER_USER_INSTALL.
        EXPECT_FALSE(entryExists(reg::Hive::LocalMachine, kCode));
    }
    // Removal requires the product code as well; choosing a hive does not replace it.
    const auto run = runAction(RemoveARPEntry, {{L"PER_USER_INSTALL", L"1"}});
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"[RemoveARPEntry] Critical data is empty."));
}

// Installs twice without a removal between, so values of the first run that the second does not
// write would stay behind.
TEST_F(ARPActions, SecondInstallOverwritesAndKeepsAnEarlierNoModify) {
    ASSERT_EQ(runAction(AddARPEntry, arguments({{L"NO_MODIFY", L"1"}, {L"LANGUAGE", L"1031"}, {L"ESTIMATED_SIZE", L"abc"}})).result, 0);
    // A size without leading digits is written as 0 and does not fail the action.
    EXPECT_EQ(number(reg::Hive::LocalMachine, L"EstimatedSize"), 0u);
    ASSERT_EQ(runAction(AddARPEntry, arguments({{L"NO_MODIFY", L"false"}, {L"DISPLAY_NAME", L"Renamed"}})).result, 0);
    EXPECT_EQ(text(reg::Hive::LocalMachine, L"DisplayName"), L"Renamed");
    // The second run gives no LANGUAGE, so the default replaces the earlier 1031 instead of
    // leaving it.
    EXPECT_EQ(number(reg::Hive::LocalMachine, L"Language"), 1033u);
    // A false NO_MODIFY writes nothing: it neither sets the value to 0 nor deletes it, so the 1 of
    // the first run remains.
    EXPECT_EQ(number(reg::Hive::LocalMachine, L"NoModify"), 1u);
}

// Goes through three states of the key in order: absent, present but not deletable, and closed to
// every access. The first is a success, the other two fail the action.
TEST_F(ARPActions, RegistryFailuresFailTheAction) {
    // An entry that is not there is already removed.
    auto run = runAction(RemoveARPEntry, {{L"PRODUCT_CODE", kCode}});
    EXPECT_EQ(run.result, 0);
    // Error 2 is Windows' "file not found"; it is logged at Info because the wanted state is
    // already reached.
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"RemoveARPEntry: [2] Error: cannot delete key 2")) << run.context->all();

    ASSERT_EQ(runAction(AddARPEntry, arguments()).result, 0);
    const std::wstring key = uncategorizedtest::kUninstallKey + L"{" + kCode + L"}";
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, key, reg::KeyAccess::DenyDelete), 0u);
    run = runAction(RemoveARPEntry, {{L"PRODUCT_CODE", kCode}});
    EXPECT_EQ(run.result, 1) << run.context->all();
    // Only the severity and the start of the last line are checked, so the error number in the
    // brackets is left open.
    EXPECT_TRUE(run.context->lines.back().first == Severity::Error &&
                run.context->lines.back().second.starts_with(L"RemoveARPEntry: ["))
        << run.context->all();
    // The refused removal must leave the key in place; the next step also needs it there to close
    // it.
    EXPECT_TRUE(entryExists(reg::Hive::LocalMachine, kCode));

    // A key that withholds access makes the registry class throw: logged, and the action fails.
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, key, reg::KeyAccess::Deny), 0u);
    // Error 5 is Windows' "access denied". Each action must name itself in its line.
    const std::pair<uncategorizedtest::ActionEntry, const wchar_t*> denied[] = {
        {AddARPEntry, L"AddARPEntry crashed: error 5"}, {RemoveARPEntry, L"RemoveARPEntry crashed: error 5"}};
    for (const auto& [entry, line] : denied) {
        // Both actions get the full set of arguments, so missing data cannot be the cause of the
        // failure.
        run = runAction(entry, arguments());
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.useCountAfter, 1);
        EXPECT_TRUE(run.context->logged(Severity::Error, line)) << run.context->all();
    }
}
