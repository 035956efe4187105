// MessageBoxTest.cpp — boxes without a renderer: what they write and what they answer,
// with and without a scripted user.
#include <platform/MessageBox.h>

#include <ScopedEnvironmentVariable.h>

#include <OutputCapture.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The scripted user of the boxes shown in its scope (null: nobody is there).
class ScriptedUser : public testsupport::ScopedEnvironmentVariable {
public:
    explicit ScriptedUser(const char* answer)
        : ScopedEnvironmentVariable(platform::kMessageBoxAnswerVariable, answer) {}
};

const std::vector<std::string> kYesNoCancel{"Yes", "No", "Cancel"};

TEST(MessageBoxTest, AnswersTheDefaultOrTheScriptedUser) {
    struct Case { const char* script; std::vector<std::string> buttons; int defaultButton; int expected; };
    const Case cases[] = {
        {nullptr, kYesNoCancel, 1, 1},   // nobody there: the default button
        {"", kYesNoCancel, 2, 2},        // an empty variable counts as unset
        {nullptr, kYesNoCancel, 3, 0},   // a default past the buttons focuses the first
        {nullptr, kYesNoCancel, -4, 0},
        {nullptr, {}, 0, 0},             // no buttons: one OK button
        {"2", kYesNoCancel, 0, 2},
        {"-1", kYesNoCancel, 0, -1},     // closed without a choice
        {"7", kYesNoCancel, 0, 7},       // passed on unchecked
        {"yes", kYesNoCancel, 1, 1},     // not a number: ignored
        {"1x", kYesNoCancel, 2, 2},
        {"99999999999", kYesNoCancel, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script ? c.script : "(unset)");
        ScriptedUser user(c.script);
        testsupport::OutputCapture capture1(testsupport::OutputCapture::StandardError);
        const int answer = platform::askMessageBox("Title", "Text", platform::MessageBoxIcon::Warning, c.buttons,
                                                   c.defaultButton);
        static_cast<void>(capture1.finish());
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(MessageBoxTest, WritesTheBoxToStandardError) {
    ScriptedUser user(nullptr);
    testsupport::OutputCapture capture2(testsupport::OutputCapture::StandardError);
    EXPECT_EQ(platform::askMessageBox("Réglage", "Continue?\nReally", platform::MessageBoxIcon::Information,
                                      {"Oui", "Non"}, 1),
              1);
    EXPECT_EQ(capture2.finish(),
              "[information box] Réglage: Continue?\nReally\n  buttons: [Oui] [Non]*\n  answer: 1 [Non]\n");

    ScriptedUser closing("-1");
    testsupport::OutputCapture capture3(testsupport::OutputCapture::StandardError);
    EXPECT_EQ(platform::askMessageBox("T", "x", platform::MessageBoxIcon::None, {"OK"}, 0), -1);
    EXPECT_EQ(capture3.finish(), "[message box] T: x\n  buttons: [OK]*\n  answer: closed\n");

    ScriptedUser typo("ok");
    testsupport::OutputCapture capture4(testsupport::OutputCapture::StandardError);
    EXPECT_EQ(platform::askMessageBox("T", "x", platform::MessageBoxIcon::Error, {"OK"}, 0), 0);
    EXPECT_EQ(capture4.finish(),
              "[error box] T: x\n  buttons: [OK]*\n"
              "  ZAVREL_MESSAGE_BOX_ANSWER=ok is not a number; the default button answers\n  answer: 0 [OK]\n");
}

TEST(MessageBoxTest, PlainBoxKeepsItsOneLineForm) {
    ScriptedUser user("1");
    testsupport::OutputCapture capture5(testsupport::OutputCapture::StandardError);
    platform::showMessageBox("Assertion failure", "A fatal error", platform::MessageBoxIcon::Error);
    EXPECT_EQ(capture5.finish(), "[error box] Assertion failure: A fatal error\n");
}

}  // namespace
