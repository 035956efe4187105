// RendererChoiceTest.cpp — whether a run draws its pages, and who answers boxes and folder
// browsers while a renderer is attached: the script first, the person at the display next.
#include <platform/FolderBrowser.h>
#include <platform/MessageBox.h>
#include <platform/Renderer.h>
#include <platform/ScriptedUser.h>

#include <ScopedEnvironmentVariable.h>

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;
using testsupport::ScopedEnvironmentVariable;

// Checks how a run picks its display mode, and then who gets to answer its message boxes and
// folder browsers. The first test is a table: each row sets the display and script variables
// through scoped guards and compares the choice. The second registers a presenter that counts its
// calls and follows one question through the possible sources: queued script answers, the answer
// variable, the presenter and last the caller's default. Environment and presenter are state
// outside the tests, so guards and blocks bound each stage and the presenter is taken away near
// the end.
TEST(RendererChoiceTest, TheDisplayTheScriptAndTheSilentOptionChoose) {
    struct Case {
        const char* name;
        const char* display;
        const char* wayland;
        const char* script;
        bool silent;
        DisplayChoice choice;
    };
    const std::vector<Case> cases = {
        {"silent with a display", ":0", nullptr, nullptr, true, DisplayChoice::Silent},
        {"an X display", ":0", nullptr, nullptr, false, DisplayChoice::Drawn},
        {"a Wayland display", nullptr, "wayland-0", nullptr, false, DisplayChoice::Drawn},
        {"a display and a script draw and follow the script", ":0", nullptr, "/tmp/pages.script", false,
         DisplayChoice::Drawn},
        {"a script alone", nullptr, nullptr, "/tmp/pages.script", false, DisplayChoice::Scripted},
        {"an empty display is none", "", "", nullptr, false, DisplayChoice::NoDisplay},
        {"neither", nullptr, nullptr, nullptr, false, DisplayChoice::NoDisplay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The guards live for one pass of the loop, so the settings of one row do not leak into
        // the next.
        ScopedEnvironmentVariable display("DISPLAY", c.display);
        ScopedEnvironmentVariable wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedEnvironmentVariable script(kUiScriptVariable, c.script);
        // The older variable is held at null in each row, so a value in the tester's own
        // environment cannot turn a row into a scripted one.
        ScopedEnvironmentVariable older("ZAVREL_HEADLESS_PAGES_SCRIPT", nullptr);
        EXPECT_EQ(chooseDisplay(c.silent), c.choice);
    }
    // The loop's guards are gone by now, so the variables are cleared again; otherwise the
    // tester's own display could let the renderer start.
    ScopedEnvironmentVariable display("DISPLAY", nullptr);
    ScopedEnvironmentVariable wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnvironmentVariable script(kUiScriptVariable, nullptr);
    std::string error;
    EXPECT_FALSE(startRenderer(&error)) << "no renderer starts without a display";
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(rendererRunning());
}

// A person at the display, as the renderer's presenter would ask: it answers what it was told.
class Person final : public BoxPresenter {
public:
    // These counts prove whether a question reached the person, which the returned answer alone
    // cannot show for a box without a result.
    int asked = 0;
    int folders = 0;
    int askBox(const std::string&, const std::string&, platform::MessageBoxIcon, const std::vector<std::string>&,
               int) override {
        ++asked;
        // Index 2 is the third button, "C"; it differs from the default 0 and the scripted 1 used
        // below, so the result tells who answered.
        return 2;
    }
    std::optional<std::wstring> browseForFolder(const std::wstring&, const std::wstring&, std::uint32_t) override {
        ++folders;
        return L"C:\\Chosen";
    }
};

TEST(RendererChoiceTest, TheScriptAnswersFirstThenThePersonAtTheDisplay) {
    ScopedEnvironmentVariable answer(platform::kMessageBoxAnswerVariable, nullptr);
    ScopedEnvironmentVariable script(kUiScriptVariable, nullptr);
    auto person = std::make_shared<Person>();
    setBoxPresenter(person);
    {
        ScriptedUser user;
        user.install();
        // No answer is queued yet, so the question passes the script and reaches the person: 2
        // comes back, not the default 0.
        EXPECT_EQ(platform::askMessageBox("Q", "?", platform::MessageBoxIcon::None, {"A", "B", "C"}, 0), 2);
        EXPECT_EQ(browseForFolder(L"Where?", L"C:\\", 0), std::optional<std::wstring>(L"C:\\Chosen"));
        ASSERT_EQ(user.folders().size(), 1u);
        EXPECT_EQ(user.folders()[0].answer, std::optional<std::wstring>(L"C:\\Chosen")) << "the person's answer is kept";

        // One answer is queued for each kind of question; both counts must then stay at 1.
        user.answerBoxes({1});
        user.answerFolders({std::nullopt});
        EXPECT_EQ(platform::askMessageBox("Q", "?", platform::MessageBoxIcon::None, {"A", "B", "C"}, 0), 1);
        EXPECT_EQ(browseForFolder(L"Where?", L"C:\\", 0), std::nullopt) << "a scripted cancel is a cancel";
        EXPECT_EQ(person->asked, 1);
        EXPECT_EQ(person->folders, 1);
        // The one queued box answer has been given by now, and still this box does not go to the
        // person.
        platform::showMessageBox("Fatal", "It broke", platform::MessageBoxIcon::Error);
        EXPECT_EQ(person->asked, 1) << "a run that a script answers is never held by a box";
    }
    {
        // The variable's "0" must win over both the default 2 and the person's 2.
        ScopedEnvironmentVariable variable(platform::kMessageBoxAnswerVariable, "0");
        EXPECT_EQ(platform::askMessageBox("Q", "?", platform::MessageBoxIcon::None, {"A", "B", "C"}, 2), 0);
        EXPECT_EQ(person->asked, 1) << "the answer variable is a script too";
    }
    platform::showMessageBox("Fatal", "It broke", platform::MessageBoxIcon::Error);
    EXPECT_EQ(person->asked, 2) << "a box with OK alone is shown to the person too";
    // The presenter would otherwise outlive this test; without it the default index 1 comes back.
    setBoxPresenter(nullptr);
    EXPECT_EQ(platform::askMessageBox("Q", "?", platform::MessageBoxIcon::None, {"A", "B"}, 1), 1)
        << "without a renderer the default answers";
}

}  // namespace
