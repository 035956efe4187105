// EndOfRunOtherPagesTest.cpp — the Tenvark completion page (status icon by outcome and system
// version, `LaunchURL`), the post-install instructions page (its list, private file and the
// links it hands to the system) and the reboot page (the answer in `RebootSuppress`).
#include "EndOfRunPageSupport.h"

#include "PostInstallPage.h"
#include "RebootPage.h"
#include "TenvarkCompletionPages.h"

#include <platform/HostPath.h>
#include <platform/Shell.h>

#include <ScopedEnvironmentVariable.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace {

using platform::ui::WindowState;
using testsupport::ScopedEnvironmentVariable;

// A 2 x 3 bitmap file, enough for the model to read its size.
void WriteBitmap(const std::filesystem::path& file) {
    // The size is 14 bytes of file header, 40 of info header and 2 * 3 pixels of 4 bytes, 78 in
    // all. At 32 bits a pixel a row needs no padding, so the product is exact. Starting from zeros
    // lets the code below fill in just the fields that must not be zero.
    std::string bytes(54 + 2 * 3 * 4, '\0');
    // Copying bytes rather than storing through a pointer matters because the offsets, such as 2
    // and 10, are not multiples of 4.
    auto put32 = [&bytes](std::size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bytes.size()));
    // The pixels start right behind the two headers, at 14 + 40 = 54; the next call records the 40
    // bytes of the info header itself.
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 3);
    // Planes and bits per pixel are 16-bit fields; their high bytes stay zero from the initial
    // fill, so one byte each is enough.
    bytes[26] = 1;
    bytes[28] = 32;
    testsupport::writeFile(file, bytes);
}

