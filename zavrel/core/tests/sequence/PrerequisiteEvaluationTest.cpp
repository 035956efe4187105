// PrerequisiteEvaluationTest.cpp — prerequisites run as page-less product sequences: the
// prerequisite bank over the sample package with the real evaluator, the invocation folder,
// and install folders that cannot hold it; then the check and the dump of a sequence tree.
#include "sequence/ProductSequenceTestSupport.h"

#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/state/FeatureInfoTree.h>

#include <platform/HostPath.h>

using namespace prodseqtest;

namespace {

/// The real evaluator, counting its runs per prerequisite id.
class CountingExecutor final : public IPrerequisiteEvaluator {
public:
    // Counts before forwarding, so a run that ends in false is counted as well. The arguments and
    // the result pass through unchanged.
    bool EvaluatePrerequisites(const std::shared_ptr<InstallModel::IPrerequisite>& prerequisite,
                               const std::shared_ptr<IActionDeclarationProvider>& declarations,
                               const std::shared_ptr<IFeatureInfo>& root,
                               const std::shared_ptr<IPropertyProvider>& bank,
                               const std::shared_ptr<InstallData>& installData, ObjectModel objectModel) override {
        ++runs[*prerequisite->getId()];
        return executor.EvaluatePrerequisites(prerequisite, declarations, root, bank, installData, objectModel);
    }
    ProductSequenceExecutor executor;
    // Counts add up over the evaluator's lifetime, across passes. Looking up an id that has not
    // run yet gives 0.
    std::map<std::wstring, int> runs;
};

// Lets every feature pass on the engine's side, so a "false" in the bank test cannot come from
// this provider.
class AllowAll final : public IFeatureInfoFromEngineProvider {
public:
    bool FeaturePrereqsPassed(const std::wstring&, bool) override { return true; }
};

// Runs prerequisites written as inline XML. Two banks matter here: evaluationBank is handed to the
// evaluator for the run, while the inherited bank holds product values such as the install folder.
class PrerequisiteEvaluationTest : public ProductSequenceMachine {
protected:
    std::shared_ptr<InstallModel::IPrerequisite> Prerequisite(const std::string& text) {
        Xml xml(text);
        return SeedParserUtil::getPrerequisite(xml.root(), ProductSourceDU());
    }
    // Each call uses a new executor, so one run can affect the next just through the banks,
    // installData and the emulated drive. The null argument is the feature tree, which these
    // prerequisites do without.
    bool Evaluate(const std::shared_ptr<InstallModel::IPrerequisite>& prerequisite) {
        return ProductSequenceExecutor().EvaluatePrerequisites(prerequisite, actions, nullptr, evaluationBank,
                                                               installData, ObjectModel::_64);
    }
    std::filesystem::path Host(const std::wstring& folder) const { return platform::toHostPath(folder); }

