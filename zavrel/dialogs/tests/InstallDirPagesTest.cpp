// InstallDirPagesTest.cpp — the install folder pages: the folder's normalisation (UNC and
// non-ASCII folders included), IsRootDirFinalized, Next gated on a folder (and on the Tenvark
// page on both passwords), the folder browser answered by the scripted user, and the Tenvark
// page's password check and the properties its Next writes.
#include "PageTestSupport.h"

#include "InstallDirPages.h"

#include <platform/FolderBrowser.h>
#include <platform/HostPath.h>

#include "ScopedEnvironmentVariable.h"

namespace {

namespace fs = std::filesystem;
using pagetest::PageMachine;
using P = DlgInstallDir;
using T = DlgTenvarkInstallDir;

// Pages on which a folder alone enables Next. The Tenvark page has its own tests because it also
// asks for two passwords.
constexpr const wchar_t* kPlainPages[] = {L"ChooseInstallDir.dialog", L"ChooseQrbAddonInstallDir.dialog"};

struct FolderCase {
    const char* name;
    const wchar_t* typed;
    const wchar_t* stored;  // null: no folder, Next stays disabled
};

// In the first row slashes become backslashes, the double one collapses, blanks around the names
// go and one closing backslash is added. Only a leading pair survives as a pair:
// "//server//share/" keeps its first two separators and loses the inner double. Null, not an empty
// text, marks input that holds no name at all.
const FolderCase kFolderCases[] = {
    {"separators made one, blanks around removed", L" C:/Program Files//App ", L"C:\\Program Files\\App\\"},
    {"a trailing backslash is not doubled", L"C:\\App\\", L"C:\\App\\"},
    {"blanks around each name go", L"C:\\ Program Files \\  App ", L"C:\\Program Files\\App\\"},
    {"a UNC path keeps its leading pair", L"\\\\server\\share", L"\\\\server\\share\\"},
    {"a UNC path written with slashes", L"//server//share/", L"\\\\server\\share\\"},
    {"a rooted path keeps its one backslash", L"\\Apps", L"\\Apps\\"},
    {"non-ASCII names are kept", L"D:\\Programme\\Größe\\日本語 ", L"D:\\Programme\\Größe\\日本語\\"},
    {"empty: no folder", L"", nullptr},
    {"blanks only: no folder", L"   ", nullptr},
    {"separators and blanks only: no folder", L" \\ / \\\\ ", nullptr},
};

TEST(InstallFolderTest, NormalizeFolderGivesTheFolderNextWrites) {
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.name);
        const auto folder = P::NormalizeFolder(c.typed);
        // Null is tested first because a std::wstring must not be built from a null pointer.
        if (c.stored == nullptr)
            EXPECT_EQ(folder, std::nullopt);
        else
            EXPECT_EQ(folder, std::wstring(c.stored));
    }
}

// Fixture around one PageMachine: the properties in its context are what a page opens with, Open
// shows the page, machine.user acts on it, and Finish ends the showing before the stored values
// are read. Within a test, properties and recorded folder browses carry over from one showing to
// the next.
class InstallDirPagesTest : public ::testing::Test {
protected:
    InstallDirPagesTest() { machine.context->texts[L"#BrowseInstallDirectory#"] = L"Choose the install folder"; }

