// MFCUILayerTest.cpp — the dialog road for real: pages of the headless library made, shown and
// closed on the layer's UI thread in the layer's order, a scripted user pressing buttons and
// answering validation messages, the test validators judging each Next, and values handed on
// only for an accepted Next.
#include "uilayer/MFCUILayer.h"
#include "uilayer/PageRoadTestSupport.h"

#include <zavrel/core/uilayer/UILayers.h>

namespace {

using Lines = std::vector<std::string>;
using pageroad::PageRoadMachine;

// Runs real pages of the headless library on the MFC layer's UI thread and checks result codes,
// handed-on values and the recorded order of page calls. A test scripts the validators and the
// user, calls Show(), and then reads the records back. A pressed Next sends the page's values
// through the declaration's validators; a failure leads to a message and may keep the same page
// for another press, while Back and Cancel skip validation. Result code 0 stands for Next, 1 for
// Back and 2 for Cancel. The layer must be started before a page is shown and stopped before the
// machine goes away.
const char* const kDeclarations = R"(<declarations>
  <dialogDeclaration2 id="Account">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <validatorRef id="Check"><arg name="Name" value="[UserName]"/></validatorRef>
    <output id="UserName"/><output id="Note"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="Options">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="LxDialog"/></source>
    <validatorRef id="Soft"><arg name="Name" value="first"/></validatorRef>
    <validatorRef id="Soft"><arg name="Name" value="second"/></validatorRef>
    <validatorRef id="Check"><arg name="Name" value="third"/></validatorRef>
    <output id="Level"/>
  </dialogDeclaration2>
  <validatorDeclaration id="Check" severity="block" errormsg="Bad: [$validator.output]">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
    <param name="Name"/><param name="Output" default="[UserName]"/>
  </validatorDeclaration>
  <validatorDeclaration id="Soft" severity="warn" errormsg="Odd\nvalue">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
    <param name="Name"/>
  </validatorDeclaration>
</declarations>)";

class MFCUILayerTest : public ::testing::Test {
protected:
    // The declarations must be loaded before the layer is made, since their maps are constructor
    // arguments. The layer must then be started, because the tests show pages right away.
    MFCUILayerTest() {
        machine.declare(kDeclarations);
        layer = std::make_shared<MFCUILayer>(machine.dialogDeclarations, machine.validatorDeclarations,
                                             machine.resolver(), machine.bank(), nullptr);
        layer->Start();
    }
    // Stopping in the destructor body ends the UI thread while both the layer and the machine it
    // works on still exist; the members are destroyed afterwards.
    ~MFCUILayerTest() override { layer->Stop(); }

    DialogResult Show(const char* id, bool back = false) {
        return layer->ShowDialogRef2(machine.context(), PageRoadMachine::Ref(std::string("<dialogRef2 id=\"") + id + "\"/>"),
                                     back);
    }
    // Passing the UI thread's id makes entries() check that each recorded call came on that
    // thread, so every order check here is a thread check as well.
    Lines Entries() { return machine.entries(layer->thread()->threadId()); }
    static std::wstring Value(const DialogResult& result, const std::wstring& id) {
        return result.values ? result.values->getValue(id) : L"<none>";
    }

    // Members are destroyed in reverse order, so the layer's pointer is released before the
    // machine whose bank and resolver it was given.
    PageRoadMachine machine;
    std::shared_ptr<MFCUILayer> layer;
};