// The UTF-16 little-endian file, byte-order mark dropped, as wide text.
std::wstring ReadUtf16File(const std::filesystem::path& file) {
    const std::string bytes = testsupport::readFile(file);
    std::wstring text;
    // Starting at 2 skips the mark without checking it. The bound i + 1 drops an odd last byte and
    // gives empty text for a file of two bytes or fewer. The unsigned casts keep a byte of 0x80 or
    // more from being sign-extended into the other half of the unit.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// Gives the page tests below the texts they look up by name, and an empty record of shell launches
// at the start of each test.
class EndOfRunOtherPages : public endofrun::EndOfRunPages {
protected:
    EndOfRunOtherPages() {
        AddTexts({L"UninstallFailedMessage", L"UninstallMessage", L"InstallFailedMessage", L"Message", L"Description",
                  L"CustomDescription", L"CustomNextButton", L"PostInstallSteps", L"PostInstallDetails",
                  L"PostUninstallSteps", L"PostUninstallDetails", L"RebootWarning", L"RebootQuestion",
                  L"RestartLater", L"RestartNow"});
        // The links test compares the whole launch record with its own list, so entries left from
        // an earlier test in the same process would break it.
        platform::clearShellLaunches();
    }
};

// One posed machine and what the page must show on it. A null isUninstall, installFailed or
// customized means that the property is absent, which is a different case from one holding text
// such as "0" or "false".
struct TenvarkCase {
    const char* name;
    const wchar_t* dialogId;
    const wchar_t* isUninstall;
    const wchar_t* installFailed;
    const char* osVersion;
    const char* productType;
    const wchar_t* customized;
    const wchar_t* failedDescription;  // translation of "FailedDescription", null: none
    const wchar_t* icon;
    const wchar_t* title;
    const wchar_t* description;
    const wchar_t* launchUrl;  // null: not written
};

// Every case shares one context, so each pass first resets the properties and the translation,
// then opens the page, checks it, leaves through Next and closes it before the next pass.
TEST_F(EndOfRunOtherPages, TenvarkPageShowsTheIconByOutcomeAndSystemAndRecordsLaunchUrl) {
    const std::filesystem::path resources = Drive() / "media" / "resources";
    for (const char* name : {"tick.BMP", "stop.BMP", "install_success_32x32.BMP", "install_failed_32x32.BMP", "dialogTop.bmp"})
        WriteBitmap(resources / name);
    // The page is given the machine's own path, while the files lie under Drive() on the host; the
    // icon check below converts the page's path back with toHostPath before comparing.
    machine.context->properties[L"$ui.resources.dir"] = L"C:\\media\\resources";
    // The rows pin down how values are read. "TRUE", "true" and "True" all count as a failure, but
    // only "Yes" in that exact case selects CustomDescription. Servers and domain controllers at
    // 6.0 or 6.1 get tick or stop; the 6.1 workstation and the 6.2 and 10.0 servers get the
    // install_* pair. A failure text replaces the description only when it is not empty.
    const TenvarkCase cases[] = {
        {"install on a 6.1 server", L"ShowQrbInstallComplete.dialog", nullptr, nullptr, "6.1", "server", nullptr,
         L"Failed.", L"tick.BMP", L"Message", L"Description", L"1"},
        {"failed install on a 6.0 domain controller", L"ShowQrbInstallComplete.dialog", nullptr, L"TRUE", "6.0",
         "domaincontroller", L"Yes", L"Failed.", L"stop.BMP", L"InstallFailedMessage", L"Failed.", L"0"},
        {"failed install, empty failure text keeps the custom one", L"ShowQrbInstallComplete.dialog", L"0", L"true",
         "6.1", "workstation", L"Yes", L"", L"install_failed_32x32.BMP", L"InstallFailedMessage",
         L"CustomDescription", L"0"},
        {"lower-case yes keeps the description", L"ShowQrbInstallComplete.dialog", nullptr, L"false", "10.0", "server",
         L"yes", nullptr, L"install_success_32x32.BMP", L"Message", L"Description", L"1"},
        {"uninstall on a 6.2 server", L"ShowQrbUninstallComplete.dialog", L"Uninstall", nullptr, "6.2", "server",
         nullptr, nullptr, L"install_success_32x32.BMP", L"UninstallMessage", L"Description", nullptr},
        {"failed uninstall on a 6.1 server", L"ShowQrbUninstallComplete.dialog", L"1", L"True", "6.1", "server",
         nullptr, L"Failed.", L"stop.BMP", L"UninstallFailedMessage", L"Failed.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables must be set before Open and stay posed until the end of this pass; their
        // destructors run before the next case poses its own.
        const ScopedEnvironmentVariable version("ZAVREL_OS_VERSION", c.osVersion);
        const ScopedEnvironmentVariable type("ZAVREL_OS_PRODUCT_TYPE", c.productType);
        auto& properties = machine.context->properties;
        // The uninstall rows expect no LaunchURL, yet they follow an install row that leaves "1"
        // behind; without this the old value would be taken for a new one.
        properties.erase(L"LaunchURL");
        for (const auto& [name, value] : {std::pair{L"IsUninstall", c.isUninstall}, std::pair{L"InstallFailed", c.installFailed},
                                          std::pair{L"CustomizedDescription", c.customized}}) {
            if (value == nullptr) properties.erase(name);
            else properties[name] = value;
        }
        // A missing translation is tested apart from an empty one, so null erases the key instead
        // of storing an empty text.
        if (c.failedDescription == nullptr) machine.context->texts.erase(L"#FailedDescription#");
        else machine.context->texts[L"#FailedDescription#"] = c.failedDescription;

        const auto shown = Open(c.dialogId);
        ASSERT_NE(shown, nullptr);
        // The cast is to a reference, so a page of another class throws and fails the test.
        // Install and uninstall dialog ids must both yield this class.
        const auto& tenvark = dynamic_cast<const DlgTenvarkInstallComplete_CheckBox&>(*page);
        EXPECT_TRUE(tenvark.statusImage().loaded);
        EXPECT_EQ(platform::toHostPath(tenvark.statusImage().source), resources / c.icon);
        EXPECT_TRUE(tenvark.topBannerImage().loaded);
        const WindowState state = State();
        EXPECT_EQ(Control(state, DlgBase2::kTitleId).text, Text(c.title));
        EXPECT_EQ(Control(state, DlgBase2::kTitleId).fontWeight, 700);
        // "Failed." is the translation posed above and is expected literally; other values are
        // names to be looked up through Text.
        const std::wstring description = c.description == std::wstring(L"Failed.") ? L"Failed." : Text(c.description);
        EXPECT_EQ(Control(state, DlgBase2::kSubtitleId).text, description);
        EXPECT_EQ(Control(state, DlgBase2::kSubtitleId).fontWeight, 700);
        EXPECT_FALSE(Control(state, DlgTenvarkInstallComplete_CheckBox::kCheckBoxId).visible);
        EXPECT_FALSE(HasControl(state, DlgBase2::kBackButtonId));
        EXPECT_FALSE(HasControl(state, DlgBase2::kCancelButtonId));
        EXPECT_FALSE(state.hasCloseCommand);
        // Checked before Next is clicked, so the property has to be written by the time the page
        // is up and not as a result of leaving it.
        EXPECT_EQ(machine.context->has(L"LaunchURL"), c.launchUrl != nullptr);
        if (c.launchUrl != nullptr) {
            EXPECT_EQ(machine.context->get(L"LaunchURL"), c.launchUrl);
        }
        ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
        ASSERT_TRUE(shown->completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
        Close();
    }
}

// Poses the package texts with tags in braces, which the page is expected to turn into real tags,
// and reads back the document it writes.
class PostInstallPage : public EndOfRunOtherPages {
protected:
    PostInstallPage() {
        machine.context->texts[L"#PostInstallStep_Header#"] = L"{h3}Still to do{/h3}";
        machine.context->texts[L"#PostUninstallStep_Header#"] = L"{h3}After removal{/h3}";
        machine.context->texts[L"#PostInstallStep_HTML_Prefix#"] = L"{html}{body}{ul}";
        machine.context->texts[L"#PostInstallStep_HTML_Suffix#"] = L"{/ul}{/body}{/html}";
        machine.context->texts[L"#Step.Console#"] = L"Open the {b}console{/b} at {a href=\"http://localhost/\"}here{/a}";
    }

    // Reads the file from disk through the page's own path, so it is usable only while a page is
    // open that has written one.
    std::wstring Document() const {
        const auto& post = dynamic_cast<const DlgPostInstall&>(*page);
        return ReadUtf16File(platform::toHostPath(post.htmlFilePath()));
    }
};

TEST_F(PostInstallPage, StepsBecomeAListWhereOnlyThePackagesTextsAreMarkup) {
    // The message is split at _!!_. The two adjoining separators and the final one would give
    // empty steps, and the expected document has no items for them, leaving three. The first step
    // is trimmed and replaced by its text; the unknown #No.Such# stays as typed.
    machine.context->properties[L"PostInstallMessage"] =
        L" #Step.Console# _!!_<script>alert('x')</script> & {b}not bold{/b}_!!__!!_Reboot #No.Such# later_!!_";
    const auto shown = Open(L"ShowPostInstall.dialog");
    ASSERT_NE(shown, nullptr);
    const WindowState state = State();
    EXPECT_EQ(Control(state, DlgBase2::kTitleId).text, Text(L"PostInstallSteps"));
    EXPECT_EQ(Control(state, DlgBase2::kSubtitleId).text, Text(L"PostInstallDetails"));
    EXPECT_EQ(Control(state, DlgBase2::kTitleId).fontWeight, 700);
    // Here the buttons exist but are disabled, unlike the completion page above, where they are
    // absent altogether.
    EXPECT_FALSE(Control(state, DlgBase2::kCancelButtonId).enabled);
    EXPECT_FALSE(Control(state, DlgBase2::kBackButtonId).enabled);
    EXPECT_FALSE(state.hasCloseCommand);

    const auto& post = dynamic_cast<const DlgPostInstall&>(*page);
    const std::filesystem::path file = platform::toHostPath(post.htmlFilePath());
    EXPECT_EQ(file.filename(), "PostInstsall.html");
    // Going up two levels shows that the file sits in a folder of its own below the temporary
    // folder, not directly in it.
    EXPECT_EQ(file.parent_path().parent_path(), platform::toHostPath(platform::tempFolder()));
    // ReadUtf16File drops the first two bytes unseen, so the little-endian mark has to be verified
    // here on the raw bytes.
    EXPECT_EQ(testsupport::readFile(file).substr(0, 2), "\xFF\xFE");
    const auto& browser = Control(state, DlgPostInstall::kBrowserId);
    EXPECT_EQ(browser.address, post.htmlFilePath());
    // Comparing the whole vector also proves that the browser navigated exactly once.
    EXPECT_EQ(browser.navigations, std::vector<std::wstring>{post.htmlFilePath()});
    // Braces become tags in the header and in the package's step, while the second step, typed
    // straight into the property, keeps its {b} as text and has its angle brackets, quotes and
    // ampersand escaped.
    EXPECT_EQ(Document(),
              L"<html><body><ul><h3>Still to do</h3>"
              L"<li>Open the <b>console</b> at <a href=\"http://localhost/\">here</a></li>"
              L"<li>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; {b}not bold{/b}</li>"
              L"<li>Reboot #No.Such# later</li> </ul></body></html>");
    EXPECT_TRUE(machine.log.contains("Post-install messages parsed from PostInstallMessage property:"));

    ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(shown->completion.tryWait(10000));
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
    Close();
}

TEST_F(PostInstallPage, LinksAreHandedToTheSystemOrDroppedAndThePageKeepsItsList) {
    machine.context->properties[L"PostInstallMessage"] = L"#Step.Console#";
    machine.context->properties[L"IsUninstall"] = L"UNINSTALL";
    // The folder and readme.txt are created so that their links lead to something; manual.pdf is
    // deliberately not created here, and its link is expected to be dropped.
    std::filesystem::create_directories(Drive() / "Tally" / "docs");
    testsupport::writeFile(Drive() / "Tally" / "readme.txt", "read me");
    const auto shown = Open(L"ShowPostInstall.dialog");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Control(State(), DlgBase2::kTitleId).text, Text(L"PostUninstallSteps"));
    EXPECT_NE(Document().find(L"<h3>After removal</h3>"), std::wstring::npos);
    // Remembered before any link is followed, as the address the browser must still show after
    // each one.
    const std::wstring list = Control(State(), DlgPostInstall::kBrowserId).address;

    const struct {
        const wchar_t* address;
        bool handedOver;
    } links[] = {
        {L"http://localhost/", true},         {L"https://example.org/", false},
        {L"C:\\Tally\\docs", true},           {L"C:\\Tally\\readme.txt", true},
        {L"C:\\Tally\\manual.pdf", false},    {L"C:\\Windows\\System32\\cmd.exe", false},
        {L"javascript:alert(1)", false},
    };
    std::vector<std::wstring> expected;
    for (const auto& link : links) {
        SCOPED_TRACE(platform::toUtf8(link.address));
        // followLink is expected to return true for dropped links too, so its result does not tell
        // the two kinds apart; only the launch record checked after the loop does.
        EXPECT_TRUE(machine.user.followLink(DlgPostInstall::kBrowserId, link.address));
        if (link.handedOver) expected.push_back(link.address);
        EXPECT_EQ(Control(State(), DlgPostInstall::kBrowserId).address, list) << "the page keeps its list";
    }
    std::vector<std::wstring> launched;
    for (const auto& launch : platform::shellLaunches()) {
        EXPECT_EQ(launch.verb, L"open");
        EXPECT_EQ(launch.showCommand, platform::kShowNormal);
        launched.push_back(launch.target);
    }
    // Whole lists are compared, which catches a dropped link that was launched after all, a
    // missing one, a repeated one and a wrong order.
    EXPECT_EQ(launched, expected);
    Close();
}

TEST_F(PostInstallPage, AnEmptyMessageLeavesTheBrowserBlankAndWritesNoFile) {
    // PostInstallMessage is never set in this test, so the page opens with no steps at all.
    const auto shown = Open(L"ShowPostInstall.dialog");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(dynamic_cast<const DlgPostInstall&>(*page).htmlFilePath(), L"");
    EXPECT_TRUE(Control(State(), DlgPostInstall::kBrowserId).navigations.empty());
    // With position 0, rfind can match only at the start of the name, so 0 means that the entry
    // begins with the prefix. The iterator does not descend, so just the direct children of the
    // temporary folder are looked at.
    for (const auto& entry : std::filesystem::directory_iterator(platform::toHostPath(platform::tempFolder()))) {
        EXPECT_NE(entry.path().filename().string().rfind("PostInstall", 0), 0u) << entry.path();
    }
    Close();
}

TEST_F(EndOfRunOtherPages, RebootPageWritesTheAnswerOnlyThroughItsTwoButtons) {
    const struct {
        const char* name;
        int button;  // 0: Escape, then Exit in the confirmation
        const wchar_t* written;
        int result;
    } cases[] = {
        {"restart later", DlgRebootRequired::kRestartLaterId, L"Suppress", DlgBase2::kResultNext},
        {"restart now", DlgRebootRequired::kRestartNowId, L"NotSuppress", DlgBase2::kResultNext},
        {"escape and exit", 0, nullptr, DlgBase2::kResultCancel},
    };
    // Each case passes through the confirmation once: the two button cases resume from it and then
    // answer, the third exits from it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case expects no answer, but the one before it leaves "NotSuppress" in the
        // shared context.
        machine.context->properties.erase(L"RebootSuppress");
        const auto shown = Open(L"ShowRebootRequired.dialog");
        ASSERT_NE(shown, nullptr);
        const WindowState state = State();
        EXPECT_EQ(Control(state, DlgBase2::kTitleId).text, Text(L"RebootWarning"));
        EXPECT_EQ(Control(state, DlgBase2::kSubtitleId).text, Text(L"RebootQuestion"));
        EXPECT_EQ(Control(state, DlgRebootRequired::kRestartNowId).text, Text(L"RestartNow"));
        EXPECT_EQ(Control(state, DlgRebootRequired::kRestartLaterId).text, Text(L"RestartLater"));
        EXPECT_FALSE(HasControl(state, DlgBase2::kNextButtonId));
        EXPECT_TRUE(state.hasCloseCommand);

        // Escape first asks; Resume returns to the page and writes nothing.
        ASSERT_TRUE(machine.user.escape());
        // The confirmation has to be active before the click, since both buttons clicked next
        // belong to it and not to the reboot page.
        ASSERT_TRUE(machine.user.waitForActive(L"4100"));
        ASSERT_TRUE(machine.user.click(c.button == 0 ? Dlg_Cancel2::kExitButtonId : Dlg_Cancel2::kResumeButtonId));
        if (c.button != 0) {
            ASSERT_TRUE(machine.user.waitForActive(L"ShowRebootRequired.dialog"));
            // This short wait is meant to run out: after Resume the page must still be open, with
            // no answer recorded, before its own button is clicked.
            EXPECT_FALSE(shown->completion.tryWait(100));
            EXPECT_FALSE(machine.context->has(L"RebootSuppress"));
            ASSERT_TRUE(machine.user.click(c.button));
        }
        ASSERT_TRUE(shown->completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), c.result);
        // After Escape and Exit the property must be absent, not merely empty, so presence is
        // checked apart from the value.
        EXPECT_EQ(machine.context->has(L"RebootSuppress"), c.written != nullptr);
        if (c.written != nullptr) {
            EXPECT_EQ(machine.context->get(L"RebootSuppress"), c.written);
        }
        Close();
    }
}

}  // namespace
