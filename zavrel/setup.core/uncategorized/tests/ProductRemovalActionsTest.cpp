// ProductRemovalActionsTest.cpp — a registry value as a property, older products removed from the
// installer stand-in with a log each, the script host's command and the shell notification, on the
// machine database of a temporary system root.
#include <zavrel/uncategorized/MachineActions.h>

#include "MachineActionsTestSupport.h"
#include "UncategorizedTestSupport.h"

#include <platform/HostPath.h>
#include <platform/InstalledProducts.h>
#include <platform/Registry.h>
#include <platform/ShellNotify.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;
namespace reg = platform::registry;
using uncategorizedtest::runAction;

namespace {

// Written in the braced form that the action logs and puts into log file names, whichever form the
// list used.
const wchar_t* const kFirst = L"{8D8D8D8D-0000-4000-8000-000000000001}";
const wchar_t* const kSecond = L"{8D8D8D8D-0000-4000-8000-000000000002}";

// The tests work on two kinds of state. Registry, installed products and files live in the
// temporary root_, which is new for each test. The installer's UI level, log setting and scripted
// results belong to the process and outlive a test, so TearDown puts them back.
class ProductRemovalActions : public testing::Test {
protected:
    // gtest calls this even after a fatal check has ended the test early, and before root_ is
    // destroyed. Without it, a scripted failure that was not used up would hit a removal in a
    // later test.
    void TearDown() override {
        platform::msiScriptCalls({});
        platform::msiSetInternalUI(platform::kMsiUiLevelDefault, nullptr);
        (void)platform::msiEnableLog(0, L"", 0);
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    // Both products share one upgrade code and differ in product code and version, so a removal
    // can only tell them apart by product code.
    void installBoth() {
        uncategorizedtest::installProduct(drive(), platform::toUtf8(kFirst), "{0F0F0F0F-0000-4000-8000-0000000000D4}", "1.0.0", "First");
        uncategorizedtest::installProduct(drive(), platform::toUtf8(kSecond), "{0F0F0F0F-0000-4000-8000-0000000000D4}", "2.0.0", "Second");
    }
    // Where the action is expected to log the removal of one product. The name contains the
    // braces, and toHostPath turns the Windows path into the file the test can open.
    static fs::path productLog(const std::wstring& code) {
        return platform::toHostPath(platform::tempFolder() + L"RemoveExistingProducts_" + code + L".log");
    }
    // Keeps "not set" (nullopt) apart from "set to empty text", a difference the registry and
    // script host tests rely on. Looking up with find leaves the property map unchanged.
    static std::optional<std::wstring> property(const actiontest::ActionRun& run, const std::wstring& name) {
        const auto found = run.context->properties.find(name);
        return found == run.context->properties.end() ? std::nullopt : std::optional(found->second);
    }
    static int occurrences(const std::string& text, const std::string& piece) {
        int n = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }

    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST_F(ProductRemovalActions, RegistryValueAsAProperty) {
    const std::wstring key = L"SOFTWARE\\Tazzle\\Server";
    // The same value name gets a different text in the default view and in the 32-bit view, so the
    // text that comes back shows which view was read.
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, key, L"Home", reg::Value::string(L"C:\\Tazzle 64")), 0u);
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, key, L"Home", reg::Value::string(L"C:\\Tazzle 32"), reg::View::Registry32), 0u);
    // All 32 bits set: read as a signed number this is -1, not 4294967295.
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, key, L"Port", reg::Value::dword(0xFFFFFFFFu)), 0u);
    ASSERT_EQ(reg::writeValue(reg::Hive::CurrentUser, key, L"Paths", reg::Value::multiString({L"a", L"b"})), 0u);
    struct Case {
        const wchar_t* key;
        const wchar_t* name;
        const wchar_t* type;
        const wchar_t* expected;
    };
    // Types 18 and 2 both give the text of the 64-bit view here. A missing value and a missing key
    // are valid answers: the action succeeds and sets the property to empty text.
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tazzle\\Server", L"Home", L"18", L"C:\\Tazzle 64"},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tazzle\\Server", L"Home", L"2", L"C:\\Tazzle 64"},  // this process is a 64-bit one
        {L"hkey_local_machine\\SOFTWARE\\Tazzle\\Server", L"Port", L"0", L"-1"},             // a DWORD in signed decimal
        {L"HKEY_CURRENT_USER\\SOFTWARE\\Tazzle\\Server", L"Paths", L"1", L"a"},              // the text before the first NUL
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tazzle\\Server", L"Missing", L"2", L""},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tazzle\\Nowhere", L"Home", L"2", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.key) + L" " + c.name + L" " + c.type));
        auto run = runAction(RegistrySearch, {{L"RegistryKey", c.key}, {L"RegistryName", c.name}, {L"RegistryType", c.type}, {L"PropertyName", L"Found"}});
        ASSERT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(property(run, L"Found"), c.expected);
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"PropertyValue: [" + std::wstring(c.expected) + L"]\n"));
    }

    // A key that cannot be read, or a path without a hive, is no answer: the action fails and the property stays.
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, key, reg::KeyAccess::Deny), 0u);
    // The first key was readable in the loop above and is now denied, which is why access is
    // withdrawn only after the table has run. The second names no known hive.
    for (const wchar_t* unreadable : {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tazzle\\Server", L"HKEY_NOWHERE\\SOFTWARE"}) {
        SCOPED_TRACE(platform::toUtf8(unreadable));
        auto run = runAction(RegistrySearch, {{L"RegistryKey", unreadable}, {L"RegistryName", L"Home"}, {L"RegistryType", L"2"}, {L"PropertyName", L"Found"}});
        EXPECT_EQ(run.result, 1);
        // Unset, not empty: a caller can tell "could not read" from "nothing there".
        EXPECT_FALSE(property(run, L"Found"));
        EXPECT_TRUE(run.context->loggedContaining(L"RegistrySearch: cannot read [Home]")) << run.context->all();
    }
}

