// MessageDialogProviderTest.cpp — the silent provider and the box-showing provider: what
// they log at which level, what the box shows and what each answers.
#include "MessageDialogTestSupport.h"

#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/ui/MessageDialogProvider.h>

#include <OutputCapture.h>
#include <gtest/gtest.h>

namespace {

using msgdlgtest::Entry;
using msgdlgtest::Level;
using msgdlgtest::ScriptedUser;

// Title and message are fixed so that the expected log lines and box texts can be written out
// literally. Nothing is checked here: tests pass unknown types, empty value lists and defaults
// outside the list on purpose. The default is an index into the values, so 1 with kYesNo means
// Non.
MessageDialogOptions Options(MessageDialogType type, std::vector<std::wstring> values, int defaultValue) {
    MessageDialogOptions options;
    options.SetTitle(L"Réglage");
    options.SetMessage(L"Continuer ?");
    options.SetType(type);
    options.SetValues(std::move(values));
    options.SetDefaultValue(defaultValue);
    return options;
}

// The order matters, because answers are indexes: 0 is Oui and 1 is Non.
const std::vector<std::wstring> kYesNo{L"Oui", L"Non"};

// Both providers must log exactly these four lines at Error level, including the empty one and the
// trailing space of the note. The GUI provider otherwise logs just the message, so the title line
// appears there only for an unrecognised type.
std::vector<Entry> UnrecognisedTypeLines() {
    return {{Level::Error, "MessageDialog title:   Réglage"},
            {Level::Error, "MessageDialog message: Continuer ?"},
            {Level::Error, ""},
            {Level::Error, "Note! Unrecognized message dialog message type. "}};
}

class MessageDialogProviderTest : public ::testing::Test {
protected:
    // Shows the options through the box-showing provider; the box goes to `box`.
    int ShowInBox(const IMessageDialogOptions& options, std::string& box) {
        // The box is written to standard error, so the capture has to start before the call and be
        // finished before the text is compared. The answer is kept aside meanwhile.
        testsupport::OutputCapture capture1(testsupport::OutputCapture::StandardError);
        const int answer = gui_.DisplayMessage(options);
        box = capture1.finish();
        return answer;
    }

