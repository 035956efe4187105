// DUSequenceExecutorTest.cpp — the DU sequence executor on a real DU of journal actions: walk
// order, forward runs, rollback on results 2 and 3 and on cancel, resume from every kind of
// manifest record, records that break the protocol, the element bank and the DU action contexts.
#include "sequence/TransactionMachine.h"

#include "sequence/DUActionContexts.h"

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/manifest/IManifestDB.h>

#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;
using namespace txmachine;
using InstallModel::DUSeedElementList;
using InstallModel::IDUSeedElement;
using testsupport::ScopedEnvironmentVariable;
using Lines = std::vector<std::string>;

/// Keeps every report as a line: "start 0-1 f", "start 0-1 b", "done".
class RecordingTracker final : public ISequenceExecutionTracker {
public:
    // The wide coordinate text is narrowed character by character, which loses nothing because it
    // holds just digits and dashes.
    void ElementStarted(const std::shared_ptr<const SeedElementCoordinates>& c, bool isForward) override {
        const auto text = CoordinatesToString(*c);
        lines.push_back("start " + std::string(text.begin(), text.end()) + (isForward ? " f" : " b"));
    }
    // The null check sits here so that every test using this tracker also proves that a completed
    // element hands over a bank.
    void ElementDone(const std::shared_ptr<IPropertyBank>& bank) override {
        EXPECT_NE(bank, nullptr);
        lines.push_back("done");
    }
    // Splits the combined report into the same two lines that separate calls would leave, so the
    // expected lists do not depend on which form the executor picks.
    void ElementDoneAndNextStarted(const std::shared_ptr<IPropertyBank>& bank,
                                   const std::shared_ptr<const SeedElementCoordinates>& next, bool isForward) override {
        ElementDone(bank);
        ElementStarted(next, isForward);
    }
    Lines lines;
};

/// Cancels (when canceling is enabled) once work has been reported a number of times.
class CancelingMonitor final : public IProgressMonitor {
public:
    explicit CancelingMonitor(int after) : after_(after) {}
    void beginTask(const std::wstring&, int) override {}
    int remainingWork() override { return 1000; }
    // Counts calls that report positive work, not the units themselves, so one call with 50 units
    // moves the count by one. The count is not reset, so each run needs a monitor of its own.
    void worked(int units) override {
        if (units > 0) ++worked_;
    }
    void done() override {}
    void setTaskName(const std::wstring&) override {}
    void subTask(const std::wstring&) override {}
    // Reaching the limit is not enough: while the executor has canceling disabled the answer is
    // false, and it turns true again as soon as canceling is enabled.
    bool isCanceled() override { return enabled_ && worked_ >= after_; }
    void setCanceled(bool) override {}
    void enableCancel(bool enable) override { enabled_ = enable; }

private:
    int after_;
    int worked_ = 0;
    bool enabled_ = true;
};

// Gives each test a fresh install root with the journal package in it, a machine opened on that
// root, and the DU's install sequence. The test actions run for real and leave their traces in the
// journal file, so a test can compare what ran with what the tracker was told.
class DUSequenceExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The package must be on disk before Open builds the machine, since the DU and its
        // sequence are taken from there.
        WritePackage(testprograms::buildFolder());
        Open();
    }
    /// Opens the install root's manifests (anew when they are open) and the install sequence.
    void Open() {
        // The old machine goes first. Assigning directly would build the new one while the old one
        // still held the same manifests open.
        machine.reset();
        machine = std::make_unique<Machine>();
        ASSERT_NE(machine->manifest, nullptr);
        ASSERT_NE(machine->du, nullptr);
        target = machine->Target();
        machine->UseState(target);
        // Gives "Mark" a starting value in the base bank, below whatever a run writes. The forward
        // test relies on it when it expects "after-mb".
        machine->installData->GetBasePropBank()->setValue(Scoped(L"Mark"), L"m");
        root = InstallSequenceOf(*machine->du);
    }
    // Closes the machine while the log capture, the environment variable and the temporary root
    // are still there.
    void TearDown() override { machine.reset(); }

    // Lists the actions that ran to their end marker or wrote one, in file order: "a execute end"
    // becomes "a execute". Other lines are skipped, and a journal file that does not exist gives
    // an empty list.
    Lines Journal() const {
        Lines lines;
        std::ifstream in(journalFile);
        for (std::string line; std::getline(in, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, " end") == 0) lines.push_back(line.substr(0, line.size() - 4));
        return lines;
    }
    // Qualifies a plain property name with the DU's id, the form under which the banks hold the
    // DU's own properties.
    std::wstring Scoped(const std::wstring& name) const {
        return machine->resolver->GetQualifiedId(name, machine->du->getId().w_str());
    }
    // Opens an install transaction in the manifest, with the delta from the currently recorded
    // state to the target. The transaction stays open, so a test that registers again in a loop
    // abandons the previous one first.
    std::wstring Register() {
        const auto current = machine->manifest->GetCurrentProcessedInstallState(false);
        const auto delta =
            InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
        return machine->manifest->RegisterCurrentTransaction(InstallMode::Install, machine->product->getId(), target,
                                                             delta, L"user", L"en", std::make_shared<BasicPropertyBank>(),
                                                             nullptr, true);
    }

    // Member order matters: the journal path and the log capture are both built from this root's
    // path, so it has to be declared first and is destroyed last.
    testsupport::TempSystemRoot systemRoot;
    fs::path journalFile = systemRoot.path() / "journal.txt";
    ScopedEnvironmentVariable journal{"ZAVREL_TEST_JOURNAL", journalFile.c_str()};
    testsupport::LogCapture log{systemRoot.path()};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<IProcessedInstallState> target;
    std::shared_ptr<InstallModel::IRootSequence> root;
};