TEST_F(ProductRemovalActions, RemovesEachListedProductWithItsOwnLogAndRestoresTheSettings) {
    installBoth();
    const fs::path own = drive() / "own.log";
    // A level and a log of the process's own, posed before the action so that a restore to mere
    // defaults would be noticed.
    platform::msiSetInternalUI(5, nullptr);
    ASSERT_EQ(platform::msiEnableLog(platform::kMsiLogModeVerbose, L"C:\\own.log", 0), 0u);

    // Without braces and with blanks, then in braces, then a trailing separator.
    auto run = runAction(RemoveExistingMsiProducts, {{L"REMOVE_PRODUCT_CODES", L"  8D8D8D8D-0000-4000-8000-000000000001 \t;{8D8D8D8D-0000-4000-8000-000000000002};"}});
    // The list splits at the semicolons into three pieces. The first loses its blanks and tab and
    // gains braces, the second is used as it stands, and the empty third is skipped.
    ASSERT_EQ(run.result, 0) << run.context->all();
    for (const wchar_t* code : {kFirst, kSecond}) {
        SCOPED_TRACE(platform::toUtf8(code));
        EXPECT_EQ(platform::productState(code), platform::kProductStateUnknown);
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[RemoveExistingMsiProducts] Removing [" + std::wstring(code) + L"]..."));
        const std::string log = testsupport::readFile(productLog(code));
        // Exactly one operation in each file. Had both removals gone to one log, it would hold two
        // and the other none.
        EXPECT_EQ(occurrences(log, "Operation: configure"), 1) << log;
    }
    EXPECT_FALSE(fs::exists(drive() / "Program Files (x86)" / "First"));
    EXPECT_EQ(run.context->count(Severity::Error), 0);
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[RemoveExistingMsiProducts] Status [0], 0 means success"));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"RemoveExistingMsiProducts is done"));

    // The process's own settings are back: its level, and its log, which the removals never reached.
    EXPECT_EQ(platform::msiSetInternalUI(platform::kMsiUiLevelNoChange, nullptr), 5);
    // Reads the setting back without changing it, so mode and file can be compared with what was
    // set before the action.
    const platform::MsiLogSetting log = platform::msiLogSetting();
    EXPECT_EQ(log.mode, platform::kMsiLogModeVerbose);
    EXPECT_EQ(log.file, L"C:\\own.log");
    // The file would exist had a removal run while the process's own log was still active.
    EXPECT_FALSE(fs::exists(own));

    // A product already gone is no failure; its log file is appended to. A code with only its
    // opening brace gets the closing one.
    run = runAction(RemoveExistingMsiProducts, {{L"REMOVE_PRODUCT_CODES", L"{8D8D8D8D-0000-4000-8000-000000000001"}});
    EXPECT_EQ(run.result, 0) << run.context->all();
    // 1605 is the installer's status for a product that is not installed. It is logged as it came,
    // although the action counts it as success.
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[RemoveExistingMsiProducts] Status [1605], 0 means success"));
    // One entry from the removal above and one from this attempt; a log opened afresh would show
    // only one.
    EXPECT_EQ(occurrences(testsupport::readFile(productLog(kFirst)), "Operation: configure"), 2);
}