TEST_F(MFCUILayerTest, BlockingFailureKeepsThePageAndOnlyTheAcceptedAttemptsValuesGoOn) {
    // The key is the validator's Name argument after resolving. [UserName] becomes "bad" on the
    // first press and "good" on the second, so the validator sees the value just written on the
    // page, before it is handed on.
    machine.validators("bad block\ngood pass\n");
    // The line "then" separates two presses of the same page. Note is written before the first
    // press only, so its absence from the result shows that the second attempt starts from an
    // empty write bank.
    machine.script("[Account]\noutput UserName=bad\noutput Note=first try\nthen\noutput UserName=good\n");
    const auto result = Show("Account");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(Value(result, L"_$UserName"), L"good");
    EXPECT_EQ(Value(result, L"_$Note"), L"") << "what the rejected attempt wrote is not handed on";
    EXPECT_EQ(machine.bank()->getValue(L"_$UserName"), L"") << "the product is written by the sequence only";
    EXPECT_EQ(machine.validatorCalls(), (Lines{"Validate bad", "Validate good"}));
    // One factory call and one Show cover both attempts: the page is kept, its controls are
    // enabled again and it gets a completion event anew. The validator script gives no output
    // text, so the second "bad" in the message comes from the default [UserName] of the Output
    // parameter. No Close appears because the page stays open until another page replaces it or
    // the layer stops.
    EXPECT_EQ(Entries(), (Lines{"GetSharedDialog Account back=0", "SetCompletionEvent Account", "Show Account",
                                "DisableControls Account wait",
                                "ShowValidationMessage Account #ValidationCaption#: Bad: bad",
                                "EnableControls Account", "SetCompletionEvent Account",
                                "DisableControls Account wait"}));
}