    // Filled by an initializer, so each test starts with its own bank that already knows the
    // engine folder.
    std::shared_ptr<BasicPropertyBank> evaluationBank = [] {
        auto bank = std::make_shared<BasicPropertyBank>();
        bank->setValue(L"$zavrel$folder", sequencetest::kEngineFolder);
        return bank;
    }();
};

TEST_F(PrerequisiteEvaluationTest, SamplePackageFeaturePrerequisitesThroughTheBank) {
    auto features = std::make_shared<FeaturePrerequisiteMap>();
    InstallModelHelper::BuildFeaturePrerequisiteMap(product->getRootFeature(), *features, models.duIndex);
    auto products = std::make_shared<InstallModel::PrerequisiteList>(product->getPrerequisites()->begin(),
                                                                     product->getPrerequisites()->end());
    const auto tree = CreateFeatureInfoTree(product->getRootFeature(), std::make_shared<const std::set<std::wstring>>(),
                                            std::make_shared<AllowAll>(), true, false);
    // Changes the free-space value alone between rounds, and the feature's answer must follow it.
    // Evaluator and bank are created anew each time, so the counts below start from 0.
    for (const auto& [space, passed] : {std::pair{L"enough", L"true"}, std::pair{L"low", L"false"}}) {
        SCOPED_TRACE(passed);
        evaluationBank->setValue(L"$os.freespace.installdir", space);
        auto evaluator = std::make_shared<CountingExecutor>();
        const auto prerequisites = CreatePrerequisiteSpecialPropertyBank(
            products, features, actions, tree, evaluationBank, installData, ObjectModel::_64, evaluator);
        // The first read runs the diskspace prerequisite; the second must be answered from the
        // kept result, which leaves the count at 1.
        EXPECT_EQ(prerequisites->getValue(L"$feature$reports.server$prereqspassed"), passed);
        EXPECT_EQ(prerequisites->getValue(L"$feature$reports.server$prereqspassed"), passed);
        EXPECT_EQ(evaluator->runs[L"diskspace"], 1);  // once per pass
        // A new pass discards the kept results, so the next read evaluates again and the count
        // goes from 1 to 2. Without this call, a changed property would not reach a feature
        // already answered.
        prerequisites->StartEvaluationPass();
        EXPECT_EQ(prerequisites->getValue(L"$feature$reports.server$prereqspassed"), passed);
        EXPECT_EQ(evaluator->runs[L"diskspace"], 2);
    }
    // The prerequisite's property element wrote into the run's own banks only.
    EXPECT_EQ(evaluationBank->getValue(Product(L"RequiredSpace")), L"");
    EXPECT_EQ(bank->getValue(Product(L"RequiredSpace")), L"");
}

// An element's invocation folder is made of the run's number and the element's coordinates. In
// "dir" the action is child 0 and the property child 1, so the property sees prereq0\0-1\. The
// condition is evaluated after the elements have run, so a true result proves the exact path.
TEST_F(PrerequisiteEvaluationTest, RunsItsElementsUnderTheFirstFreeInvocationFolderAndRemovesIt) {
    const std::wstring data = kInstallFolder + L"InvocationData\\";
    const auto prerequisite = Prerequisite(R"(<prerequisite id="dir" type="error" reason="r">
        <action id="Journal"><arg name="Name" value="check"/></action>
        <property id="Dir" value="[$action.invocationdata.dir]"/>
        <condition property="Dir" value="C:\Program Files\Reports\InvocationData\prereq0\0-1\"/>
      </prerequisite>)");
    EXPECT_TRUE(Evaluate(prerequisite));
    EXPECT_TRUE(Evaluate(prerequisite));  // the first run removed its folder: number 0 again
    EXPECT_EQ(Journal(), (std::vector<std::string>{"check execute", "check execute"}));

    // Leaves prereq0 and prereq1 in place and frees number 2, so the next run must take prereq2.
    // Its property is the first child, which gives 0-0 as the last folder.
    std::filesystem::create_directories(Host(data + L"prereq0"));
    std::filesystem::create_directories(Host(data + L"prereq1"));
    std::filesystem::create_directories(Host(data + L"prereq2"));
    std::filesystem::remove(Host(data + L"prereq2"));
    const auto second = Prerequisite(R"(<prerequisite id="dir2" type="error" reason="r">
        <property id="Dir" value="[$action.invocationdata.dir]"/>
        <condition property="Dir" value="C:\Program Files\Reports\InvocationData\prereq2\0-0\"/>
      </prerequisite>)");
    EXPECT_TRUE(Evaluate(second));
    // The run removes the folder it made itself; one that was there before must survive.
    EXPECT_TRUE(std::filesystem::exists(Host(data + L"prereq1")));

    // Without children only the condition is evaluated, over the given bank.
    evaluationBank->setValue(L"$os.is64bit", L"true");
    EXPECT_TRUE(Evaluate(Prerequisite(
        R"(<prerequisite id="os" type="error" reason="r"><condition property="$os.is64bit" value="true"/></prerequisite>)")));
}

// The install folder is checked before any element runs, so a bad one makes the prerequisite fail
// whatever its condition says.
TEST_F(PrerequisiteEvaluationTest, InstallFolderThatIsEmptyOrRelativeFailsWithoutRunningAnything) {
    const auto prerequisite = Prerequisite(R"(<prerequisite id="guarded" type="error" reason="r">
        <action id="Journal"><arg name="Name" value="never"/></action>
        <condition property="Missing" value=""/>
      </prerequisite>)");
    // "Reports\" has neither drive nor root, "\Reports\" lacks the drive, and "C:Reports\" is
    // relative to the current directory of drive C. None of them names one fixed place.
    for (const wchar_t* folder : {L"", L"Reports\\", L"\\Reports\\", L"C:Reports\\"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(folder)));
        // The folder is set in the product's bank, not in evaluationBank, because the invocation
        // folder is placed below the product's install folder.
        bank->setValue(InstallerConstants::InstallDirPropertyId, folder);
        EXPECT_FALSE(Evaluate(prerequisite));
        EXPECT_TRUE(log.contains("is not an absolute path"));
    }
    // Checked after all the folders have been tried: the action wrote no journal entry, and no
    // invocation folder appeared at the root of the drive.
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(std::filesystem::exists(Host(L"C:\\InvocationData")));
}