TEST_F(ProductRemovalActions, ListsThatNameNothing) {
    // Two different ways through the action: empty text is reported with a line of its own, while
    // a list of only separators and blanks is walked to the end without yielding a code. Neither
    // is a failure.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L"[RemoveExistingMsiProducts] sREMOVE_PRODUCT_CODES is empty."},
        {L";; ;\t; ", L"RemoveExistingMsiProducts is done"},
    };
    for (const auto& [list, line] : cases) {
        SCOPED_TRACE(platform::toUtf8(list));
        auto run = runAction(RemoveExistingMsiProducts, {{L"REMOVE_PRODUCT_CODES", list}});
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, line)) << run.context->all();
        EXPECT_FALSE(run.context->loggedContaining(L"Removing ["));
        // No UI mode is passed in, and the action reports Silent.
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[RemoveExistingProducts] sUI_MODE = [Silent]"));
    }
}

TEST_F(ProductRemovalActions, AFailedRemovalFailsTheActionAfterTheRestOfTheList) {
    installBoth();
    platform::msiScriptCalls({{platform::kMsiErrorInstallFailure, {}}});
    auto run = runAction(RemoveExistingMsiProducts, {{L"REMOVE_PRODUCT_CODES", std::wstring(kFirst) + L";" + kSecond}});
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"[RemoveExistingMsiProducts] Could not remove [" + std::wstring(kFirst) + L"]: status 1603"));
    // The first product is still installed and the second is gone, which shows that the loop went
    // on after the failure and kept it for the final result.
    EXPECT_EQ(platform::productState(kFirst), platform::kProductStateDefault);
    EXPECT_EQ(platform::productState(kSecond), platform::kProductStateUnknown);

    // A text that is no product code never becomes part of a log file's path.
    run = runAction(RemoveExistingMsiProducts, {{L"REMOVE_PRODUCT_CODES", L"..\\..\\..\\Windows\\evil;" + std::wstring(kFirst)}});
    // The braces are added before the text is checked, so the error below shows the rejected piece
    // with them.
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"[RemoveExistingMsiProducts] Not a product code: [{..\\..\\..\\Windows\\evil}]"));
    for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
        EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
    // The valid code after the rejected one is still handled. The scripted failure was spent in
    // the first run, so this removal succeeds.
    EXPECT_EQ(platform::productState(kFirst), platform::kProductStateUnknown);
}

TEST_F(ProductRemovalActions, ScriptHostByTheMachinesBits) {
    // Four answers to the question of the machine's bits. 64 gives the full path below SysWOW64,
    // 32 the bare command with the same engine switch, and "fail" the command without the switch.
    // With "missing" the property is not set at all, though the action still returns 0.
    const std::pair<const char*, std::optional<std::wstring>> cases[] = {
        {"64", L"C:\\Windows\\SysWOW64\\wscript //E:jscript"},
        {"32", L"wscript //E:jscript"},
        {"fail", L"wscript"},
        {"missing", std::nullopt},
    };
    for (const auto& [bits, expected] : cases) {
        SCOPED_TRACE(bits);
        // Lives for one pass of the loop, so each case sees only its own value.
        testsupport::ScopedEnvironmentVariable machine("ZAVREL_OS_BITS", bits);
        auto run = runAction(SetWScriptLocation);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(property(run, L"WSCRIPT"), expected);
        EXPECT_TRUE(run.context->lines.empty());
    }
}

TEST_F(ProductRemovalActions, ShellToldThatAssociationsChanged) {
    // The recorded changes are not part of root_, so earlier ones are dropped first; otherwise the
    // count of one below could include them.
    platform::clearShellChanges();
    auto run = runAction(SHAssocChangeNotify);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"Calling SHChangeNotify () to notify change of file association..."));
    const auto changes = platform::shellChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].event, 0x08000000);
    // A change of associations concerns the shell as a whole, so the notification carries no item.
    EXPECT_TRUE(changes[0].item.empty());
}