    struct Shown {
        std::shared_ptr<IMFCDialog> page;
        std::unique_ptr<PageRequest> request;
    };
    // EXPECT, not ASSERT, since gtest's ASSERT macros need a function that returns void. A page
    // that was not made therefore fails the test, but the code still goes on to Show.
    Shown Open(const wchar_t* dialogId) {
        Shown shown;
        shown.page = machine.Make(dialogId);
        EXPECT_NE(shown.page, nullptr);
        shown.request = machine.Show(shown.page);
        return shown;
    }
    // Reads the page's state anew on each call, so the result is a snapshot: ask again after each
    // user action.
    platform::ui::ControlState Control(const Shown& shown, int id) {
        return PageMachine::Control(PageMachine::State(shown.page), id);
    }
    // The click must complete the request before the close is sent. The bounded wait turns a page
    // that stays open into a failure instead of a hang. A failed ASSERT leaves only Finish; the
    // calling test goes on.
    void Finish(Shown& shown, int button) {
        ASSERT_TRUE(machine.user.click(button));
        ASSERT_TRUE(shown.request->completion.tryWait(10000));
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, shown.page));
    }
    void Erase(std::initializer_list<const wchar_t*> names) {
        for (const wchar_t* name : names) machine.context->properties.erase(name);
    }
    // "(none)" tells a property that is absent from one that is stored empty.
    std::wstring Value(const wchar_t* name) {
        return machine.context->has(name) ? machine.context->get(name) : std::wstring(L"(none)");
    }

    PageMachine machine;
};

// What the user types reaches InstallDir normalised; without a folder Next stays disabled, even
// for Enter, and nothing is written.
TEST_F(InstallDirPagesTest, NextWritesTheTypedFolderNormalisedAndNeedsOne) {
    for (const wchar_t* dialogId : kPlainPages) {
        for (const FolderCase& c : kFolderCases) {
            SCOPED_TRACE(c.name);
            // Set again for each case, since the one before may have stored its own folder; it
            // also gives the Back branch a known value to find untouched.
            machine.context->properties[L"InstallDir"] = L"C:\\Before\\";
            auto shown = Open(dialogId);
            EXPECT_EQ(Control(shown, P::kFolderId).text, L"C:\\Before\\");
            ASSERT_TRUE(machine.user.type(P::kFolderId, c.typed));
            EXPECT_EQ(Control(shown, DlgBase2::kNextButtonId).enabled, c.stored != nullptr);
            if (c.stored == nullptr) {
                ASSERT_TRUE(machine.user.key(platform::ui::kKeyReturn));
                machine.user.settle();
                // Enter must not get round the disabled Next, so the request is still open here
                // and the page has to be left with Back.
                EXPECT_FALSE(shown.request->completion.tryWait(50));
                Finish(shown, DlgBase2::kBackButtonId);
                EXPECT_EQ(Value(L"InstallDir"), L"C:\\Before\\");
            } else {
                Finish(shown, DlgBase2::kNextButtonId);
                EXPECT_EQ(Value(L"InstallDir"), c.stored);
            }
        }
    }
}

// Without InstallDir the field keeps its empty template text and the page opens with Next off.
TEST_F(InstallDirPagesTest, WithoutAFolderThePageOpensWithNextDisabled) {
    Erase({L"InstallDir"});
    auto shown = Open(L"ChooseInstallDir.dialog");
    EXPECT_EQ(Control(shown, P::kFolderId).text, L"");
    EXPECT_FALSE(Control(shown, DlgBase2::kNextButtonId).enabled);
    ASSERT_TRUE(machine.user.type(P::kFolderId, L"C:\\Tally"));
    Finish(shown, DlgBase2::kNextButtonId);
    EXPECT_EQ(Value(L"InstallDir"), L"C:\\Tally\\");
}