// Collects the coordinates of the elements visited, in walk order. The end of the walk shows as
// coordinates of depth 0, the root itself, which also covers a tree with nothing to visit: the
// loop body then does not run.
std::vector<std::wstring> Walk(const std::shared_ptr<InstallModel::ISeedElement>& root) {
    std::vector<std::wstring> visited;
    for (auto c = GetFirstNonSequenceDescendant(SeedElementCoordinates(root)); c->GetDepth() != 0;
         c = GetNextActionableSequenceElement(*c))
        visited.push_back(CoordinatesToString(*c));
    return visited;
}

TEST_F(DUSequenceExecutorTest, TheWalkVisitsLeavesDepthFirstAndSkipsEmptySequences) {
    const auto leaves = root->getChildElements();  // a, b, the property element, c, d
    const auto du = std::make_shared<const RevisionedID>(machine->du->getId());
    // Builds a result sequence with own elements only; its before and after lists stay empty
    // unless the parts helper below fills them.
    auto sequence = [&](DUSeedElementList children) {
        auto s = std::make_shared<InstallModel::MutableResultSequence>(du, std::make_shared<const std::wstring>(L"s"));
        *s->GetOwnElements() = std::move(children);
        return s;
    };
    auto nestedRoot = std::make_shared<InstallModel::RootSequence>(du, InstallModel::RootSequenceType::Install);
    nestedRoot->GetChildElements()->push_back(leaves->at(4));
    auto tree = std::make_shared<InstallModel::RootSequence>(du, InstallModel::RootSequenceType::Install);
    *tree->GetChildElements() = {leaves->at(0),
                                 sequence({sequence({}), sequence({leaves->at(1), sequence({sequence({})})}), leaves->at(2)}),
                                 sequence({}),
                                 leaves->at(3),
                                 nestedRoot};
    // Empty sequences are passed over but keep their index. Under 0-1 the first child is empty, so
    // b, first in the second child, is 0-1-1-0 and the property element is 0-1-2. The empty 0-2 is
    // missing from the list, and c still gets 0-3.
    EXPECT_EQ(Walk(tree), (std::vector<std::wstring>{L"0-0", L"0-1-1-0", L"0-1-2", L"0-3", L"0-4-0"}));
    // Five elements are visited but four are counted, because the property element is not a result
    // action.
    EXPECT_EQ(DUSequenceExecutor::CountResultActions(tree), 4);

    // A nested root sequence in first place is itself an element, then descended into.
    auto first = std::make_shared<InstallModel::RootSequence>(du, InstallModel::RootSequenceType::Install);
    *first->GetChildElements() = {nestedRoot, leaves->at(0)};
    EXPECT_EQ(Walk(first), (std::vector<std::wstring>{L"0-0", L"0-0-0", L"0-1"}));

    // A result sequence's children are its before, own and after elements, in that order; the
    // walk steps through all three lists, and over any of them left empty.
    auto parts = [&](DUSeedElementList before, DUSeedElementList own, DUSeedElementList after) {
        auto s = sequence(std::move(own));
        *s->GetBeforeElements() = std::move(before);
        *s->GetAfterElements() = std::move(after);
        return s;
    };
    auto declared = std::make_shared<InstallModel::RootSequence>(du, InstallModel::RootSequenceType::Install);
    *declared->GetChildElements() = {parts({leaves->at(0), leaves->at(1)}, {leaves->at(2)}, {leaves->at(3)}),
                                     parts({}, {}, {leaves->at(4)}), parts({leaves->at(0)}, {}, {}),
                                     parts({}, {parts({}, {}, {})}, {leaves->at(1)})};
    // Indices run on through the three lists: in 0-0 the before elements take 0 and 1, the own
    // element 2 and the after element 3. An empty list uses no index, so the lone after element of
    // the second sequence is 0-1-0. An empty sequence inside a list does use one, which makes the
    // last element 0-3-1.
    EXPECT_EQ(Walk(declared), (std::vector<std::wstring>{L"0-0-0", L"0-0-1", L"0-0-2", L"0-0-3", L"0-1-0", L"0-2-0",
                                                         L"0-3-1"}));

    auto empty = std::make_shared<InstallModel::RootSequence>(du, InstallModel::RootSequenceType::Install);
    *empty->GetChildElements() = {sequence({sequence({})})};
    EXPECT_TRUE(Walk(empty).empty());
    EXPECT_EQ(DUSequenceExecutor::CountResultActions(empty), 0);

    // An empty sequence runs nothing, reports nothing and returns an empty bank.
    RecordingTracker tracker;
    // The tracker lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a local variable.
    const auto bank = machine->Execute(DUSequenceExecutor::CreateResumeData(empty), true,
                                       std::shared_ptr<ISequenceExecutionTracker>(&tracker, [](auto*) {}));
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->getPropertyIds()->empty());
    EXPECT_TRUE(tracker.lines.empty());
}