    msgdlgtest::MessageDialogMachine machine_;
    // With nobody there, the box answers with its default button. Tests that need a key press
    // create their own ScriptedUser, which takes over for its scope.
    ScriptedUser nobody_{nullptr};
    SilentMessageDialogProvider silent_;
    GuiMessageDialogProvider gui_;
};

TEST_F(MessageDialogProviderTest, SilentProviderLogsAtTheTypesLevelAndAnswersTheDefault) {
    struct Case { MessageDialogType type; Level level; int defaultValue; };
    // Types 0 and 3 share the Info level. The defaults vary between 0 and 1, so a provider that
    // gave a constant answer would fail.
    const Case cases[] = {{0, Level::Info, 0}, {1, Level::Warn, 1}, {2, Level::Error, 0}, {3, Level::Info, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        machine_.clear();
        EXPECT_EQ(silent_.DisplayMessage(Options(c.type, kYesNo, c.defaultValue)), c.defaultValue);
        EXPECT_EQ(machine_.entries(), (std::vector<Entry>{{c.level, "MessageDialog title:   Réglage"},
                                                          {c.level, "MessageDialog message: Continuer ?"}}));
    }
}

TEST_F(MessageDialogProviderTest, SilentProviderNeverAsksEvenWhenAUserIsScripted) {
    // This user would press button 0 while the default is 1. Answer 1 therefore shows that the
    // script was not consulted, and the empty capture shows that no box appeared.
    ScriptedUser user("0");
    testsupport::OutputCapture capture2(testsupport::OutputCapture::StandardError);
    EXPECT_EQ(silent_.DisplayMessage(Options(3, kYesNo, 1)), 1);
    EXPECT_EQ(capture2.finish(), "");
}

TEST_F(MessageDialogProviderTest, UnrecognisedTypeIsLoggedInFullByBothProviders) {
    EXPECT_EQ(silent_.DisplayMessage(Options(4, kYesNo, 1)), 1);
    EXPECT_EQ(machine_.entries(), UnrecognisedTypeLines());

    // Both providers write to the same log, so without clearing the second comparison would find
    // eight lines instead of four.
    machine_.clear();
    std::string box;
    EXPECT_EQ(ShowInBox(Options(4, kYesNo, 1), box), 1);
    EXPECT_EQ(machine_.entries(), UnrecognisedTypeLines());
    // An unknown type gets the neutral "message" box, and the note about it stands before the
    // actual message. The asterisk marks the default button, here index 1.
    EXPECT_EQ(box,
              "[message box] Réglage: Additional error - unhandled message type!\nContinuer ?\n"
              "  buttons: [Oui] [Non]*\n  answer: 1 [Non]\n");
}

TEST_F(MessageDialogProviderTest, GuiProviderLogsTheTextAndShowsTheBox) {
    struct Case { MessageDialogType type; Level level; const char* icon; };
    const Case cases[] = {
        {0, Level::Info, "information"}, {1, Level::Warn, "warning"}, {2, Level::Error, "error"},
        {3, Level::Info, "information"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        machine_.clear();
        std::string box;
        // With no user scripted, the default 2 is also the answer. It is the third button, so all
        // three have to be present.
        EXPECT_EQ(ShowInBox(Options(c.type, {L"Oui", L"Non", L"Annuler"}, 2), box), 2);
        // The title is only on the box.
        EXPECT_EQ(machine_.entries(), (std::vector<Entry>{{c.level, "Continuer ?"}}));
        EXPECT_EQ(box, std::string("[") + c.icon +
                           " box] Réglage: Continuer ?\n  buttons: [Oui] [Non] [Annuler]*\n  answer: 2 [Annuler]\n");
    }
}

TEST_F(MessageDialogProviderTest, GuiProviderAnswersWhatTheUserPressed) {
    struct Case { const char* script; int expected; };
    // The default passed below is 1, so "0" and "-1" can only come from the user. -1 means the box
    // was closed without a choice, and it is returned as such instead of being replaced by the
    // default.
    const Case cases[] = {{"0", 0}, {"1", 1}, {"-1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptedUser user(c.script);
        std::string box;
        EXPECT_EQ(ShowInBox(Options(3, kYesNo, 1), box), c.expected);
    }
}

TEST_F(MessageDialogProviderTest, GuiProviderTakesTheDefaultForAnAnswerThatNamesNoButton) {
    // With two buttons the valid indexes are 0 and 1, and -1 stands for no choice. "2" and "-2"
    // lie just outside that range on either side, so both give the default 1.
    for (const char* script : {"2", "-2"}) {
        SCOPED_TRACE(script);
        ScriptedUser user(script);
        machine_.clear();
        std::string box;
        EXPECT_EQ(ShowInBox(Options(0, kYesNo, 1), box), 1);
        // The message is logged before the unexpected answer is reported, and the report ends with
        // the raw number, for instance "2".
        EXPECT_EQ(machine_.entries(),
                  (std::vector<Entry>{{Level::Info, "Continuer ?"},
                                      {Level::Error, std::string("Unexpected return value from call to Win32 "
                                                                 "MessageBox() : ") + script}}));
    }
}

TEST_F(MessageDialogProviderTest, BoxTellsWhatItCannotShowInsideItsText) {
    struct Case { const char* name; MessageDialogOptions options; std::string box; int answer; };
    // Problems do not stop the box: each adds a line ahead of the message, in the order button
    // count, initial selection, type. A count outside 1 to 3 leaves a single OK button, so the
    // answer is 0 whatever the default. A default of 4 or -1 is reported and the first button is
    // focused, while 3 raises no note.
    const Case cases[] = {
        {"fresh options", MessageDialogOptions(),
         "[information box] : Additional error - can only handle 1 - 3 buttons, got: 0\n\n"
         "  buttons: [OK]*\n  answer: 0 [OK]\n", 0},
        {"four values", Options(0, {L"a", L"b", L"c", L"d"}, 0),
         "[information box] Réglage: Additional error - can only handle 1 - 3 buttons, got: 4\nContinuer ?\n"
         "  buttons: [OK]*\n  answer: 0 [OK]\n", 0},
        {"default past the known range", Options(1, kYesNo, 4),
         "[warning box] Réglage: Additional error - unhandled initial selection value: 4\nContinuer ?\n"
         "  buttons: [Oui]* [Non]\n  answer: 0 [Oui]\n", 0},
        // A fourth-button default is a known value; with two buttons the first is focused.
        {"default past the buttons", Options(2, kYesNo, 3),
         "[error box] Réglage: Continuer ?\n  buttons: [Oui]* [Non]\n  answer: 0 [Oui]\n", 0},
        {"everything wrong", Options(9, {}, -1),
         "[message box] Réglage: Additional error - can only handle 1 - 3 buttons, got: 0\n"
         "Additional error - unhandled initial selection value: -1\n"
         "Additional error - unhandled message type!\nContinuer ?\n  buttons: [OK]*\n  answer: 0 [OK]\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string box;
        EXPECT_EQ(ShowInBox(c.options, box), c.answer);
        EXPECT_EQ(box, c.box);
    }
}

TEST_F(MessageDialogProviderTest, ResumeQuestionThroughTheHelperAndTheBox) {
    // The set is translated in the order Oui, Non, Annuler, and the default 1 puts the asterisk on
    // Non. The user presses 2, so the index has to keep its meaning from the helper through the
    // box to the answer.
    const auto options = MessageDialogHelper::MakeOptions(machine_.resolver(), L"#ResumeText#", L"#ResumeTitle#",
                                                          StandardMessageValues::YesNoCancel, 3, 1);
    ScriptedUser user("2");
    std::string box;
    EXPECT_EQ(ShowInBox(*options, box), 2);
    EXPECT_EQ(box, "[information box] Reprise: Reprendre l'installation ?\n"
                   "  buttons: [Oui] [Non]* [Annuler]\n  answer: 2 [Annuler]\n");
}

// Checks both the choice and the handover: the provider is read back from InstallData instead of
// being examined directly. Each pass tests both concrete types, so a provider has to be of the
// wanted kind and not of the other.
TEST(CreateMessageDialogProviderTest, SilentFlagPicksTheProviderThatInstallDataKeeps) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        const auto data = std::make_shared<InstallData>(L"C:\\engine\\", L"C:\\boot\\",
                                                        CreateMessageDialogProvider(silent));
        const auto provider = data->GetMessageDialogProvider();
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(std::dynamic_pointer_cast<SilentMessageDialogProvider>(provider) != nullptr, silent);
        EXPECT_EQ(std::dynamic_pointer_cast<GuiMessageDialogProvider>(provider) != nullptr, !silent);
    }
}

}  // namespace