// Coordinates are child indexes appended to those of the parent. A condition takes no index, so
// the property written after it is still <0, 0>. The branch is <0, 2>, its inner sequence <0, 2,
// 0> and the page in that <0, 2, 0, 0>. Each level indents by two spaces.
TEST_F(PrerequisiteEvaluationTest, DumpLabelsEveryElementWithItsCoordinates) {
    ProductSequenceExecutor::DumpProductSequence(Sequence(R"(<productSequence>
        <condition istrue="Go"><not><condition property="A" value="b" trim="yes"/></not></condition>
        <property id="P" value="v"/>
        <action id="Journal"><arg name="Name" value="x"/><arg name="Result" value=""/></action>
        <branch><productSequence><dialogRef2 id="Page"/></productSequence></branch>
        <dialogRef id="Old"/>
      </productSequence>)"));
    // Each line is looked up on its own, so the order of the lines is not tested.
    for (const char* line :
         {"*** PRODUCT SEQUENCE DUMP ***", "ProductSequence <0>", "  Condition.  istrue=Go", "    NOT Condition",
          "      Condition.  property=A  value=b  trim=yes", "  SetProperty.  Id: P   Value: v <0, 0>",
          "  ActionRef.  Id: Journal <0, 1>", "    Name: Name  Value: x",
          "    Name: Result  Value: ", "  Branch <0, 2>", "    ProductSequence <0, 2, 0>",
          "      Dialog2.  Id: Page <0, 2, 0, 0>", "  Dialog.  Id: Old <0, 3>", "*** END PRODUCT SEQUENCE DUMP ***"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(log.contains(line));
    }
}

// A problem is logged under the element that holds the reference. The condition has no coordinates
// of its own, so its flag is reported under the sequence <0>; the action follows the property and
// is therefore <0, 1>. Ids appear lower-cased in the messages, whatever their case in the XML.
TEST_F(PrerequisiteEvaluationTest, CheckNamesTheUnresolvedIdsOfEachElement) {
    ProductSequenceExecutor::CheckProductSequence(Sequence(R"(<productSequence>
        <condition isset="UndeclaredFlag"/>
        <property id="AdminPassword" value="pw"/>
        <action id="Journal"><arg name="Name" value="[NoSuchValue]"/></action>
        <dialogRef2 id="Page"><arg name="folder" value="[AdminPassword]"/></dialogRef2>
      </productSequence>)"),
                                                  installData, nullptr);
    EXPECT_TRUE(log.contains("*** CHECKING PRODUCT SEQUENCE ***"));
    EXPECT_TRUE(log.contains("Error: ProductSequence <0>"));
    EXPECT_TRUE(log.contains("  Could not resolve property at product scope: undeclaredflag"));
    EXPECT_TRUE(log.contains("Error: ActionRef.  Id: Journal <0, 1>"));
    EXPECT_TRUE(log.contains("  Could not resolve property at product scope: nosuchvalue"));
    EXPECT_FALSE(log.contains("SetProperty.  Id: AdminPassword"));  // declared, no references
    EXPECT_FALSE(log.contains("dialogRef2.  Id: Page"));
    EXPECT_TRUE(log.contains("*** END CHECKING PRODUCT SEQUENCE ***"));
}

}  // namespace
