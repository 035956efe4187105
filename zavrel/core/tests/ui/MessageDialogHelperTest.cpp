// MessageDialogHelperTest.cpp — choice texts and option building through a real string
// resolver, and the common error message in a silent run.
#include "MessageDialogTestSupport.h"

#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/ui/MessageDialogProvider.h>

#include <gtest/gtest.h>

namespace {

using msgdlgtest::Entry;
using msgdlgtest::Level;
using Texts = std::vector<std::wstring>;

// GoogleTest builds a new fixture for each test, so each test starts with its own log files,
// French texts and resolver. The machine's constructor ends with clear(), so entries() is empty
// until the code under test logs something. The tests therefore compare the whole list of entries,
// which also catches lines that should not be there.
class MessageDialogHelperTest : public ::testing::Test {
protected:
    msgdlgtest::MessageDialogMachine machine_;
};

TEST_F(MessageDialogHelperTest, StandardValueTextsAreTranslated) {
    struct Case { StandardMessageValue value; const wchar_t* text; };
    const Case cases[] = {{StandardMessageValue::Ok, L"D'accord"},
                          {StandardMessageValue::Yes, L"Oui"},
                          {StandardMessageValue::No, L"Non"},
                          {StandardMessageValue::Cancel, L"Annuler"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value));
        EXPECT_EQ(MessageDialogHelper::GetValueString(c.value, machine_.resolver()), c.text);
    }
    // Must be checked before the unknown value below, whose error would end up in the same list.
    // It proves that looking up the four known values logs nothing.
    EXPECT_TRUE(machine_.entries().empty());

    // An unknown value has a fixed text that is not looked up.
    EXPECT_EQ(MessageDialogHelper::GetValueString(static_cast<StandardMessageValue>(4), machine_.resolver()),
              L"!!Unknown button text!!");
    EXPECT_EQ(machine_.entries(),
              (std::vector<Entry>{{Level::Error,
                                   "MessageDialogHelper::GetValueString: unrecognized StandardMessageValue type."}}));
}

