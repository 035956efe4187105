// FactoryPagesTest.cpp — the factory build's pages made by LxDialog on the engine's UI thread
// (the MFC layer's request handler) and answered by the scripted user: the id table, what each
// page shows and what Next (only Next) writes.
#include "PageTestSupport.h"

#include <zavrel/lxdialogs/LxDialog.h>

#include "ProductPages.h"

#include <platform/FolderBrowser.h>
#include <platform/HostPath.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

namespace {

using pagetest::PageMachine;
namespace fs = std::filesystem;

// The control of that id in a snapshot, or null.
const platform::ui::ControlState* ControlOf(const platform::ui::WindowState& state, int id) {
    // Null for an absent id, rather than a test failure, lets a test assert that a control does
    // not exist, as the privacy test does for the subtitle. The pointer refers into `state`, so
    // the snapshot has to outlive it.
    for (const auto& control : state.controls)
        if (control.id == id) return &control;
    return nullptr;
}

// Each test gets its own machine. Pages are made through LxDialog, shown and closed by requests to
// that machine, and read through snapshots, while the scripted user types and clicks. Expected
// results are then read from the machine's context.
class FactoryPagesTest : public ::testing::Test {
protected:
    // The result is null for an id LxDialog does not know, so callers check the pointer before
    // showing the page.
    std::shared_ptr<IMFCDialog> Make(const std::wstring& id) { return machine.Make(id, &LxDialog); }

