// HeadlessPagesTest.cpp — the headless page library as the engine binds it by name: its pages
// press their scripted buttons, answer their messages and write through their context, and an
// unknown page is refused with the library's box.
#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/ui/PageLibrary.h>
#include <zavrel/core/util/DynamicLibrary.h>

#include "HeadlessUITestSupport.h"

#include <Poco/Event.h>

#include <gtest/gtest.h>

namespace {

using headlessui::HeadlessMachine;
using headlessui::SplitCall;

// Drives the headless pages through the same kind of named library exports that the engine binds.
// A text script decides which button a page presses, what it writes and how it answers messages.
// The effects are then read back from three places: the page's or controller's results, the
// property bank behind the context, and the record of calls kept by the library. Each test writes
// its script before it binds a factory, and compares the record last.
class HeadlessPagesTest : public ::testing::Test {
protected:
    // The machine stores the library under its host name, so "Frollin.dll" becomes "libFrollin.so"
    // in the UI binary folder. Bind still asks for the Windows name.
    HeadlessPagesTest() { machine.installLibrary("Frollin.dll"); }

    // Function has to be the real signature of the export, since the name alone says nothing about
    // it. The result is called after the temporary DynamicLibrary is gone, so the library must
    // stay loaded beyond that object.
    template <typename Function>
    Function Bind(const wchar_t* entry) const {
        return DynamicLibrary(headlessui::kBinaryFolder + L"Frollin.dll", entry).as<Function>();
    }

    // Drops the thread id, which changes between runs: "71 Show Welcome" becomes "Show Welcome".
    // Reading also deletes the record, so a second call would return only what was recorded since.
    std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        for (const auto& line : machine.calls()) entries.push_back(SplitCall(line).second);
        return entries;
    }

    HeadlessMachine machine{false};
};

TEST_F(HeadlessPagesTest, PagePressesItsScriptedButtonAndWritesOnNextOnly) {
    // Welcome has two answers for three messages, so the third message meets the repeated last
    // answer. License also has an output line, which must have no effect because its button is
    // back.
    machine.script("[Welcome]\noutput Accepted=yes\nbutton next\nanswer 1\nanswer 0\n[License]\nbutton back\n"
                   "output Accepted=never\n");
    const auto factory = Bind<PageFactoryFunction>(L"GetSharedDialog");
    ASSERT_NE(factory, nullptr);

    const auto welcome = factory(std::make_shared<std::wstring>(L"Welcome"), machine.context(), 1);
    ASSERT_NE(welcome, nullptr);
    Poco::Event completion(Poco::Event::EVENT_AUTORESET);
    welcome->SetCompletionEvent(&completion);
    welcome->Show();
    // A zero timeout does not wait, so this holds only if the event was already set when Show
    // returned.
    EXPECT_TRUE(completion.tryWait(0)) << "the page sets its completion event when it ends";
    EXPECT_EQ(welcome->GetResult(), 1);
    // The context qualifies the plain name "Accepted" to the product scope, so the bank holds it
    // as "_$Accepted".
    EXPECT_EQ(machine.bank()->getValue(L"_$Accepted"), L"yes");
    // A warning answered No (1) keeps the page; errors never do; the last answer repeats.
    EXPECT_TRUE(welcome->ShowValidationMessage(L"Check", L"Odd value", true));
    EXPECT_FALSE(welcome->ShowValidationMessage(L"Check", L"Odd value", true));
    EXPECT_FALSE(welcome->ShowValidationMessage(L"Check", L"Bad value", false));
    Poco::Event closed(Poco::Event::EVENT_AUTORESET);
    welcome->Close(&closed);
    EXPECT_TRUE(closed.tryWait(0));

    // The second export has the same signature. This page gets no completion event, so Show must
    // also work without one.
    const auto license = Bind<PageFactoryFunction>(L"LxDialog")(std::make_shared<std::wstring>(L"License"),
                                                                 machine.context(), 0);
    ASSERT_NE(license, nullptr);
    license->Show();
    EXPECT_EQ(license->GetResult(), 0);
    EXPECT_EQ(machine.bank()->getValue(L"_$Accepted"), L"yes") << "Back writes nothing";

    // The whole list is compared, so order and extra calls matter. GetResult was called on both
    // pages but leaves no entry.
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "GetSharedDialog Welcome back=1", "SetCompletionEvent Welcome", "Show Welcome",
                             "ShowValidationMessage Welcome Check: Odd value",
                             "ShowValidationMessage Welcome Check: Odd value",
                             "ShowValidationMessage Welcome Check: Bad value", "Close Welcome",
                             "LxDialog License back=0", "Show License"}));
}

TEST_F(HeadlessPagesTest, UnknownPageIsRefusedAndTheControllerFollowsTheScript) {
    machine.script("[Known]\n[Features]\noutput Features=all\n[progress]\ncanceled true\n");
    // The script has no [Unknown] section, so the factory returns null. The refused request is
    // still recorded.
    EXPECT_EQ(Bind<PageFactoryFunction>(L"GetSharedDialog")(std::make_shared<std::wstring>(L"Unknown"), nullptr, 0),
              nullptr);

    const auto controller = Bind<UIControllerFactoryFunction>(L"GetUIController")();
    ASSERT_NE(controller, nullptr);
    controller->Start();
    const DialogResult shown = controller->ShowDialog(L"Features", machine.context());
    // Code 0 from the controller is not the 0 that GetResult gave for back: the section names no
    // button, and its output is written.
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(machine.bank()->getValue(L"_$Features"), L"all");
    EXPECT_TRUE(controller->CreateProgressMonitor(machine.context())->isCanceled());
    controller->Finish();
    // Entries without details keep the blank that follows their name, as in "Start ".
    EXPECT_EQ(Entries(), (std::vector<std::string>{"GetSharedDialog Unknown back=0", "GetUIController ",
                                                   "Start ", "ShowDialog Features", "CreateProgressMonitor ",
                                                   "Finish "}));
}

}  // namespace
