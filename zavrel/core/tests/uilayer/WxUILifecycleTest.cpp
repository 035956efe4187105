// WxUILifecycleTest.cpp — the wizard road of a page library that keeps its own wizard: product
// sequences walked forward, back and to a cancel through its UI controller (loaded from the
// library), validation of a page the controller ends with Next, and the wizard carried from
// the pages into the install phase and to its end.
#include "uilayer/WxRoadTestSupport.h"

#include "ui/HeadlessUITestSupport.h"
#include "uilayer/wxUILifecycle.h"

#include <zavrel/core/progress/IProgressMonitor.h>

using namespace wxroad;
using Lines = std::vector<std::string>;

namespace {

// Checks the road mainly by comparing recorded calls with expected lists: a test writes scripts
// for the page library and the validators, makes a lifecycle, runs sequences or shows a page
// through its layers, and then reads what was recorded. The UI controller is the state that links
// the phases; a lifecycle made from an earlier one goes on with that wizard, while one without a
// controller to take over binds and starts its own. Reading the records also clears them, so each
// list covers only the calls since the previous read, and the place of a read among the steps
// matters.
class WxUILifecycleTest : public WxRoadMachine {};

// The InstallDir page receives the property's current value as its "folder" argument, and its
// declaration writes "folder" back to the same property, so a changed result must come from the
// page. WelcomeShown is set by the sequence itself, not by a page.
const char* kPagesSequence = R"(<productSequence>
    <property id="WelcomeShown" value="true"/>
    <dialogRef2 id="Welcome"/>
    <dialogRef2 id="InstallDir"><arg name="folder" value="[InstallDir]"/></dialogRef2>
  </productSequence>)";

TEST_F(WxUILifecycleTest, PagesWalkForwardAndBackAndTheWizardCarriesOnIntoTheInstallAndToItsEnd) {
    script("[Welcome]\nbutton next\n"
           "[InstallDir]\nbutton back\nthen\noutput folder=D:\\Reports\\\nbutton next\n"
           "[Finish]\nbutton next\n");
    validators("D:\\Reports\\ pass\n");
    // Interactive and new-style. The declarations of the fixture are all of type "wxLib", so the
    // choice falls on the wx lifecycle whichever of them comes first.
    auto lifecycle = CreateUILifecycle(false, true, pageDeclarations);
    ASSERT_NE(dynamic_cast<wxUILifecycle*>(lifecycle.get()), nullptr);

    const auto preparation = OpenPreparationProgress(*lifecycle, L"C:\\Zavrel\\", *bank, texts);
    preparation->worked(10);  // shows nothing
    // The bank holds no page sequence here, so SetPageSequence is recorded with an empty text
    // before each page. The walk is Welcome, InstallDir (Back), Welcome, InstallDir (Next).
    const auto result = Run(Sequence(kPagesSequence), lifecycle->CreateUILayer(Arguments()));
    lifecycle->CloseProgressMonitor();
    EXPECT_EQ(Written(result, L"InstallDir"), L"D:\\Reports\\");
    EXPECT_EQ(Written(result, L"WelcomeShown"), L"true");
    // No progress call appears, although a preparation monitor was opened and worked. There is no
    // "Finish " either: the end of the page sequence must leave the wizard up for the install
    // phase.
    EXPECT_EQ(entries(), (Lines{"GetUIController ", "Start ", "SetPageSequence ", "ShowDialog Welcome",
                                "SetPageSequence ", "ShowDialog InstallDir", "SetPageSequence ", "ShowDialog Welcome",
                                "SetPageSequence ", "ShowDialog InstallDir"}));
    // Validated once, on the accepted Next only.
    EXPECT_EQ(validatorCalls(), (Lines{"Validate D:\\Reports\\"}));

    // The run makes its lifecycle again for the install phase: the wizard goes on.
    lifecycle = CreateUILifecycle(false, true, pageDeclarations, lifecycle);
    const auto install = OpenInstallProgress(*lifecycle, L"C:\\Zavrel\\", *bank, texts);
    ASSERT_NE(install, nullptr);
    install->beginTask(L"Installing", 100);
    // Made while the install progress is still open; the layer and the monitor work on the same
    // wizard.
    const auto layer3 = lifecycle->CreateUILayer3(Arguments());
    lifecycle->StopProgressMonitor();
    const auto last = Run(Sequence(R"(<productSequence><dialogRef2 id="Finish"/></productSequence>)"), layer3);
    EXPECT_NE(last.writtenProperties, nullptr);
    // Neither GetUIController nor Start is recorded again, which proves the controller was taken
    // over. Stopping the monitor leaves no entry, and "Finish " comes only after the last page.
    EXPECT_EQ(entries(), (Lines{"CreateProgressMonitor ", "beginTask Installing 100", "SetPageSequence ",
                                "ShowDialog Finish", "Finish "}));
}