TEST(DUSequenceExecutor, IsAfterRecordedElementComparesIndicesInWalkOrder) {
    const auto root = std::make_shared<InstallModel::RootSequence>(std::make_shared<const RevisionedID>(L"a-1.0-core-64,1"),
                                                                   InstallModel::RootSequenceType::Install);
    // Every level of the chain points at the same root. That is enough here because the result
    // depends on the indices, not on the elements behind them.
    auto at = [&](std::vector<std::uint32_t> indices) {
        return SeedElementCoordinates(indices, SeedElementCoordinates::ElementChain(indices.size(), root));
    };
    // The first differing index decides, whatever the depth: 0-0-5 is not after 0-1, since 0 is
    // less than 1 at the second level. When one list is the start of the other, the longer one
    // comes later, so 0-1-0 is after 0-1. Equal coordinates are not after each other, so a
    // recorded element does not count as its own successor.
    struct Case {
        std::vector<std::uint32_t> coordinates;
        std::vector<std::int32_t> recorded;
        bool after;
    } cases[] = {
        {{0, 2}, {0, 1}, true},     {{0, 1}, {0, 2}, false},    {{0, 1}, {0, 1}, false},
        {{0, 1, 0}, {0, 1}, true},  {{0, 1}, {0, 1, 0}, false}, {{0, 0, 5}, {0, 1}, false},
        {{0, 2, 0}, {0, 1, 7}, true}, {{0, 0}, {0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.coordinates) + " vs " + ::testing::PrintToString(c.recorded));
        EXPECT_EQ(DUSequenceExecutor::IsAfterRecordedElement(at(c.coordinates), c.recorded), c.after);
    }
}

TEST_F(DUSequenceExecutorTest, AForwardRunReportsEveryElementAndReturnsWhatTheyWrote) {
    auto tracker = std::make_shared<RecordingTracker>();
    const auto bank = machine->Execute(DUSequenceExecutor::CreateResumeData(root), true, tracker);
    ASSERT_NE(bank, nullptr);
    // The journal has four lines for five reported elements: 0-2 is the property element, which is
    // no journal action and shows up in the tracker's lines alone.
    EXPECT_EQ(Journal(), (Lines{"a execute", "b execute", "c execute", "d execute"}));
    EXPECT_EQ(tracker->lines, (Lines{"start 0-0 f", "done", "start 0-1 f", "done", "start 0-2 f", "done", "start 0-3 f",
                                     "done", "start 0-4 f", "done"}));
    EXPECT_EQ(bank->getValue(Scoped(L"a.execute")), L"done");
    EXPECT_EQ(bank->getValue(Scoped(L"d.execute")), L"done");
    EXPECT_EQ(bank->getValue(Scoped(L"Mark")), L"after-mb");  // "[Mark]" read through the base bank
    // The overlay bank belongs to the run; once Execute returns it must be off the install data
    // again, or later reads would still see this run's values.
    EXPECT_EQ(machine->installData->GetOverlayPropBank(), nullptr);
    EXPECT_TRUE(log.contains("Finished running script."));
    EXPECT_TRUE(log.contains("Processing coordinate: <0, 3>"));
}