    /// Shows the page, lets `act` work on it, presses Next and closes it.
    template <typename Act>
    void NextOn(const std::wstring& id, Act act) {
        const auto page = Make(id);
        ASSERT_NE(page, nullptr);
        const auto shown = machine.Show(page);
        // An ASSERT that fails inside `act` leaves only the lambda: the steps below still run, and
        // Next is still pressed.
        act(page);
        // The click reports false when Next is disabled, so `act` has to leave the page in a state
        // that allows Next.
        ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
        // The wait is bounded, so a page that does not complete on Next fails the test instead of
        // hanging it.
        ASSERT_TRUE(shown->completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
    }

    // Takes a fresh snapshot on each call, so a read after typing or clicking sees the new text. A
    // snapshot kept from before the action would not.
    static std::wstring Text(const std::shared_ptr<IMFCDialog>& page, int id) {
        return PageMachine::Control(PageMachine::State(page), id).text;
    }

    PageMachine machine;
};

TEST_F(FactoryPagesTest, EveryIdMatchesInAnyLetterCaseAndAnUnknownIdIsTheBoxAndNoPage) {
    // Both install type ids lead to the same template. The fifth row shows that the ".dialog"
    // suffix is part of the id: without it the lookup fails although the rest matches.
    const struct {
        const wchar_t* id;
        std::uint32_t templateId;  // 0: no page
    } cases[] = {
        {L"ChooseInstallDir.dialog", DlgInstallDir::kTemplateId},
        {L"CHOOSEINSTALLTYPE.DIALOG", DlgInstallType::kTemplateId},
        {L"chooseInstallType2.Dialog", DlgInstallType::kTemplateId},
        {L"ShowPrivacyStatement.dialog", DlgPrivacy::kTemplateId},
        {L"ChooseInstallDir", 0},
        {L"ShowLicenseAgreement.dialog", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.id));
        const auto page = Make(c.id);
        if (c.templateId == 0) {
            EXPECT_EQ(page, nullptr);
            // The machine serves every row, so the newest box is the one to compare. Its text
            // contains this row's id, so a box left by an earlier row cannot satisfy the check.
            const auto boxes = machine.user.boxes();
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().caption, L"Error");
            EXPECT_EQ(boxes.back().text, std::wstring(L"Unable to find the dialog ") + c.id + L" in LxDialogs.dll");
            continue;
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(dynamic_cast<platform::ui::Dialog&>(*page).templateId(), c.templateId);
        // The lookup ignores letter case, but the page keeps the id exactly as the caller spelled
        // it.
        EXPECT_EQ(dynamic_cast<DlgBase2&>(*page).dialogId(), c.id);
    }
}

// The folder is stored normalised; the client and server folders are only shown.
TEST_F(FactoryPagesTest, FolderPageShowsThreeFoldersAndNextStoresTheNormalisedInstallFolder) {
    // The client folder carries blanks at both ends on purpose: the page shows it trimmed, and the
    // last check of this test relies on the stored value still having them.
    machine.context->properties = {{L"InstallDir", L"C:\\Tally\\"},
                                   {L"QyCLIENTDIR", L" C:\\Tally\\client "},
                                   {L"QySERVERDIR", L"C:\\Tally\\server"}};
    machine.context->texts[L"#ChooseDestination#"] = L"Destination";
    machine.context->texts[L"#QyClientFolderTitle#"] = L"Client folder";
    NextOn(L"ChooseInstallDir.dialog", [&](const std::shared_ptr<IMFCDialog>& page) {
        EXPECT_EQ(Text(page, DlgInstallDir::kFolderId), L"C:\\Tally\\");
        EXPECT_EQ(Text(page, DlgInstallDir::kClientFolderId), L"C:\\Tally\\client");
        EXPECT_EQ(Text(page, DlgInstallDir::kServerFolderId), L"C:\\Tally\\server");
        EXPECT_EQ(Text(page, DlgBase2::kTitleId), L"Destination");
        EXPECT_EQ(Text(page, DlgInstallDir::kClientGroupId), L"Client folder");
        EXPECT_EQ(PageMachine::Control(PageMachine::State(page), DlgBase2::kTitleId).fontWeight, 700);
        // Traced: the outer blanks go, each slash becomes a backslash, the empty piece of the
        // double slash is dropped, the blanks around "Größe" go, and a closing backslash is added.
        // That gives C:\Program Files\Größe\App\.
        ASSERT_TRUE(machine.user.type(DlgInstallDir::kFolderId, L"  C:/Program Files// Größe /App  "));
    });
    EXPECT_EQ(machine.context->get(L"InstallDir"), L"C:\\Program Files\\Größe\\App\\");
    EXPECT_EQ(machine.context->get(L"QyCLIENTDIR"), L" C:\\Tally\\client ") << "display only";
}

// An empty field could only be stored as a bare root: Next waits for a folder.
TEST_F(FactoryPagesTest, NextIsEnabledOnlyWhileTheFieldNamesAFolder) {
    // The page is driven by hand instead of through NextOn, because Next has to be refused several
    // times before the one click that completes the page.
    const auto page = Make(L"ChooseInstallDir.dialog");
    ASSERT_NE(page, nullptr);
    const auto shown = machine.Show(page);
    // Reads the live state on each call, so it reflects the text typed just before.
    const auto nextEnabled = [&] {
        return PageMachine::Control(PageMachine::State(page), DlgBase2::kNextButtonId).enabled;
    };
    EXPECT_FALSE(nextEnabled()) << "InstallDir has no value";
    ASSERT_TRUE(machine.user.type(DlgInstallDir::kFolderId, L"\\\\srv\\share\\Tally"));
    EXPECT_TRUE(nextEnabled());
    // The last value holds nothing but separators. No piece of it names a folder, so it counts as
    // empty just like blanks do.
    for (const wchar_t* empty : {L"", L"   ", L"\\/\\"}) {
        ASSERT_TRUE(machine.user.type(DlgInstallDir::kFolderId, empty));
        EXPECT_FALSE(nextEnabled()) << platform::toUtf8(empty);
        // A refused click leaves the page open, which the next round and the final valid entry
        // depend on.
        EXPECT_FALSE(machine.user.click(DlgBase2::kNextButtonId));
    }
    // The loop ends with Next disabled, so a real folder has to be typed again before the click
    // below can succeed.
    ASSERT_TRUE(machine.user.type(DlgInstallDir::kFolderId, L"\\\\srv\\share\\Tally"));
    ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(shown->completion.tryWait(10000));
    EXPECT_EQ(machine.context->get(L"InstallDir"), L"\\\\srv\\share\\Tally\\") << "a share keeps its leading pair";
    ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
}

TEST_F(FactoryPagesTest, BrowseStartsAtProgramFilesForAMissingFolderAndACancelLeavesTheField) {
    // Pins the fallback start folder, so the expected values do not depend on the environment of
    // the machine running the test.
    testsupport::ScopedEnvironmentVariable programs("ProgramFiles(x86)", "C:\\Program Files (x86)");
    // Browse starts in the field's folder only when that exists, so this one is created for the
    // third click. Q:\Missing is left uncreated to force the fallback.
    fs::create_directories(platform::toHostPath(L"D:\\Apps\\Tally"));
    machine.context->properties[L"InstallDir"] = L"Q:\\Missing";
    machine.context->texts[L"#BrowseInstallDirectory#"] = L"Pick a folder";
    // One answer is used up per Browse click, in this order; the empty optional stands for a
    // cancelled browser.
    machine.user.answerFolders({std::nullopt, L"D:\\Apps\\Tally", L"E:\\Other"});
    NextOn(L"ChooseInstallDir.dialog", [&](const std::shared_ptr<IMFCDialog>& page) {
        ASSERT_TRUE(machine.user.click(DlgInstallDir::kBrowseId));  // cancelled
        EXPECT_EQ(Text(page, DlgInstallDir::kFolderId), L"Q:\\Missing");
        ASSERT_TRUE(machine.user.click(DlgInstallDir::kBrowseId));  // a folder, shown with its backslash
        EXPECT_EQ(Text(page, DlgInstallDir::kFolderId), L"D:\\Apps\\Tally\\");
        ASSERT_TRUE(machine.user.click(DlgInstallDir::kBrowseId));  // an existing folder is the start
        EXPECT_EQ(Text(page, DlgInstallDir::kFolderId), L"E:\\Other\\");
    });
    // Read after the page has closed, so that the three calls can be compared with each other, one
    // per click.
    const auto folders = machine.user.folders();
    ASSERT_EQ(folders.size(), 3u);
    for (const auto& folder : folders) {
        EXPECT_EQ(folder.title, L"Pick a folder");
        EXPECT_EQ(folder.flags, 0x43u);
    }
    EXPECT_EQ(folders[0].startFolder, L"C:\\Program Files (x86)");
    // The second call starts at the fallback again because the cancel before it left Q:\Missing in
    // the field.
    EXPECT_EQ(folders[1].startFolder, L"C:\\Program Files (x86)");
    // The start folder is the field's text as shown, closing backslash included.
    EXPECT_EQ(folders[2].startFolder, L"D:\\Apps\\Tally\\");
    EXPECT_EQ(machine.context->get(L"InstallDir"), L"E:\\Other\\");
}

TEST_F(FactoryPagesTest, InstallTypeChecksTheExactStoredWordAndNextWritesTheChoice) {
    // Next writes "custom" when the custom choice is checked and "default" otherwise. That is why
    // the unmatched "Custom", which checks neither button, ends up stored as "default".
    const struct {
        const char* name;
        const wchar_t* stored;  // null: no value
        int checked;            // 0: neither
        int click;              // 0: none
        const wchar_t* written;
    } cases[] = {
        {"custom", L"custom", DlgInstallType::kCustomId, 0, L"custom"},
        {"Custom is no match", L"Custom", 0, 0, L"default"},
        {"default between blanks", L" default ", DlgInstallType::kFullId, 0, L"default"},
        {"none, custom chosen", nullptr, 0, DlgInstallType::kCustomId, L"custom"},
        {"custom, full chosen", L"custom", DlgInstallType::kCustomId, DlgInstallType::kFullId, L"default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The context is shared by all rows. Without clearing it, the row that needs no stored
        // value would find the "default" written by the row before it.
        machine.context->properties.clear();
        if (c.stored != nullptr) machine.context->properties[L"InstallType"] = c.stored;
        NextOn(L"ChooseInstallType2.dialog", [&](const std::shared_ptr<IMFCDialog>& page) {
            const auto state = PageMachine::State(page);
            // With `checked` at 0 both comparisons are false, so both buttons are expected to be
            // unchecked.
            EXPECT_EQ(PageMachine::Control(state, DlgInstallType::kFullId).check, c.checked == DlgInstallType::kFullId);
            EXPECT_EQ(PageMachine::Control(state, DlgInstallType::kCustomId).check,
                      c.checked == DlgInstallType::kCustomId);
            if (c.click != 0) {
                ASSERT_TRUE(machine.user.click(c.click));
            }
        });
        EXPECT_EQ(machine.context->get(L"InstallType"), c.written);
    }
}

// Adds statement files to the machine's file system before each test. German and English exist on
// the drive and French only on the share, so any other language there has to fall back or end in
// the missing-file text.
class FactoryPrivacyTest : public FactoryPagesTest {
protected:
    void SetUp() override {
        testsupport::writeFile(platform::toHostPath(L"C:\\pkg\\res\\WebUpdate\\ISUSMsg_de.rtf"), kGerman);
        testsupport::writeFile(platform::toHostPath(L"C:\\pkg\\res\\WebUpdate\\ISUSMsg_en.rtf"), kEnglish);
        testsupport::writeFile(platform::toHostPath(L"\\\\srv\\share\\res\\WebUpdate\\ISUSMsg_fr.rtf"), kFrench);
        // A file a crafted language would reach if it were put into a path.
        testsupport::writeFile(platform::toHostPath(L"C:\\pkg\\secret.rtf"), "{\\rtf1 secret}");
    }

    // The accented letters are written as RTF escapes, so the sources stay plain ASCII and the
    // page's RTF can be compared character for character.
    static constexpr const char* kGerman = "{\\rtf1\\ansi Datenschutz \\'e4}";
    static constexpr const char* kEnglish = "{\\rtf1\\ansi Privacy}";
    static constexpr const char* kFrench = "{\\rtf1\\ansi Confidentialit\\'e9}";
};

TEST_F(FactoryPrivacyTest, StatementOfTheSetupLanguageWithEnglishFallbackAndNextWritesTheOptOut) {
    // When neither file exists the message names the English one, even for "de", because English
    // is tried last. An empty resources folder leaves a relative path, which is shown without the
    // extended-length prefix.
    const struct {
        const char* name;
        const wchar_t* resources;
        const wchar_t* language;
        const char* rtf;           // null: the missing-file text
        const wchar_t* missing;    // the text shown instead
        bool optOut;
    } cases[] = {
        {"German", L"C:\\pkg\\res\\", L"de", kGerman, L"", true},
        {"no Japanese file: English", L"C:\\pkg\\res\\", L"ja", kEnglish, L"", false},
        {"share", L"\\\\srv\\share\\res\\", L"fr", kFrench, L"", false},
        {"neither file", L"C:\\empty\\", L"de", nullptr, L"Missing file: \\\\?\\C:\\empty\\WebUpdate\\ISUSMsg_en.rtf",
         false},
        {"neither file on a share", L"\\\\srv\\share\\none\\", L"de", nullptr,
         L"Missing file: \\\\?\\UNC\\srv\\share\\none\\WebUpdate\\ISUSMsg_en.rtf", false},
        {"a language that is no code never reaches a path", L"C:\\pkg\\res\\", L"x\\..\\..\\secret", kEnglish, L"",
         false},
        {"empty resources folder", L"", L"de", nullptr, L"Missing file: WebUpdate\\ISUSMsg_en.rtf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning the whole map also removes the opt-out value written by the previous row. The
        // check after Next can therefore pass only on what this row wrote.
        machine.context->properties = {{L"$ui.resources.dir", c.resources},
                                       {L"setup.core.prime-4.0-core$SetupUILanguage", c.language}};
        machine.context->texts[L"#PrivacyStatement#"] = L"Privacy";
        NextOn(L"ShowPrivacyStatement.dialog", [&](const std::shared_ptr<IMFCDialog>& page) {
            const auto state = PageMachine::State(page);
            const auto& statement = PageMachine::Control(state, DlgPrivacy::kStatementId);
            // A statement fills the control's RTF and leaves its plain text empty; a missing file
            // does the reverse. Checking both shows that the two are not mixed.
            EXPECT_EQ(statement.rtf, c.rtf != nullptr ? c.rtf : "");
            EXPECT_EQ(statement.text, c.missing);
            EXPECT_EQ(PageMachine::Control(state, DlgBase2::kTitleId).text, L"Privacy");
            // The subtitle control is expected to be absent from this page, not merely empty.
            EXPECT_EQ(ControlOf(state, DlgBase2::kSubtitleId), nullptr);
            if (c.optOut) {
                ASSERT_TRUE(machine.user.check(DlgPrivacy::kDisableWebUpdateId));
            }
        });
        // An unticked box is written as "0" rather than left without a value.
        EXPECT_EQ(machine.context->get(L"DISABLEWEBUPDATESERVICE"), c.optOut ? L"1" : L"0");
    }
    // Checked once after the loop, because the log covers all rows. Each path tried is logged, so
    // "ISUSMsg_x" would appear if the malformed language had been used in a file name.
    EXPECT_FALSE(machine.log.contains("ISUSMsg_x")) << "no path is built from a language that is no code";
}

}  // namespace