TEST_F(WxUILifecycleTest, CancelOnAPageCancelsTheSequenceWithoutValidatingOrWriting) {
    // The page both types a folder and cancels, so a value that leaked through would show up in
    // the checks below.
    script("[Welcome]\nbutton next\n[InstallDir]\noutput folder=D:\\Reports\\\nbutton cancel\n");
    auto lifecycle = CreateUILifecycle(false, true, pageDeclarations);
    const auto result = Run(Sequence(kPagesSequence), lifecycle->CreateUILayer(Arguments()));
    // Null written properties are how a cancelled sequence is told from a completed one; the bank
    // must also still hold the folder from before the run.
    EXPECT_EQ(result.writtenProperties, nullptr);
    EXPECT_EQ(bank->getValue(Product(L"InstallDir")), prodseqtest::kInstallFolder);
    EXPECT_TRUE(validatorCalls().empty());
}

TEST_F(WxUILifecycleTest, ThePageSequenceKeyIsHandedToTheController) {
    script("[Welcome]\nbutton next\n");
    // Set before the layer arguments are used, since the controller gets this text from the bank
    // when a page is about to be shown.
    bank->setValue(kUIPageSequenceKey, L"Welcome,InstallDir");
    auto lifecycle = CreateUILifecycle(false, true, pageDeclarations);
    (void)Run(Sequence(R"(<productSequence><dialogRef2 id="Welcome"/></productSequence>)"),
              lifecycle->CreateUILayer(Arguments()));
    EXPECT_EQ(entries(), (Lines{"GetUIController ", "Start ", "SetPageSequence Welcome,InstallDir",
                                "ShowDialog Welcome"}));

    // A resumed transaction skips the pages: the saved page sequence restores the wizard, and
    // the lifecycle of the install phase takes it over.
    auto resumed = CreateUILifecycle(false, true, pageDeclarations);
    resumed->CloseProgressMonitor();
    auto saved = std::make_shared<BasicPropertyBank>();
    saved->setValue(kUIPageSequenceKey, L"Saved");
    // The bank still holds "Welcome,InstallDir" under the same key, so the recorded "Saved" shows
    // that the saved bank decides. This call also binds and starts the controller, as no page has
    // done so in this lifecycle.
    resumed->SetPageSequence(pageDeclarations, bank, saved);
    resumed = CreateUILifecycle(false, true, pageDeclarations, resumed);
    ASSERT_NE(OpenInstallProgress(*resumed, L"C:\\Zavrel\\", *bank, texts), nullptr);
    EXPECT_EQ(entries(), (Lines{"GetUIController ", "Start ", "SetPageSequence Saved", "CreateProgressMonitor "}));
}