// Results 2 and 3 send the walk back without rolling back the element that asked; an action
// that threw stopped midway, so its own rollback runs first (reported as a rollback element
// of its own, the forward element never done).
TEST_F(DUSequenceExecutorTest, ResultsTwoAndThreeAndAThrowRollThePhaseBackAndResultOneDoesNot) {
    // A rule such as "c:2" makes action c return 2. The property element 0-2 is rolled back and
    // reported like the others but leaves no journal line. With "a:2" nothing has completed before
    // the request, so the run ends after a single start report; with "a:throw" the action's own
    // rollback is still due.
    struct Case {
        const char* rule;
        bool rolledBack;
        Lines journal;
        Lines reports;
    } cases[] = {
        {"c:2", true, {"a execute", "b execute", "c execute", "b rollback", "a rollback"},
         {"start 0-0 f", "done", "start 0-1 f", "done", "start 0-2 f", "done", "start 0-3 f",  // c: never done
          "start 0-2 b", "done", "start 0-1 b", "done", "start 0-0 b", "done"}},
        {"c:3", true, {"a execute", "b execute", "c execute", "b rollback", "a rollback"},
         {"start 0-0 f", "done", "start 0-1 f", "done", "start 0-2 f", "done", "start 0-3 f",
          "start 0-2 b", "done", "start 0-1 b", "done", "start 0-0 b", "done"}},
        {"c:throw", true, {"a execute", "b execute", "c execute", "c rollback", "b rollback", "a rollback"},
         {"start 0-0 f", "done", "start 0-1 f", "done", "start 0-2 f", "done", "start 0-3 f",  // c: never done
          "start 0-3 b", "done", "start 0-2 b", "done", "start 0-1 b", "done", "start 0-0 b", "done"}},
        {"a:throw", true, {"a execute", "a rollback"}, {"start 0-0 f", "start 0-0 b", "done"}},
        {"a:2", true, {"a execute"}, {"start 0-0 f"}},
        {"b:1", false, {"a execute", "b execute", "c execute", "d execute"},
         {"start 0-0 f", "done", "start 0-1 f", "done", "start 0-2 f", "done", "start 0-3 f", "done", "start 0-4 f",
          "done"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each case starts without a journal file, so the lines of the case before cannot be
        // counted in this one.
        fs::remove(journalFile);
        ScopedEnvironmentVariable rule("ZAVREL_TEST_RESULT_AT", c.rule);
        auto tracker = std::make_shared<RecordingTracker>();
        const auto bank = machine->Execute(DUSequenceExecutor::CreateResumeData(root), true, tracker);
        // A null bank is how Execute tells its caller that the phase was rolled back; a phase that
        // finished forward returns a bank.
        EXPECT_EQ(bank == nullptr, c.rolledBack);
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_EQ(tracker->lines, c.reports);
        EXPECT_EQ(machine->installData->GetOverlayPropBank(), nullptr);
    }
    // The log capture runs on over all the cases, so the messages they leave between them are
    // checked once, after the loop.
    EXPECT_TRUE(log.contains("Action crashed or returned ActionResult::UnsupportedType."));
    EXPECT_TRUE(log.contains("Action returned rollback.  Entering rollback mode."));
    EXPECT_TRUE(log.contains("ended with an exception: TestActions: c thrown on request")) << log.text();
    EXPECT_TRUE(log.contains("Action ended with an exception.  Entering rollback mode, starting with that action."));
}

// Unlike an action that asks for rollback, an element that completes before the cancel is noticed
// is rolled back too: with a limit of 2, b executes and then b is the first to roll back. The
// limit of 4 is reached after d, not c, because the property element adds nothing to the count. A
// cancel after the last element still undoes the whole phase.
TEST_F(DUSequenceExecutorTest, ACancelRollsBackTheElementJustRunAndEverythingBefore) {
    struct Case {
        int after;
        Lines journal;
    } cases[] = {
        {2, {"a execute", "b execute", "b rollback", "a rollback"}},
        {4, {"a execute", "b execute", "c execute", "d execute", "d rollback", "c rollback", "b rollback", "a rollback"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        fs::remove(journalFile);
        auto tracker = std::make_shared<RecordingTracker>();
        // A new monitor for each case, since its count carries on from run to run.
        const auto bank = machine->Execute(DUSequenceExecutor::CreateResumeData(root), true, tracker,
                                           std::make_shared<CancelingMonitor>(c.after));
        EXPECT_EQ(bank, nullptr);
        EXPECT_EQ(Journal(), c.journal);
    }
    EXPECT_TRUE(log.contains("ResumeSequenceInternal: Cancel button pressed. Entering rollback mode."));

    // Going backward from an empty stack runs nothing and returns an empty bank.
    fs::remove(journalFile);
    auto tracker = std::make_shared<RecordingTracker>();
    // Fresh resume data has an empty stack, and going backward works through the stack, so there
    // is nothing to undo.
    const auto bank = machine->Execute(DUSequenceExecutor::CreateResumeData(root), false, tracker);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(tracker->lines.empty());
    EXPECT_TRUE(Journal().empty());
}

TEST_F(DUSequenceExecutorTest, APhaseResumesFromEveryKindOfRecord) {
    // A record that is not done is run again in its direction: it counts as already registered, so
    // the first report is "done" with no start. A record that is done is passed over, and the run
    // starts with its neighbour: 0-2 going forward, 0-0 going backward. The record "0" names the
    // root, so the phase starts from its first element.
    struct Case {
        std::wstring recorded;  ///< empty: no element recorded
        bool isForward;
        bool done;
        // Frames expected on the recovered stack, one for each element still to be undone. Going
        // forward at 0-1, that is 1 if b is unfinished and 2 if it is done. Going backward it is 2
        // and 1, as an unfinished rollback keeps its frame. With no record and going backward, all
        // five elements are on the stack.
        std::size_t stack;
        bool alreadyRegistered;
        Lines journal;
        std::string firstReport;
    } cases[] = {
        {L"0-1", true, false, 1, true, {"b execute", "c execute", "d execute"}, "done"},
        {L"0-1", true, true, 2, false, {"c execute", "d execute"}, "start 0-2 f"},
        {L"0", true, false, 0, false, {"a execute", "b execute", "c execute", "d execute"}, "start 0-0 f"},
        {L"0-1", false, false, 2, true, {"b rollback", "a rollback"}, "done"},
        {L"0-1", false, true, 1, false, {"a rollback"}, "start 0-0 b"},
        {L"", false, false, 5, false, {"d rollback", "c rollback", "b rollback", "a rollback"}, "start 0-4 b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.recorded.begin(), c.recorded.end()) + (c.isForward ? " forward" : " backward") +
                     (c.done ? " done" : " not done"));
        fs::remove(journalFile);
        Register();
        auto& manifest = *machine->manifest;
        // What the interrupted run recorded: "a" done with its properties, then the record.
        auto aBank = std::make_shared<BasicPropertyBank>();
        aBank->setValue(Scoped(L"a.execute"), L"done");
        // The flags are install phase and forward direction. Committing afterwards with the bank
        // is what stores the properties that recovery later puts back on the stack.
        manifest.RegisterCurrentTransactionElement(L"0-0", true, true);
        manifest.CommitCurrentTransactionElement(aBank);
        // The empty record and "0" name no element to register, so in those cases the manifest
        // holds just the record of "a".
        if (!c.recorded.empty() && c.recorded != L"0-0" && c.recorded != L"0") {
            manifest.RegisterCurrentTransactionElement(c.recorded, true, c.isForward);
            if (c.done) manifest.CommitCurrentTransactionElement(std::make_shared<BasicPropertyBank>());
        }
        // Rebuilds the state from the manifest and the parsed coordinates, "0-1" becoming {0, 1}.
        // An empty list stands for no recorded element.
        const auto resume = RecoverResumeData(root, true, c.isForward, c.done,
                                              c.recorded.empty() ? std::vector<std::int32_t>{}
                                                                 : StringToCoordinates(c.recorded),
                                              machine->manifest);
        EXPECT_EQ(resume->executionStack->GetSize(), c.stack);
        EXPECT_EQ(resume->alreadyRegistered, c.alreadyRegistered);
        if (c.stack > 0) {  // the bottom frame holds what "a" recorded
            EXPECT_EQ(resume->executionStack->GetChainedPropertyBank(nullptr)->getValue(Scoped(L"a.execute")), L"done");
        }

        auto tracker = std::make_shared<RecordingTracker>();
        const auto bank = machine->Execute(resume, c.isForward, tracker);
        EXPECT_EQ(Journal(), c.journal);
        ASSERT_FALSE(tracker->lines.empty());
        EXPECT_EQ(tracker->lines.front(), c.firstReport);
        if (c.isForward) {
            ASSERT_NE(bank, nullptr);
            EXPECT_EQ(bank->getValue(Scoped(L"a.execute")), L"done");  // recovered, not run again
        }
        // The transaction must be closed before the next case registers its own.
        manifest.AbandonCurrentTransaction();
    }
}

TEST_F(DUSequenceExecutorTest, RecordsTheSequenceDoesNotBackStopBeforeAnyActionRuns) {
    // No unfinished transaction to resume.
    EXPECT_THROW(RecoverResumeData(root, true, true, false, {0, 1}, machine->manifest), TransactionProtocolException);
    EXPECT_TRUE(log.contains("no unfinished transaction")) << log.text();

    Register();
    const auto working = machine->manifest->GetWorkingManifest();
    // The count taken before the bad records are tried is compared at the end, to show that
    // refusing them adds no row to the manifest.
    const auto elements = working->GetTransactionElements()->size();
    // Each record fails in its own way: 0-9 is past the last child, 0-1-0 goes below the leaf b,
    // 1-0 and 5 do not begin with the root's index 0, and 0 followed by -1 is negative.
    for (const auto& recorded : {std::vector<std::int32_t>{0, 9}, std::vector<std::int32_t>{0, 1, 0},
                                 std::vector<std::int32_t>{1, 0}, std::vector<std::int32_t>{0, -1},
                                 std::vector<std::int32_t>{5}}) {
        SCOPED_TRACE(::testing::PrintToString(recorded));
        EXPECT_THROW(RecoverResumeData(root, true, true, false, recorded, machine->manifest),
                     TransactionProtocolException);
    }
    EXPECT_TRUE(log.contains("name no element of the sequence"));
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(working->GetTransactionElements()->size(), elements);
}

TEST_F(DUSequenceExecutorTest, TheElementBankAnswersTheDUValuesAfterTheChain) {
    const auto journalDeclaration = machine->du->getIAFData()->actionDeclarations.front();
    auto specials = std::make_shared<BasicPropertyBank>();
    // The value is stored under an id that contains the DU's id without its revision. The element
    // bank has to map the short "$du$action" to this one.
    specials->setValue(L"$du$test.journal-1.0-core-64$action", L"upgrade");
    auto chain = std::make_shared<BasicPropertyBank>();
    const UserErrorSettings settings(L"true", kEngineFolder, L"C:\\Logs\\", L"false");
    EXPECT_EQ(settings.errorsLogPath, L"C:\\Logs\\user.errors.log");
    // This local hides the fixture's member of the same name, hence the explicit this. It wraps
    // the sequence root in coordinates so that a child can be taken from it.
    const auto root = std::make_shared<const SeedElementCoordinates>(this->root);
    const auto c = root->GetChild(3, root->GetCurrentElement());
    const auto bank = DUSequenceExecutor::CreateElementPropertyBank(chain, specials, machine->duIndex,
                                                                   machine->du->getId(), settings, L"C:\\Inv\\", *c,
                                                                   journalDeclaration);
    EXPECT_EQ(bank->getValue(L"$du.id"), L"test.journal-1.0-core-64,1");
    EXPECT_EQ(bank->getValue(L"$du.dir"), machine->duIndex->getDURootFolder(machine->du->getId()));
    // The folder is the base directory plus the element's coordinates: child 3 of the root is 0-3,
    // which keeps the folders of different elements apart.
    EXPECT_EQ(bank->getValue(L"$action.invocationdata.dir"), L"C:\\Inv\\0-3\\");
    EXPECT_EQ(bank->getValue(L"$du.actionsdir"), *journalDeclaration->getSourceDir() + L"actions\\");
    EXPECT_EQ(bank->getValue(L"$zavrel$folder"), kEngineFolder);
    EXPECT_EQ(bank->getValue(L"$du$action"), L"upgrade");
    chain->setValue(L"$du.id", L"from the chain");  // the chain answers first
    EXPECT_EQ(bank->getValue(L"$du.id"), L"from the chain");
    bank->setValue(L"Written", L"w");  // writes go to the chain
    EXPECT_EQ(chain->getValue(L"Written"), L"w");
    const auto plain = DUSequenceExecutor::CreateElementPropertyBank(chain, specials, machine->duIndex,
                                                                    machine->du->getId(), settings, L"C:\\Inv\\", *c,
                                                                    nullptr);
    // Without an action declaration there is no source directory to build on, so the value is
    // empty rather than an error.
    EXPECT_EQ(plain->getValue(L"$du.actionsdir"), L"");

    // "$du$action" alone, in any letter case; read-only.
    DUSequenceExecutor::DUProductInfoSpecialPropertyBank duAction(machine->du->getId(), specials);
    EXPECT_EQ(duAction.getValue(L"$DU$Action"), L"upgrade");
    ASSERT_NE(duAction.getProperty(L"$DU$Action"), nullptr);
    // The property carries the id as the caller spelled it, while the list of ids below has the
    // lower-case form.
    EXPECT_EQ(duAction.getProperty(L"$DU$Action")->GetId(), L"$DU$Action");
    // The match is on the whole id: one extra letter and there is no property.
    EXPECT_EQ(duAction.getProperty(L"$du$actions"), nullptr);
    EXPECT_EQ(*duAction.getPropertyIds(), std::vector<std::wstring>{L"$du$action"});
    // The write is dropped with a log message and does not throw, so the value read afterwards is
    // unchanged.
    duAction.setValue(L"$du$action", L"x");
    EXPECT_TRUE(log.contains("Attempt to set property (id: $du$action) on a DUProductInfoSpecialPropertyBank."));
    EXPECT_EQ(duAction.getValue(L"$du$action"), L"upgrade");
}

TEST_F(DUSequenceExecutorTest, AnActionWritesItsOutputsUnderTheMappedPropertyIds) {
    // The second argument selects the uninstall sequence. It is still run forward: direction is
    // about executing or rolling back, not about installing or uninstalling.
    const auto uninstall = InstallSequenceOf(*machine->du, true);
    auto tracker = std::make_shared<RecordingTracker>();
    const auto bank = machine->Execute(DUSequenceExecutor::CreateResumeData(uninstall), true, tracker);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->getValue(Scoped(L"Received")), L"v");  // the second write of "Out" stays
    // The output arrives under the mapped id "Received" alone. Neither its own name "Out" nor the
    // refused "Stray" gets a value, and an id without a value reads as an empty string.
    EXPECT_EQ(bank->getValue(Scoped(L"Out")), L"");
    EXPECT_EQ(bank->getValue(Scoped(L"Stray")), L"");
    EXPECT_TRUE(log.contains("Action is trying to set an invalid output id: Stray"));
}

}  // namespace

namespace {

TEST_F(DUSequenceExecutorTest, TheTrackerRecordsEachElementInThePhaseAndDirection) {
    ScopedEnvironmentVariable rule("ZAVREL_TEST_RESULT_AT", "b:2");
    // Both passes run the same install sequence; what differs is the phase flag given to the
    // tracker, and it has to show up in each row and in the key of the cached properties.
    for (const bool uninstalling : {false, true}) {
        SCOPED_TRACE(uninstalling);
        Register();
        const auto tracker = std::make_shared<SequenceExecutionTracker>(uninstalling, machine->manifest);
        EXPECT_EQ(machine->Execute(DUSequenceExecutor::CreateResumeData(root), true, tracker), nullptr);
        const auto rows = *machine->manifest->GetWorkingManifest()->GetTransactionElements();
        const int phase = uninstalling ? 0 : 1;
        // The fields are coordinate, install phase, forward, done and attempts. The row of b keeps
        // done at 0 because it asked for rollback, and the rollback of a gets a row of its own
        // instead of changing the forward one.
        const std::vector<ManifestTransactionElement> expected{
            {L"0-0", phase, 1, 1, 1}, {L"0-1", phase, 1, 0, 1}, {L"0-0", phase, 0, 1, 1}};
        // The run stops here if the sizes differ, as the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].coordinate, expected[i].coordinate);
            EXPECT_EQ(rows[i].isInstall, expected[i].isInstall);
            EXPECT_EQ(rows[i].isForward, expected[i].isForward);
            EXPECT_EQ(rows[i].done, expected[i].done);
            EXPECT_EQ(rows[i].attemptCount, 1);
        }
        // Only the forward element that completed has its properties cached.
        EXPECT_EQ(machine->manifest->GetCachedProperties(L"0-0", !uninstalling)->getValue(Scoped(L"a.execute")), L"done");
        EXPECT_TRUE(machine->manifest->GetCachedProperties(L"0-1", !uninstalling)->getPropertyIds()->empty());
        machine->manifest->AbandonCurrentTransaction();
    }
}

/// Counts the commits of every SQLite connection opened while it lives.
class CommitCounter {
public:
    // SQLite calls the hook for connections opened from now on, so the manifests have to be opened
    // after the counter exists. The cast is needed because the registration function takes a plain
    // void function pointer.
    CommitCounter() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(Hook)); }
    ~CommitCounter() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(Hook)); }
    CommitCounter(const CommitCounter&) = delete;
    CommitCounter& operator=(const CommitCounter&) = delete;
    // Static because the callbacks get no object to work on. It also means that a connection
    // outliving the counter can go on counting without touching a destroyed object.
    static inline int commits = 0;