// Options has two warning validators followed by a blocking one, with the literal keys first,
// second and third. Yes to a warning keeps the page and No moves on to the next warning. In the
// block case no warning is asked although the first validator warned, so the verdict of the third
// must be known before a message appears.
TEST_F(MFCUILayerTest, WarningsAskInOrderAndOnlyNoToEveryOneGoesOn) {
    struct Case {
        const char* name;
        const char* validators;
        const char* answers;  // 0 Yes, 1 No
        int code;
        // The declaration holds a backslash and an n as two characters, and the page must get a
        // real CR LF. The record then spans two lines, which entries() joins again with a line
        // feed, giving "Odd\r\nvalue".
        Lines messages;
    } cases[] = {
        {"No to both warnings", "first warning\nsecond warning\nthird pass\n", "answer 1\n", 0,
         {"Odd\r\nvalue", "Odd\r\nvalue"}},
        {"Yes to the first keeps the page", "first warning\nsecond warning\nthird pass\n", "answer 0\n", 2,
         {"Odd\r\nvalue"}},
        {"Yes to the second", "first warning\nsecond warning\nthird pass\n", "answer 1\nanswer 0\n", 2,
         {"Odd\r\nvalue", "Odd\r\nvalue"}},
        {"a block after a warning shows only the block", "first warning\nsecond pass\nthird block\n", "answer 1\n", 2,
         {"Bad: [$validator.output]"}},  // no output: the placeholder stays
        {"passes ask nothing", "first pass\nsecond pass\nthird pass\n", "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.validators(c.validators);
        // A kept page is pressed again: this user then gives up.
        machine.script(std::string("[Options]\noutput Level=high\n") + c.answers + "then\nbutton cancel\n");
        const auto result = Show("Options");
        // Code 2 does not come from the validators: the page was kept, and the scripted second
        // press cancelled it. Had the failure let the page go, the code would be 0.
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(Value(result, L"_$Level"), c.code == 0 ? L"high" : L"<none>");
        Lines messages;
        for (const auto& entry : Entries()) {
            const std::string prefix = "ShowValidationMessage Options #ValidationCaption#: ";
            // Cutting the prefix leaves the bare message, and entries of other kinds are passed
            // over, so the cases compare only what the user was asked and in which order.
            if (entry.rfind(prefix, 0) == 0) messages.push_back(entry.substr(prefix.size()));
        }
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(MFCUILayerTest, BlockingFailureKeepsThePageWhateverThePageAnswers) {
    // A faulty page answers true to its error box: the failure still keeps it.
    machine.validators("bad block\nalso-bad fail\n");
    machine.declare(std::string(kDeclarations).replace(std::string(kDeclarations).find("severity=\"block\""), 16,
                                                       "severity=\"error\""));
    // The script answers "block" for one value and "fail" for the other, so both kinds of failure
    // are tried against the page's wrong answer.
    for (const char* value : {"bad", "also-bad"}) {
        SCOPED_TRACE(value);
        machine.script(std::string("[Account]\nmisanswer\noutput UserName=") + value + "\nthen\nbutton cancel\n");
        const auto result = Show("Account");
        // The cancel stands after "then", so it is reached only if the first press left the page
        // open. An accepted Next would have given code 0 and a values bank.
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.values, nullptr);
    }
}

TEST_F(MFCUILayerTest, BackAndCancelEndAtOnceAndTheNextPageReplacesTheLastOnceItExists) {
    machine.validators("bad block\n");
    // Both pages write an output before they end, and Account's value would even be blocked. Null
    // values below show that these writes are dropped with Back and Cancel.
    machine.script("[Account]\nbutton back\noutput UserName=bad\n[Options]\nbutton cancel\noutput Level=high\n");
    // The flag passed in says how the page was reached and appears as back=1 in the factory call.
    // The result code 1 comes from the scripted button, not from this flag.
    const auto back = Show("Account", true);
    EXPECT_EQ(back.code, 1);
    EXPECT_EQ(back.values, nullptr);
    const auto cancel = Show("Options");
    EXPECT_EQ(cancel.code, 2);
    EXPECT_EQ(cancel.values, nullptr);
    // The last page has no successor to replace it, so it is closed by Stop(). Reading the records
    // before this call would miss "Close Options".
    layer->Stop();
    EXPECT_EQ(machine.validatorCalls(), Lines{}) << "no validator runs for Back or Cancel";
    // "LxDialog Options" comes before "Close Account": the old page is closed once the new one has
    // been made, and before the new one is shown.
    EXPECT_EQ(Entries(), (Lines{"GetSharedDialog Account back=1", "SetCompletionEvent Account", "Show Account",
                                "DisableControls Account wait", "LxDialog Options back=0", "Close Account",
                                "SetCompletionEvent Options", "Show Options", "DisableControls Options wait",
                                "Close Options"}));
    layer->Start();  // for the fixture's Stop
}

TEST_F(MFCUILayerTest, EscapeOnTheShownPageCancels) {
    machine.script("[Account]\nbutton escape\n");
    EXPECT_EQ(Show("Account").code, 2);
    const auto entries = Entries();
    // The entry shows that Escape reached the page as a message to pretranslate. The code alone
    // could not tell this from a pressed Cancel button.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "PreTranslateMessage Account escape"), entries.end());
}

using MFCUILayerDeathTest = MFCUILayerTest;

TEST_F(MFCUILayerDeathTest, UnsupportedReferencesAndMissingPagesAreFatal) {
    // Each EXPECT_DEATH runs its statement in a child process, so the fixture's layer in this
    // process stays usable for the later checks and for its Stop().
    EXPECT_DEATH(Show("Undeclared"), "dialogDeclarations->find");
    machine.declare(R"(<declarations><dialogDeclaration2 id="Lost">
        <source name="Frollin.dll" type="sharedlib"><execute entryPoint="NoSuchFactory"/></source><output/>
      </dialogDeclaration2></declarations>)");
    // The maps now hold Lost, a page whose library exists but lacks the entry point, so a second
    // layer is made from them. The fixture stops only its own layer, hence the explicit Stop()
    // below.
    const auto lost = CreateMFCUILayer(machine.dialogDeclarations, machine.validatorDeclarations, machine.resolver(),
                                       machine.bank(), nullptr);
    lost->Start();
    EXPECT_DEATH(lost->ShowDialogRef2(machine.context(), PageRoadMachine::Ref(R"(<dialogRef2 id="Lost"/>)"), false),
                 "Unable to find function NoSuchFactory in library Frollin.dll");
    // A null reference is enough, because the kind of reference is refused before its content
    // matters. The same holds for the two layers below, which are not even started.
    EXPECT_DEATH(layer->ShowDialogRef(machine.context(), nullptr, false),
                 "Using IDialogRef to reference dialogs in the MFCUILayer is unsupported");
    lost->Stop();
    // The expected text is a regular expression, so the parentheses of the assertion message have
    // to be escaped.
    EXPECT_DEATH(CreateSilentUILayer(machine.dialogDeclarations, machine.validatorDeclarations, machine.resolver())
                     ->ShowDialogRef(machine.context(), nullptr, false),
                 "Assert\\(false\\) failed in file SilentUILayer");
    EXPECT_DEATH(CreateLegacyUILayer(nullptr, machine.resolver(), nullptr, true)
                     ->ShowDialogRef2(machine.context(), nullptr, false),
                 "Using IDialogRef2 to reference dialogs in the LegacyUILayer is unsupported");
}

}  // namespace