// The position of a text is the answer number its button gives: set 2 yields Oui, Non, Annuler, so
// answer 2 means Annuler. Changing the order would change what callers read from an answer.
TEST_F(MessageDialogHelperTest, StandardSetsGiveTheirTextsInAnswerOrder) {
    struct Case { int set; Texts texts; bool known; };
    const Case cases[] = {
        {0, {L"D'accord"}, true},
        {1, {L"Oui", L"Non"}, true},
        {2, {L"Oui", L"Non", L"Annuler"}, true},
        {3, {L"D'accord", L"Annuler"}, true},
        {7, {L"D'accord"}, false},   // unknown sets fall back to [Ok]
        {-1, {L"D'accord"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // Without this, the error logged for set 7 would still be listed when set -1 is checked,
        // giving two entries where one is expected.
        machine_.clear();
        EXPECT_EQ(MessageDialogHelper::GetValuesVector(static_cast<StandardMessageValues>(c.set), machine_.resolver()),
                  c.texts);
        const std::vector<Entry> expectedLog =
            c.known ? std::vector<Entry>{}
                    : std::vector<Entry>{{Level::Error,
                                          "MessageDialogHelper::GetValuesVector: unrecognized StandardMessageValues "
                                          "type."}};
        EXPECT_EQ(machine_.entries(), expectedLog);
    }
}

TEST_F(MessageDialogHelperTest, OptionsTranslateTitleAndMessageButKeepGivenValues) {
    // Markers are replaced inside a longer text, so "#ResumeText# (2)" keeps its " (2)". The value
    // "#Yes#" has a translation but has to come back untouched.
    const auto made = MessageDialogHelper::CreateOptions(machine_.resolver(), L"#ResumeText# (2)", L"#ResumeTitle#",
                                                         {L"#Yes#", L"plain"}, 1, 1);
    EXPECT_EQ(made->GetMessage(), L"Reprendre l'installation ? (2)");
    EXPECT_EQ(made->GetTitle(), L"Reprise");
    EXPECT_EQ(made->GetValues(), (Texts{L"#Yes#", L"plain"}));  // values arrive as finished texts
    EXPECT_EQ(made->GetType(), 1u);
    EXPECT_EQ(made->GetDefaultValue(), 1);

    // Here the values come from a standard set, so they do pass through the resolver. The
    // differing numbers 3 and 1 show that type and default value are not mixed up.
    const auto standard = MessageDialogHelper::MakeOptions(machine_.resolver(), L"#ResumeText#", L"#ResumeTitle#",
                                                           StandardMessageValues::OkCancel, 3, 1);
    EXPECT_EQ(standard->GetMessage(), L"Reprendre l'installation ?");
    EXPECT_EQ(standard->GetValues(), (Texts{L"D'accord", L"Annuler"}));
    EXPECT_EQ(standard->GetType(), 3u);
    EXPECT_EQ(standard->GetDefaultValue(), 1);

    // Before the run has a resolver, texts are shown as given instead of failing.
    const auto untranslated =
        MessageDialogHelper::MakeOptions(nullptr, L"#ResumeText#", L"Title", StandardMessageValues::YesNo, 0, 0);
    EXPECT_EQ(untranslated->GetMessage(), L"#ResumeText#");
    // The button texts stay as markers too, so a null resolver still gives the full number of
    // choices.
    EXPECT_EQ(untranslated->GetValues(), (Texts{L"#Yes#", L"#No#"}));
}

TEST_F(MessageDialogHelperTest, FreshOptionsHaveTheDocumentedDefaults) {
    const MessageDialogOptions options;
    EXPECT_EQ(options.GetTitle(), L"");
    EXPECT_EQ(options.GetMessage(), L"");
    // Type 3 is one of the four recognised types; both providers log it at Info level.
    EXPECT_EQ(options.GetType(), 3u);
    EXPECT_TRUE(options.GetValues().empty());
    EXPECT_EQ(options.GetDefaultValue(), 0);
}

TEST_F(MessageDialogHelperTest, ShowMessageInASilentRunLogsAnErrorAndAnswersOk) {
    const auto provider = CreateMessageDialogProvider(true);
    EXPECT_EQ(MessageDialogHelper::ShowMessage(provider, machine_.resolver(), L"#ResumeTitle#", L"Disk is full"), 0);
    // No title is passed here, so the title line comes from the French text with the id
    // FatalError.
    EXPECT_EQ(MessageDialogHelper::ShowMessageWithDefaultTitle(provider, machine_.resolver(), L"#ResumeText#"), 0);
    // The log is not cleared between the two calls, so this also fixes the order: title before
    // message, first call before second, all at Error level.
    EXPECT_EQ(machine_.entries(), (std::vector<Entry>{
                                      {Level::Error, "MessageDialog title:   Reprise"},
                                      {Level::Error, "MessageDialog message: Disk is full"},
                                      {Level::Error, "MessageDialog title:   Erreur irrécupérable"},
                                      {Level::Error, "MessageDialog message: Reprendre l'installation ?"},
                                  }));
}

TEST_F(MessageDialogHelperTest, ShowMessageWithoutProviderSaysSoAndAnswersNoChoice) {
    // -1 names no button, so a caller can tell it from 0, the answer given in the silent run
    // above.
    EXPECT_EQ(MessageDialogHelper::ShowMessageWithDefaultTitle(nullptr, machine_.resolver(), L"#ResumeText#"), -1);
    // The message is translated even though nothing can show it, so the log keeps the readable
    // text. The entry names ShowMessage although the variant with the default title was called.
    EXPECT_EQ(machine_.entries(),
              (std::vector<Entry>{{Level::Error, "MessageDialogHelper::ShowMessage: no message dialog provider; "
                                                 "not shown: Reprendre l'installation ?"}}));
}

}  // namespace