private:
    // Returning 0 lets the commit go ahead; any other value would make SQLite turn it into a
    // rollback.
    static int Count(void*) { return ++commits, 0; }
    static int Hook(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_commit_hook(db, Count, nullptr);
        return SQLITE_OK;
    }
};

// Each element the walk visits costs one commit of the working manifest (its completion and the
// next element's start land together), and one more opens the walk; the working manifest logs
// ahead, so each commit is one sync of its log.
TEST_F(DUSequenceExecutorTest, AWalkCommitsOncePerElementAndOnceToStart) {
    const CommitCounter counter;
    Open();  // the manifests' connections count their commits
    // Bytes 18 and 19 of an SQLite file are 2 in write-ahead mode and 1 with a rollback journal.
    auto fileFormat = [](const wchar_t* file) {
        std::ifstream in(platform::toHostPath(std::wstring(L"C:\\Root\\InstallData\\") + file), std::ios::binary);
        // Zeroed first, so that a file that is missing or too short gives "0/0" and fails the
        // comparison instead of comparing leftover memory.
        char header[20] = {};
        in.read(header, sizeof header);
        return std::to_string(header[18]) + "/" + std::to_string(header[19]);
    };
    EXPECT_EQ(fileFormat(L"WorkingManifest.sqlite"), "2/2");
    EXPECT_EQ(fileFormat(L"Nembra.sqlite"), "1/1");
    struct Case {
        const char* name;
        const char* resultAt;  ///< ZAVREL_TEST_RESULT_AT, or null
        int cancelAfter;       ///< actions before the user cancels; 0: never
        int visits;            ///< elements run, forward and backward
    } cases[] = {
        {"forward", nullptr, 0, 5},
        {"b asks for rollback", "b:2", 0, 3},  // a, b (not done), a rolled back
        {"canceled after b", nullptr, 2, 4},   // a, b, b and a rolled back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Optional so that the variable is set for this case alone, and not at all when the case
        // has no rule.
        std::optional<ScopedEnvironmentVariable> rule;
        if (c.resultAt != nullptr) rule.emplace("ZAVREL_TEST_RESULT_AT", c.resultAt);
        Register();
        const auto tracker = std::make_shared<SequenceExecutionTracker>(false, machine->manifest);
        // Reset after registering, so that what opening the transaction costs is left out of the
        // count.
        CommitCounter::commits = 0;
        (void)machine->Execute(DUSequenceExecutor::CreateResumeData(root), true, tracker,
                               c.cancelAfter != 0 ? std::make_shared<CancelingMonitor>(c.cancelAfter) : nullptr);
        // Forward: one commit for the first start, four that join a completion with the next
        // start, and one for the last completion, 6 for 5 visits. With "b:2" there are 4 for 3
        // visits: a starts, a is done and b starts, the rollback of a starts, and it is done. The
        // hook sits on the connections of both manifests, so a stray commit to the other one would
        // show here too.
        EXPECT_EQ(CommitCounter::commits, c.visits + 1);
        EXPECT_EQ(machine->manifest->GetWorkingManifest()->GetTransactionElements()->size(),
                  static_cast<std::size_t>(c.visits));
        machine->manifest->AbandonCurrentTransaction();
    }
}

}  // namespace

