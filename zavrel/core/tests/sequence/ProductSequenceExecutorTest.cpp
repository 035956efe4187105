// ProductSequenceExecutorTest.cpp — the wizard walk driven by a scripted user: forward, back
// across actions, cancel, branches, pages that answer oddly, skipped pages, outputs, invocation
// folders and feature states.
#include "sequence/ProductSequenceTestSupport.h"

#include <platform/Utf8.h>

#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/util/StringUtil.h>

#include "seed/ProductSequence.h"

using namespace prodseqtest;
using namespace uitest;
using Lines = std::vector<std::string>;
using Texts = std::vector<std::wstring>;

namespace {

// Tests here share one shape: build a sequence from seed text, give the scripted user one answer
// per page in the order pages appear, run, then compare the pages shown, the action journal and
// the result bank. A page reached by stepping back is recorded with "<" after its id.
class ProductSequenceExecutorTest : public ProductSequenceMachine {};

TEST_F(ProductSequenceExecutorTest, SamplePackageFirstSequenceForward) {
    const auto sequence = product->getRootProductSequences()->at(0);
    // Two pages are expected, so there are two answers; the second carries the folder the user
    // typed.
    auto ui = std::make_shared<ScriptedUILayer>(std::vector<Answer>{Next(), Next({{L"InstallDir", L"D:\\Reports\\"}})});
    const auto result = Run(sequence, ui);
    EXPECT_EQ(ui->shown, (Texts{L"ShowWelcomeScreen.dialog", L"ChooseInstallDir.dialog"}));
    EXPECT_EQ(ui->starts, 1);
    EXPECT_EQ(ui->stops, 1);
    // WelcomeShown has a value in the result but is missing from the id list below, which
    // separates properties the sequence sets from those a page wrote.
    EXPECT_EQ(Written(result, L"WelcomeShown"), L"true");
    EXPECT_EQ(Written(result, L"InstallDir"), L"D:\\Reports\\");
    // Only what pages wrote is listed: the Welcome page's empty input adds nothing.
    EXPECT_EQ(Ids(result), (Texts{StringUtil::ToLowerAscii(Product(L"InstallDir"))}));
    // The engine's own bank is not written by the run, and the overlay is put back.
    EXPECT_EQ(bank->getValue(Product(L"WelcomeShown")), L"");
    // The fixture installs no overlay, so putting the earlier one back means null here. The test
    // with the crashing page covers an earlier overlay that is not null.
    EXPECT_EQ(installData->GetOverlayPropBank(), nullptr);
    EXPECT_TRUE(log.contains("Processing coordinate: <0, 0>"));
    // The upgrade pages' branch (<0, 2>) is passed over: no earlier version was detected.
    EXPECT_TRUE(log.contains("Showing dialog: ChooseInstallDir.dialog <0, 3>"));
}

TEST_F(ProductSequenceExecutorTest, BackRollsBackTheActionsBetweenPagesNewestFirst) {
    const auto sequence = Sequence(R"(<productSequence>
        <dialogRef2 id="A"/>
        <action id="Journal"><arg name="Name" value="one"/></action>
        <action id="Journal"><arg name="Name" value="two"/></action>
        <dialogRef2 id="B"/>
      </productSequence>)");
    // The answers walk A forward, B back, A again, then B forward to the end. The changed value of
    // Typed on the second visit shows which visit's input survives.
    auto ui = std::make_shared<ScriptedUILayer>(
        std::vector<Answer>{Next({{L"Typed", L"first"}}), Back(), Next({{L"Typed", L"second"}}), Next()});
    // Watched properties are recorded for each shown page under its position, so seen.at(2)
    // belongs to the third page, the return to A.
    ui->watch = {L"Typed"};
    const auto result = Run(sequence, ui);
    EXPECT_EQ(ui->shown, (Texts{L"A", L"B", L"A<", L"B"}));
    // Shown again, page A sees what it wrote the first time through the chain.
    EXPECT_EQ(ui->seen.at(2).at(L"Typed"), L"first");
    // Back from B undoes two before one, because a later action may depend on an earlier one.
    // Going forward again executes both afresh, which makes six lines instead of four.
    EXPECT_EQ(Journal(),
              (Lines{"one execute", "two execute", "two rollback", "one rollback", "one execute", "two execute"}));
    EXPECT_EQ(Written(result, L"Typed"), L"second");
    // The second pass forward wrote this value again after the rollback.
    EXPECT_EQ(Written(result, L"two.execute"), L"done");
    EXPECT_EQ(Written(result, L"two.rollback"), L"");  // its bank went with the element
}

TEST_F(ProductSequenceExecutorTest, BackFromTheFirstPageRestartsAfterRollingBack) {
    const auto sequence = Sequence(R"(<productSequence>
        <action id="Journal"><arg name="Name" value="one"/></action>
        <dialogRef2 id="A"/>
      </productSequence>)");
    // Back is pressed on A, the first page. The action before it is rolled back, no page is left
    // to return to, and the walk starts over from the first element. That is why the action
    // executes a second time and A is recorded without the "<" mark.
    auto ui = std::make_shared<ScriptedUILayer>(std::vector<Answer>{Back(), Next()});
    const auto result = Run(sequence, ui);
    EXPECT_EQ(ui->shown, (Texts{L"A", L"A"}));
    EXPECT_EQ(Journal(), (Lines{"one execute", "one rollback", "one execute"}));
    EXPECT_TRUE(log.contains("Empty execution stack encountered while stepping backwards."));
    EXPECT_EQ(Written(result, L"one.execute"), L"done");
}

TEST_F(ProductSequenceExecutorTest, CancelRollsBackEveryActionAndLeavesNoBankWritten) {
    // Both kinds of page element must leave the same state behind after a cancel; the log line
    // checked at the end is where they differ.
    for (const bool oldPage : {false, true}) {
        SCOPED_TRACE(oldPage ? "old page" : "new page");
        // Both passes use the fixture's one journal file, so lines of the first pass would
        // otherwise be read as part of the second.
        std::filesystem::remove(journalFile);
        const std::string page = oldPage ? "dialogRef" : "dialogRef2";
        // The literal is cut open around the element name so that both kinds run through exactly
        // the same sequence.
        const auto sequence = Sequence("<productSequence><" + page + R"( id="A"/>
            <action id="Journal"><arg name="Name" value="one"/></action>
            <property id="Mid" value="m"/>
            <)" + page + R"( id="B"/>
            <action id="Journal"><arg name="Name" value="two"/></action>
            <)" + page + R"( id="C"/>
          </productSequence>)");
        auto ui = std::make_shared<ScriptedUILayer>(std::vector<Answer>{Next(), Next(), Cancel()});
        // The log keeps lines from the earlier pass, so the check compares the growth of the count
        // and not its total.
        const int cancelLines = log.count("User Cancelled.  Rolling back all actions.");
        const auto result = Run(sequence, ui);
        EXPECT_EQ(ui->shown, (Texts{L"A", L"B", L"C"}));
        EXPECT_EQ(Journal(), (Lines{"one execute", "two execute", "two rollback", "one rollback"}));
        // Null marks a cancelled run. A run that finished without writing anything returns an
        // empty bank instead, so callers must test the pointer before reading from it.
        EXPECT_EQ(result.writtenProperties, nullptr);
        EXPECT_EQ(result.dialogPropertyIds, nullptr);
        EXPECT_EQ(ui->stops, 1);
        EXPECT_EQ(bank->getValue(Product(L"Mid")), L"");
        EXPECT_EQ(installData->GetOverlayPropBank(), nullptr);
        EXPECT_EQ(log.count("User Cancelled.  Rolling back all actions.") - cancelLines, oldPage ? 1 : 0);
    }
}

TEST_F(ProductSequenceExecutorTest, BranchesTakeTheFirstQualifyingSequence) {
    struct Case {
        const wchar_t* mode;
        const wchar_t* after;
        const wchar_t* chosen;
    };
    // Mode none matches no condition, and Mode empty picks a sequence that has a condition but no
    // elements. In both cases Chosen stays unset and the walk carries on behind the branch, which
    // After proves.
    for (const Case& c : {Case{L"a", L"yes", L"A"}, Case{L"b", L"yes", L"B"}, Case{L"none", L"yes", L""},
                          Case{L"empty", L"yes", L""}}) {
        SCOPED_TRACE(c.mode);
        bank->setValue(Product(L"Mode"), c.mode);
        const auto sequence = Sequence(R"(<productSequence>
            <branch>
              <productSequence><condition property="Mode" value="a"/><property id="Chosen" value="A"/></productSequence>
              <productSequence><condition property="Mode" value="b"/><property id="Chosen" value="B"/></productSequence>
              <productSequence><condition property="Mode" value="empty"/></productSequence>
            </branch>
            <property id="After" value="yes"/>
          </productSequence>)");
        const auto result = Run(sequence, std::make_shared<ScriptedUILayer>());
        EXPECT_EQ(Written(result, L"Chosen"), c.chosen);
        EXPECT_EQ(Written(result, L"After"), c.after);
    }
}

TEST_F(ProductSequenceExecutorTest, NestedSequenceIsEnteredWhateverItsConditionAndRootConditionGuardsTheRun) {
    // The seed reader wraps a nested sequence in a branch; one built directly sits in its parent.
    const auto inner =
        Sequence(R"(<productSequence><condition isset="Nothing"/><property id="Inner" value="in"/></productSequence>)");
    // The element list is assembled by hand to avoid the branch that would test the condition. The
    // inner condition is false, since Nothing is unset, yet Inner must be written. The empty
    // sequence behind it makes the walk leave a sequence without children at the very end.
    const auto nested = std::make_shared<InstallModel::ProductSequence>(
        InstallModel::SeedElementList{inner, Sequence("<productSequence/>")}, nullptr);
    EXPECT_EQ(Written(Run(nested, std::make_shared<ScriptedUILayer>()), L"Inner"), L"in");

    const auto guarded =
        Sequence(R"(<productSequence><condition istrue="Nothing"/><dialogRef2 id="A"/></productSequence>)");
    // The same layer is used again for the last run below, so its start and stop counts have to be
    // checked before that.
    auto ui = std::make_shared<ScriptedUILayer>();
    const auto result = Run(guarded, ui);
    EXPECT_TRUE(ui->shown.empty());
    // The layer is started and stopped once even though the root condition is false and no page
    // appears.
    EXPECT_EQ(ui->starts, 1);
    EXPECT_EQ(ui->stops, 1);
    // The pointer must be set here, because a guarded run has finished and was not cancelled.
    ASSERT_NE(result.writtenProperties, nullptr);
    EXPECT_TRUE(result.writtenProperties->getPropertyIds()->empty());
    EXPECT_TRUE(result.dialogPropertyIds->empty());

    // The reader puts the inner sequence into a branch, so this walk meets a branch whose chosen
    // sequence holds nothing.
    const auto empty = Run(Sequence("<productSequence><productSequence/></productSequence>"), ui);
    ASSERT_NE(empty.writtenProperties, nullptr);
    EXPECT_TRUE(empty.writtenProperties->getPropertyIds()->empty());
}

TEST_F(ProductSequenceExecutorTest, OddPageAnswersAndBadInputTakeADefinedPath) {
    const auto sequence = Sequence(R"(<productSequence>
        <dialogRef2 id="New"/>
        <dialogRef id="Old"/>
        <dialogRef2 id="Silent"/>
        <action id="NoSuchAction"/>
        <property id="After" value="yes"/>
      </productSequence>)");
    // One answer per page: New gets the unknown code 5 with input, Old gets the same code without
    // input, and Silent returns no input object.
    auto ui = std::make_shared<ScriptedUILayer>(std::vector<Answer>{Code(5, {{L"Typed", L"t"}}), Code(5), NoInput()});
    const auto result = Run(sequence, ui);
    EXPECT_EQ(ui->shown, (Texts{L"New", L"Old", L"Silent"}));
    EXPECT_EQ(Written(result, L"Typed"), L"t");  // an unknown code on a new page goes forward with its input
    EXPECT_EQ(log.count("Unknown UI result.  Continuing in forward direction."), 1);  // old page only
    EXPECT_TRUE(log.contains("The UILayer did not return any user input"));
    // An action reference without a declaration is logged and passed over; After shows that the
    // run continued.
    EXPECT_TRUE(log.contains("No actionDeclaration for: NoSuchAction"));
    EXPECT_EQ(Written(result, L"After"), L"yes");
}

TEST_F(ProductSequenceExecutorTest, SkippedPagesCopyDeclaredPropertiesFromTheEngineBank) {
    // Port and Shown get values in the engine bank below, while Missing stays unset to reach the
    // log line for a property that cannot be copied.
    Xml page(R"(<dialogDeclaration id="Old"><readProperties><property id="Shown"/></readProperties>
        <writeProperties><property id="Port"/><property id="Missing"/></writeProperties></dialogDeclaration>)");
    auto pages = std::make_shared<InstallModel::DialogDeclarationMap>();
    (*pages)[L"Old"] = SeedParserUtil::GetDialogDeclaration(page.root(), ProductSourceDU(), false);
    // Indexing a map creates an absent entry as null, so this also catches a declaration that
    // failed to parse.
    ASSERT_NE((*pages)[L"Old"], nullptr);
    bank->setValue(Product(L"Port"), L"7000");
    bank->setValue(Product(L"Shown"), L"yes");
    const auto sequence = Sequence(R"(<productSequence><dialogRef id="Old"/><dialogRef2 id="New"/></productSequence>)");
    auto ui = std::make_shared<ScriptedUILayer>();
    // The first false turns pages off. The old page's declared properties are then taken from the
    // engine bank in place of user input, including Shown, which the page merely reads.
    const auto result = Run(sequence, ui, false, false, nullptr, pages);
    EXPECT_TRUE(ui->shown.empty());
    EXPECT_EQ(Written(result, L"Port"), L"7000");
    EXPECT_EQ(Ids(result).size(), 2u);  // Port and Shown, from the old page; none from the new one
    EXPECT_TRUE(
        log.contains("Skipped dialog does not have write property in property bank.  Id: Old.  Property id: missing"));
}

TEST_F(ProductSequenceExecutorTest, InvocationFolderPerElementAndOutputsThroughTheMap) {
    const auto sequence = Sequence(R"(<productSequence>
        <property id="Here" value="[$action.invocationdata.dir]"/>
        <productSequence><property id="There" value="[$action.invocationdata.dir]"/></productSequence>
        <dialogRef2 id="A"/>
        <action id="Outputs"/>
      </productSequence>)");
    const auto result =
        Run(sequence, std::make_shared<ScriptedUILayer>(std::vector<Answer>{Next({{L"Typed", L"v1"}})}));
    // The folder name is the element's coordinate joined with dashes. The root is 0 and its first
    // child is 0, giving 0-0, so two elements in one run do not share a folder.
    EXPECT_EQ(Written(result, L"Here"), kInvocation + L"0-0\\");
    EXPECT_EQ(Written(result, L"There"), kInvocation + L"0-1-0-0\\");  // sequence, its branch, the element
    // The action's Value argument defaults to [Typed], so v1 travels from the page's input through
    // the argument to output Out, which the declaration maps to OutTarget.
    EXPECT_EQ(Written(result, L"OutTarget"), L"v1");
    EXPECT_EQ(Written(result, L"Stray"), L"");
    EXPECT_TRUE(log.contains("Action is trying to set an invalid output id: Stray"));
}

// The action writes the hidden values it was told about to its output, so OutTarget reveals the
// list. It must hold the value of AdminPassword and must not hold that of Visible.
TEST_F(ProductSequenceExecutorTest, AnActionWithOutputsIsToldTheValuesThatMustStayHidden) {
    bank->setValue(Product(L"AdminPassword"), L"pw");
    bank->setValue(Product(L"Visible"), L"shown");
    const auto sequence = Sequence(R"(<productSequence><action id="Secrets"/></productSequence>)");
    const auto result = Run(sequence, std::make_shared<ScriptedUILayer>());
    const std::wstring secrets = Written(result, L"OutTarget");
    EXPECT_NE(secrets.find(L"pw"), std::wstring::npos) << platform::toUtf8(secrets);
    EXPECT_EQ(secrets.find(L"shown"), std::wstring::npos) << platform::toUtf8(secrets);
}

TEST_F(ProductSequenceExecutorTest, OutputsMappedWithoutDeclaredOutputsAreAnErrorNotACrash) {
    // The Record declaration has no output element, so the mapping exists on the reference alone.
    // The error is logged, yet the value still arrives and the sequence goes on.
    const auto sequence = Sequence(R"(<productSequence>
        <action id="Record"><arg name="Read" value=""/><output id="ActionMode" property="Mode"/></action>
        <property id="After" value="yes"/>
      </productSequence>)");
    const auto result = Run(sequence, std::make_shared<ScriptedUILayer>());
    EXPECT_TRUE(log.contains("Action reference Record maps outputs that its declaration does not declare."));
    EXPECT_EQ(Written(result, L"Mode"), L"execute");  // bound through the reference's own mapping
    EXPECT_EQ(Written(result, L"After"), L"yes");
}

TEST_F(ProductSequenceExecutorTest, AnExceptionOfThePageStopsTheLayerAndRestoresTheOverlay) {
    // A real bank is used because a restore that simply cleared the overlay would go unnoticed
    // against null.
    const auto previous = std::make_shared<BasicPropertyBank>();
    installData->SetOverlayPropBank(previous);
    Answer failing = Next();
    failing.onShow = [](IProductContext&) { throw std::runtime_error("page crashed"); };
    // The first page passes normally, so P has been written to the run's own banks by the time B
    // throws.
    auto ui = std::make_shared<ScriptedUILayer>(std::vector<Answer>{Next(), failing});
    const auto sequence = Sequence(
        R"(<productSequence><dialogRef2 id="A"/><property id="P" value="p"/><dialogRef2 id="B"/></productSequence>)");
    // The exception must reach the caller unchanged, but not before the layer is stopped and the
    // overlay put back.
    EXPECT_THROW((void)Run(sequence, ui), std::runtime_error);
    EXPECT_EQ(ui->stops, 1);
    EXPECT_EQ(installData->GetOverlayPropBank(), previous);
    EXPECT_EQ(bank->getValue(Product(L"P")), L"");
}

TEST_F(ProductSequenceExecutorTest, ElementsOfAnUnexpectedKindAreLoggedAndPassed) {
    Xml condition(R"(<condition isset="X"/>)");
    const auto tail = Sequence(R"(<productSequence><property id="After" value="yes"/></productSequence>)");
    // A condition placed directly among the elements is something the walk has no handling for. It
    // has to log this and move on to the nested sequence, which sets After.
    const auto sequence = std::make_shared<InstallModel::ProductSequence>(
        InstallModel::SeedElementList{SeedParserUtil::getCondition(condition.root()), tail}, nullptr);
    const auto result = Run(sequence, std::make_shared<ScriptedUILayer>());
    EXPECT_TRUE(log.contains("ExecuteRootProductSequence: Unexpected element type."));
    EXPECT_EQ(Written(result, L"After"), L"yes");

    // A walk from an element whose parent is no product sequence ends with an Error line.
    const auto children = sequence->getChildElements();
    // This chain does not match the real tree: the property belongs to tail, the second child, but
    // is placed under the condition. Looking for its next sibling therefore meets a parent that is
    // not a product sequence.
    const auto inside = std::make_shared<SeedElementCoordinates>(
        std::vector<std::uint32_t>{0, 0, 0},
        SeedElementCoordinates::ElementChain{sequence, children->at(0), tail->getChildElements()->at(0)});
    // Depth 0 is the coordinate without elements, which ends the walk.
    EXPECT_EQ(ProductSequenceExecutor::GetNextActionableSequenceElement(inside)->GetDepth(), 0u);
    EXPECT_TRUE(log.contains("GetNextActionableSequenceElement: expecting productSequence element as parent."));
}

TEST_F(ProductSequenceExecutorTest, UserErrorOfAnActionIsLoggedAndShown) {
    const auto result = Run(Sequence(R"(<productSequence><action id="Raising"/></productSequence>)"),
                            std::make_shared<ScriptedUILayer>());
    EXPECT_TRUE(log.contains("Disk is full"));
    EXPECT_GE(log.errorCount(), 1);
    // The fixture hands this dialogs object to InstallData, and that is how an error raised inside
    // the action library arrives here.
    EXPECT_EQ(dialogs->messages, (Texts{L"Disk is full"}));
}

/// Every feature may be selected.
class AllowAll final : public IFeatureInfoFromEngineProvider {
public:
    // Agreeing to each request keeps prerequisites from refusing the state change the test makes
    // on the page.
    bool FeaturePrereqsPassed(const std::wstring&, bool) override { return true; }
};

TEST_F(ProductSequenceExecutorTest, FeatureStatesAreRestoredWhenGoingBackPastThePageThatChangedThem) {
    const auto tree = CreateFeatureInfoTree(product->getRootFeature(), std::make_shared<const std::set<std::wstring>>(),
                                            std::make_shared<AllowAll>(), true, false);
    const auto samples = FeatureUtil::FindFeature(tree, L"reports.samples");
    ASSERT_NE(samples, nullptr);
    // The saved text is the reference for the final check, so it must be taken before the page
    // changes anything.
    const std::wstring before = FeatureUtil::SaveFeatureTreeInstallingState(tree);
    Answer select = Next();
    // The state changes while the first page is up, as if the user had ticked the feature. The
    // lambda refers to a local variable, which is fine because Run finishes within this test.
    select.onShow = [&](IProductContext&) { samples->SetInstallingState(InstallingState::Install); };
    const auto sequence = Sequence(R"(<productSequence>
        <dialogRef2 id="Features"/>
        <property id="Seen" value="[_$features]"/>
        <dialogRef2 id="Next"/>
      </productSequence>)");
    // The user selects the feature, goes back from the second page and then cancels on the first.
    // The watched property carries the feature states, so it must differ between the first two
    // pages.
    auto ui = std::make_shared<ScriptedUILayer>(std::vector<Answer>{select, Back(), Cancel()});
    ui->watch = {L"_$features"};
    (void)Run(sequence, ui, true, true, tree);
    EXPECT_EQ(ui->shown, (Texts{L"Features", L"Next", L"Features<"}));
    EXPECT_NE(ui->seen.at(1).at(L"_$features"), ui->seen.at(0).at(L"_$features"));
    EXPECT_TRUE(log.contains("Feature state had been changed"));
    // Leaving the second page backwards undoes the selection, and the cancel must not bring it
    // back.
    EXPECT_EQ(FeatureUtil::SaveFeatureTreeInstallingState(tree), before);
}

}  // namespace