TEST_F(InstallDirPagesTest, IsRootDirFinalizedLocksTheFolderWhichNextStillStores) {
    // Case and surrounding blanks do not matter, and "good" counts as true just like "yes" and
    // "1"; an empty value does not lock.
    const struct {
        const wchar_t* value;
        bool locked;
    } cases[] = {{L"TRUE", true}, {L" good ", true}, {L"yes", true}, {L"1", true},
                 {L"0", false}, {L"false", false}, {L"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.value));
        machine.context->properties[L"IsRootDirFinalized"] = c.value;
        // Not normalised on purpose of the check in the locked rows: nobody can type there, yet
        // Next stores "C:\Locked\Here\".
        machine.context->properties[L"InstallDir"] = L"C:\\Locked//Here";
        auto shown = Open(L"ChooseQrbAddonInstallDir.dialog");
        EXPECT_EQ(Control(shown, P::kFolderId).enabled, !c.locked);
        EXPECT_EQ(Control(shown, P::kBrowseId).enabled, !c.locked);
        // type answers false for a disabled field, so one call checks the lock and, in the
        // unlocked rows, replaces the text.
        EXPECT_EQ(machine.user.type(P::kFolderId, L"C:\\Typed"), !c.locked);
        Finish(shown, DlgBase2::kNextButtonId);
        EXPECT_EQ(Value(L"InstallDir"), c.locked ? L"C:\\Locked\\Here\\" : L"C:\\Typed\\");
    }
}

// Browse opens at the field's folder when it exists, else at ProgramFiles(x86), else at
// ProgramFiles, with the page's title and the flags 0x53; a chosen folder (UNC and non-ASCII
// ones too) replaces the field with a backslash at its end; a cancelled browse leaves the field.
TEST_F(InstallDirPagesTest, BrowseStartsWhereItShouldAndOnlyAChosenFolderReplacesTheField) {
    // Only this folder is created. "C:\Nowhere" and "C:\Typed by hand" are not, so their rows fall
    // back to the environment variables.
    fs::create_directories(platform::toHostPath(std::wstring(L"C:\\Apps\\Tally")));
    testsupport::ScopedEnvironmentVariable x86("ProgramFiles(x86)", "C:\\Program Files (x86)");
    testsupport::ScopedEnvironmentVariable plain("ProgramFiles", "C:\\Program Files");
    const struct {
        const char* name;
        const wchar_t* field;
        bool withX86;
        std::optional<std::wstring> answer;  // nothing: cancelled
        const wchar_t* start;
        const wchar_t* after;
    } cases[] = {
        {"existing folder, non-ASCII choice", L"C:\\Apps\\Tally", true, L"D:\\Ziel Ordner\\Größe", L"C:\\Apps\\Tally",
         L"D:\\Ziel Ordner\\Größe\\"},
        {"missing folder: ProgramFiles(x86)", L"C:\\Nowhere", true, L"\\\\server\\share", L"C:\\Program Files (x86)",
         L"\\\\server\\share\\"},
        {"no x86 variable: ProgramFiles", L"C:\\Nowhere", false, L"E:\\Apps\\", L"C:\\Program Files", L"E:\\Apps\\"},
        {"cancelled: the field stays", L"C:\\Typed by hand", true, std::nullopt, L"C:\\Program Files (x86)",
         L"C:\\Typed by hand"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one iteration: the null value takes the variable away for this row, and the
        // row after it finds the variable set again.
        std::optional<testsupport::ScopedEnvironmentVariable> noX86;
        if (!c.withX86) noX86.emplace("ProgramFiles(x86)", nullptr);
        machine.context->properties[L"InstallDir"] = c.field;
        machine.user.answerFolders({c.answer});
        // Browses of earlier rows stay in the list, so the count beforehand is needed to see that
        // this click opened exactly one.
        const std::size_t before = machine.user.folders().size();
        auto shown = Open(L"ChooseInstallDir.dialog");
        ASSERT_TRUE(machine.user.click(P::kBrowseId));
        const auto folders = machine.user.folders();
        ASSERT_EQ(folders.size(), before + 1);
        EXPECT_EQ(folders.back().title, L"Choose the install folder");
        EXPECT_EQ(folders.back().startFolder, c.start);
        EXPECT_EQ(folders.back().flags, 0x53u);
        // Compared as a number and as named constants, so a constant whose value changes is
        // noticed.
        EXPECT_EQ(folders.back().flags, platform::ui::kBrowseFileSystemFoldersOnly | platform::ui::kBrowseNotBelowDomain |
                                            platform::ui::kBrowseEditBox | platform::ui::kBrowseNewDialogStyle);
        EXPECT_EQ(Control(shown, P::kFolderId).text, c.after);
        Finish(shown, DlgBase2::kNextButtonId);
        // Each "after" text names a folder, so the optional holds a value. After the cancel the
        // field has no closing backslash, yet Next stores "C:\Typed by hand\".
        EXPECT_EQ(Value(L"InstallDir"), *P::NormalizeFolder(c.after));
    }
}

// With no start folder at all the browser opens where the last browse of the same page started.
TEST_F(InstallDirPagesTest, ABrowseWithoutStartFolderOpensAtTheRememberedOne) {
    fs::create_directories(platform::toHostPath(std::wstring(L"C:\\Apps\\Remembered")));
    // With both variables gone neither fallback yields a folder, which leaves only the remembered
    // one.
    testsupport::ScopedEnvironmentVariable x86("ProgramFiles(x86)", nullptr);
    testsupport::ScopedEnvironmentVariable plain("ProgramFiles", nullptr);
    machine.user.answerFolders({std::nullopt});
    machine.context->properties[L"InstallDir"] = L"C:\\Apps\\Remembered";
    auto first = Open(L"ChooseInstallDir.dialog");
    ASSERT_TRUE(machine.user.click(P::kBrowseId));
    // The first browse was cancelled and the page left with Back, so what is remembered is the
    // folder the browser started at, not a choice, and it carries over to a separate showing.
    Finish(first, DlgBase2::kBackButtonId);
    machine.context->properties[L"InstallDir"] = L"C:\\Not there";
    auto second = Open(L"ChooseInstallDir.dialog");
    ASSERT_TRUE(machine.user.click(P::kBrowseId));
    const auto folders = machine.user.folders();
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders.back().startFolder, L"C:\\Apps\\Remembered");
    EXPECT_EQ(Control(second, P::kFolderId).text, L"C:\\Not there");
    Finish(second, DlgBase2::kBackButtonId);
}

// ---------------------------------------------------------------------------------------------

constexpr wchar_t kPassword[] = L" Pa55 wört ";

// Next needs the folder and both passwords; passwords that differ (in case only, too) are refused
// with the validation error and nothing is written; equal ones write the folder, the password
// (blanks kept) and the fixed settings. No password reaches the log.
TEST_F(InstallDirPagesTest, TenvarkPageChecksTheConfirmationAndWritesItsSettings) {
    // Absent beforehand, so "(none)" after the refused Next proves that no password was written,
    // and the user name found at the end comes from the page.
    Erase({L"QrbAdminPassword", L"QrbAdminUserName"});
    machine.context->properties[L"InstallDir"] = L"C:\\Tenvark";
    machine.context->texts[L"#ValidationCaption#"] = L"Setup";
    machine.context->texts[L"#Mismatch_QrbPassword#"] = L"The passwords do not match.";
    auto shown = Open(L"ChooseQrbInstallDir.dialog");
    EXPECT_FALSE(Control(shown, DlgBase2::kNextButtonId).enabled);
    EXPECT_EQ(Control(shown, T::kPasswordId).style & 0x0020u, 0x0020u) << "masked";
    ASSERT_TRUE(machine.user.type(T::kPasswordId, kPassword));
    EXPECT_FALSE(Control(shown, DlgBase2::kNextButtonId).enabled);
    // Wrong only in case, yet Next comes on: enabling asks whether the fields are filled, and the
    // comparison waits for the click.
    ASSERT_TRUE(machine.user.type(T::kConfirmationId, L" pa55 wört "));
    EXPECT_TRUE(Control(shown, DlgBase2::kNextButtonId).enabled);
    ASSERT_TRUE(machine.user.type(P::kFolderId, L" "));
    EXPECT_FALSE(Control(shown, DlgBase2::kNextButtonId).enabled) << "no folder";
    ASSERT_TRUE(machine.user.type(P::kFolderId, L"C:\\Tenvark\\\\Server"));

    // Clicked directly and not through Finish, because the refused page must stay open.
    ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
    EXPECT_FALSE(shown.request->completion.tryWait(50));
    const auto boxes = machine.user.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Setup");
    EXPECT_EQ(boxes[0].text, L"Cannot go on:\n\nThe passwords do not match.");
    EXPECT_EQ(boxes[0].icon, platform::MessageBoxIcon::Error);
    // Still the old folder although the field now holds another: the passwords are compared before
    // the first write, so a refusal leaves no half-written settings.
    EXPECT_EQ(Value(L"InstallDir"), L"C:\\Tenvark");
    EXPECT_EQ(Value(L"QrbAdminPassword"), L"(none)");
    EXPECT_EQ(Control(shown, T::kConfirmationId).text, L" pa55 wört ") << "both fields as typed";

    ASSERT_TRUE(machine.user.type(T::kConfirmationId, kPassword));
    Finish(shown, DlgBase2::kNextButtonId);
    // The typed password reaches four properties with its blanks, while the folder is normalised.
    // Values that begin with a dollar sign are expected literally, not replaced by what they name.
    const std::pair<const wchar_t*, std::wstring> written[] = {
        {L"InstallDir", L"C:\\Tenvark\\Server\\"},
        {L"QrbAdminPassword", kPassword},
        {L"QrbAdminUserName", L"Administrator"},
        {L"QuarmdbAdminPassword", kPassword},
        {L"CMSPassword", kPassword},
        {L"ClusterKey", kPassword},
        {L"InstallType", L"default"},
        {L"SelectIntegratedDatabase", L"1"},
        {L"WebAppServerType", L"wcs"},
        {L"DrubbAgent_HOST", L"$DrubbAgentHost"},
        {L"DrubbAgent_PORT", L"$DrubbAgentPort"},
        {L"ChooseDrubbIntegration", L"nointegrate"},
        {L"Introscope_ENT_HOST", L"$IntroscopeAgentEnterpriseManagerHost"},
        {L"Introscope_ENT_PORT", L"$IntroscopeAgentEnterpriseManagerPort"},
    };
    for (const auto& [name, value] : written) EXPECT_EQ(Value(name), value) << platform::toUtf8(name);
    // Both spellings are searched for, since neither the right password nor the mistaken
    // confirmation may be logged.
    EXPECT_FALSE(machine.log.contains("Pa55")) << machine.log.text();
    EXPECT_FALSE(machine.log.contains("pa55")) << machine.log.text();
}

// A new showing fills the password and user name again, never the confirmation, so Next waits
// for it to be typed again.
TEST_F(InstallDirPagesTest, TenvarkPageRefillsThePasswordButNotTheConfirmation) {
    machine.context->properties[L"InstallDir"] = L"C:\\Tenvark\\";
    machine.context->properties[L"QrbAdminPassword"] = kPassword;
    // The blanks are trimmed from the user name but kept in the password, where they count.
    machine.context->properties[L"QrbAdminUserName"] = L" admin ";
    auto shown = Open(L"ChooseQrbInstallDir.dialog");
    EXPECT_EQ(Control(shown, T::kPasswordId).text, kPassword);
    EXPECT_EQ(Control(shown, T::kUserNameId).text, L"admin");
    EXPECT_EQ(Control(shown, T::kConfirmationId).text, L"");
    EXPECT_FALSE(Control(shown, DlgBase2::kNextButtonId).enabled);
    ASSERT_TRUE(machine.user.type(T::kConfirmationId, kPassword));
    EXPECT_TRUE(Control(shown, DlgBase2::kNextButtonId).enabled);
    // Emptying the password turns Next off again although the confirmation is still filled.
    ASSERT_TRUE(machine.user.type(T::kPasswordId, L""));
    EXPECT_FALSE(Control(shown, DlgBase2::kNextButtonId).enabled);
    Finish(shown, DlgBase2::kBackButtonId);
    // The field was emptied, but Back writes nothing, so the stored password stays.
    EXPECT_EQ(Value(L"QrbAdminPassword"), kPassword);
}

}  // namespace