namespace {

/// Fails the manifest write that records the second element.
class FailingTracker final : public ISequenceExecutionTracker {
public:
    // With a completed first element, this is reached through the combined report below, so the
    // failure comes after "a" has run and before b does.
    void ElementStarted(const std::shared_ptr<const SeedElementCoordinates>& c, bool) override {
        if (CoordinatesToString(*c) == L"0-1") throw std::runtime_error("disk full");
    }
    void ElementDone(const std::shared_ptr<IPropertyBank>&) override {}
    void ElementDoneAndNextStarted(const std::shared_ptr<IPropertyBank>& bank,
                                   const std::shared_ptr<const SeedElementCoordinates>& next, bool isForward) override {
        ElementDone(bank);
        ElementStarted(next, isForward);
    }
};

TEST_F(DUSequenceExecutorTest, AFailedManifestWriteStopsTheRunBeforeTheElementRuns) {
    // The exception leaves Execute as it is. It is not handled like an action that throws, which
    // would start a rollback and return a null bank.
    EXPECT_THROW(machine->Execute(DUSequenceExecutor::CreateResumeData(root), true, std::make_shared<FailingTracker>()),
                 std::runtime_error);
    // Neither "b execute" nor "a rollback" may appear: b must not run when its start could not be
    // recorded, and undoing a is not attempted either.
    EXPECT_EQ(Journal(), Lines{"a execute"});
    // The overlay has to come off on this path too, where Execute is left by an exception rather
    // than a return.
    EXPECT_EQ(machine->installData->GetOverlayPropBank(), nullptr);
}

}  // namespace