TEST_F(WxUILifecycleTest, AnInstallPhaseAfterSilentPagesBindsAndStartsItsOwnWizard) {
    // The first part ran silently (legacy lifecycle); the install phase is interactive.
    const auto silent = CreateUILifecycle(true, true, pageDeclarations);
    // A legacy lifecycle has no controller to hand on, so opening the install progress has to bind
    // and start one first.
    const auto lifecycle = CreateUILifecycle(false, true, pageDeclarations, silent);
    ASSERT_NE(OpenInstallProgress(*lifecycle, L"C:\\Zavrel\\", *bank, texts), nullptr);
    // Stopping the install phase's layer finishes the wizard even when no page was shown.
    lifecycle->CreateUILayer3(Arguments())->Stop();
    EXPECT_EQ(entries(), (Lines{"GetUIController ", "Start ", "CreateProgressMonitor ", "Finish "}));
}

TEST_F(WxUILifecycleTest, SamplePackageSequencesWalkForwardBackAndToACancelOnTheWxRoad) {
    // The sample product's pages, with the controller factory of a wx page library added.
    auto pages = std::make_shared<InstallModel::DialogDeclaration2Map>(*product->getDialogDeclarations2());
    (*pages)[kGetUIControllerDialogId] = pageDeclarations->at(kGetUIControllerDialogId);
    // The map is a copy, so the product's own declarations stay as they are. It must be in place
    // before Arguments() is called, which hands out whatever pointers the fixture holds at that
    // moment.
    pageDeclarations = pages;
    validatorDeclarations = product->getValidatorDeclarations();
    validators("D:\\Reports\\ pass\n");
    const auto& sequences = *product->getRootProductSequences();

    // A section without a button line lets the walk go forward, as Next does. ChooseInstallDir
    // goes back at its first showing and types the folder at its second.
    script("[ShowWelcomeScreen.dialog]\n[ChooseInstallDir.dialog]\nbutton back\nthen\noutput InstallDir=D:\\Reports\\\n"
           "[ShowInstallComplete.dialog]\n");
    const auto lifecycle = std::make_shared<wxUILifecycle>(pageDeclarations);
    const auto result = Run(sequences.at(0), lifecycle->CreateUILayer(Arguments()));
    EXPECT_EQ(Written(result, L"InstallDir"), L"D:\\Reports\\");
    Lines shown;
    for (const auto& entry : entries())
        if (entry.rfind("ShowDialog", 0) == 0) shown.push_back(entry);
    EXPECT_EQ(shown, (Lines{"ShowDialog ShowWelcomeScreen.dialog", "ShowDialog ChooseInstallDir.dialog",
                            "ShowDialog ShowWelcomeScreen.dialog", "ShowDialog ChooseInstallDir.dialog"}));
    // One call for two showings of the page: leaving it with Back does not validate.
    EXPECT_EQ(validatorCalls(), (Lines{"ValidateInstallDir D:\\Reports\\"}));

    // (The sample's first page is not a wx one, so the factory would not choose this road.)
    const auto next = std::make_shared<wxUILifecycle>(pageDeclarations);
    // Hands the wizard over directly, because these lifecycles are not made by CreateUILifecycle.
    // Without a controller, opening the install progress would bind a new one and the record would
    // begin with GetUIController.
    next->SetUIControl(lifecycle->GetUIControl());
    ASSERT_NE(OpenInstallProgress(*next, L"C:\\Zavrel\\", *bank, texts), nullptr);
    EXPECT_NE(Run(sequences.at(2), next->CreateUILayer3(Arguments())).writtenProperties, nullptr);
    EXPECT_EQ(entries(),
              (Lines{"CreateProgressMonitor ", "SetPageSequence ", "ShowDialog ShowInstallComplete.dialog", "Finish "}));

    script("[ShowWelcomeScreen.dialog]\n[ChooseInstallDir.dialog]\noutput InstallDir=D:\\Reports\\\nbutton cancel\n");
    const auto cancelled = Run(sequences.at(0), std::make_shared<wxUILifecycle>(pageDeclarations)->CreateUILayer(Arguments()));
    EXPECT_EQ(cancelled.writtenProperties, nullptr);
    EXPECT_TRUE(validatorCalls().empty());
}

/// One page ended with Next by the controller, then validated.
struct ValidationCase {
    const char* name;
    const char* validatorRefs;  // the reference's own list; none: the page is not validated
    const char* checks;         // the validators' script
    // "answer" lines reply to validation messages in the order they are shown, across repeated
    // showings of the page.
    const char* page;           // the page's script section
    // 0 for an accepted Next, 1 for Back, 2 for Cancel.
    int code;
    const wchar_t* value;  // InstallDir among the result's values; null: no values
    Lines shown;           // the controller's messages and repeated showings
};

TEST_F(WxUILifecycleTest, AcceptedNextIsValidatedAndOnlyAcceptedValuesGoOn) {
    const std::vector<ValidationCase> cases = {
        {"no validators", "", "", "output folder=D:\\A\\\n", 0, L"D:\\A\\", {}},
        {"passing", R"(<validatorRef id="Check"><arg name="Name" value="[InstallDir]"/></validatorRef>)",
         "D:\\A\\ pass\n", "output folder=D:\\A\\\n", 0, L"D:\\A\\", {}},
        {"warnings answered no then yes, then both no",
         R"(<validatorRef id="Check" severity="warn"><arg name="Name" value="one"/></validatorRef>
            <validatorRef id="Check" severity="warn"><arg name="Name" value="two"/></validatorRef>)",
         "one warning\ntwo warning\n",
         "output folder=D:\\A\\\nthen\noutput folder=D:\\B\\\nanswer 0\nanswer 1\nanswer 0\n", 0, L"D:\\B\\",
         {"ShowValidationMessage InstallDir warning: Folder not usable: [$validator.output]",
          "ShowValidationMessage InstallDir warning: Folder not usable: [$validator.output]", "ShowDialogAgain InstallDir",
          "ShowValidationMessage InstallDir warning: Folder not usable: [$validator.output]",
          "ShowValidationMessage InstallDir warning: Folder not usable: [$validator.output]"}},
        // The validator run stops at the blocking failure; only its message is shown, and the
        // page is kept even though the controller answers false: the value typed again passes.
        {"blocking after a warning keeps the page whatever the answer",
         R"(<validatorRef id="Check" severity="warn"><arg name="Name" value="one"/></validatorRef>
            <validatorRef id="Check"><arg name="Name" value="[InstallDir]"/></validatorRef>)",
         "one warning\nD:\\Bad\\ block D:\\Bad\\\nD:\\Good\\ pass\n",
         "output folder=D:\\Bad\\\nthen\noutput folder=D:\\Good\\\nanswer 0\n", 0, L"D:\\Good\\",
         {"ShowValidationMessage InstallDir blocking: Folder not usable: D:\\Bad\\", "ShowDialogAgain InstallDir",
          "ShowValidationMessage InstallDir warning: Folder not usable: [$validator.output]"}},
        {"back from the page shown again", R"(<validatorRef id="Check"><arg name="Name" value="x"/></validatorRef>)",
         "x block\n", "output folder=D:\\A\\\nthen\nbutton back\n", 1, nullptr,
         {"ShowValidationMessage InstallDir blocking: Folder not usable: [$validator.output]",
          "ShowDialogAgain InstallDir"}},
        {"cancel at once is not validated", R"(<validatorRef id="Check"><arg name="Name" value="x"/></validatorRef>)",
         "x block\n", "output folder=D:\\A\\\nbutton cancel\n", 2, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(std::string("[InstallDir]\n") + c.page);
        validators(c.checks);
        const auto lifecycle = CreateUILifecycle(false, true, pageDeclarations);
        const auto layer = lifecycle->CreateUILayer(Arguments());
        // The page is shown directly rather than through Run, so the test itself has to start and
        // stop the layer around it.
        layer->Start();
        const std::string validate = *c.validatorRefs ? "true" : "false";
        // The raw string ends just after the opening quote of the validate attribute; the next
        // pieces add its value and the closing quote.
        const auto ref = Ref(R"(<dialogRef2 id="InstallDir" validate=")" + validate + "\">" + c.validatorRefs +
                             "</dialogRef2>");
        const auto context =
            std::make_shared<headlessui::TestProductContext>(bank, std::map<std::wstring, std::wstring>{});
        const auto result = layer->ShowDialogRef2(context, ref, false);
        layer->Stop();
        EXPECT_EQ(result.code, c.code);
        if (c.value) {
            // A failed ASSERT leaves the whole test, so later cases would not run; it is needed
            // because the next line dereferences the values.
            ASSERT_NE(result.values, nullptr);
            EXPECT_EQ(result.values->getValue(Product(L"InstallDir")), c.value);
        } else {
            EXPECT_EQ(result.values, nullptr);
        }
        // Keeps only messages and repeated showings, as the calls that bind, start and finish the
        // wizard would be the same noise in each case.
        Lines shown;
        for (const auto& entry : entries())
            if (entry.rfind("ShowValidationMessage", 0) == 0 || entry.rfind("ShowDialogAgain", 0) == 0)
                shown.push_back(entry);
        EXPECT_EQ(shown, c.shown);
        (void)validatorCalls();
    }
}

TEST_F(WxUILifecycleTest, HelpersOfTheInstallPhaseAnswerNothing) {
    DoNothingProgressMonitor monitor;
    monitor.beginTask(L"x", 100);
    monitor.worked(10);
    // Stays 0 although 100 units were begun and only 10 worked: the monitor keeps no count.
    EXPECT_EQ(monitor.remainingWork(), 0);
    EXPECT_FALSE(monitor.isCanceled());
    // Built over the texts alone, so it can translate ids but knows no properties, arguments or
    // unit states. InstallDir is empty here even though the fixture's bank has a value for it.
    StringFormattingContext context(texts);
    EXPECT_EQ(context.FormatString(L"#DialogCaption#", L"ignored"), L"Tally Setup");
    EXPECT_EQ(context.getValue(L"InstallDir"), L"");
    EXPECT_EQ(context.getProperty(L"InstallDir"), nullptr);
    EXPECT_EQ(context.GetArgument(L"x"), nullptr);
    EXPECT_EQ(context.GetDUInstalledState(L"du"), InstalledState::Unknown_Instance);
    EXPECT_EQ(context.GetDUInstallingState(L"du"), InstallingState::Unknown_Instance);
}

using WxUILifecycleDeathTest = WxUILifecycleTest;

TEST_F(WxUILifecycleDeathTest, ControllerFactoryMustBeDeclaredExactlyAsWxLib) {
    declare(R"(<declarations>
      <dialogDeclaration2 id="GetUIController">
        <source name="WxPages.dll" type="wxlib"><execute entryPoint="GetUIController"/></source><output/>
      </dialogDeclaration2></declarations>)");
    // The lifecycle's choice ignores the letter case, the binding does not.
    EXPECT_TRUE(DeclaresWxLibDialog(pageDeclarations));
    // EXPECT_DEATH runs the statement in a child process and matches its error output, so the
    // failed assertion does not end this test.
    EXPECT_DEATH((void)BindUIController(pageDeclarations, bank), "sourceType == L\"wxLib\"");
    declare(R"(<declarations>
      <dialogDeclaration2 id="GetUIController">
        <source name="WxPages.dll" type="wxLib"><execute entryPoint="NoSuchFactory"/></source><output/>
      </dialogDeclaration2></declarations>)");
    // The type is now spelled exactly, so binding gets past that check and fails at looking up the
    // entry point in the library.
    EXPECT_DEATH((void)BindUIController(pageDeclarations, bank), "Unable to get function pointer");
}

}  // namespace
