// ProductInfoSpecialPropertyBankTest.cpp — the product's installed and planned state as
// special ids, in the second product sequence (current state known) and the first (not yet).
#include <zavrel/core/special/ProductInfoSpecialPropertyBank.h>

#include <zavrel/core/model/DUMapIndex.h>
#include "model/Feature.h"
#include "model/Instance.h"
#include "model/Product.h"
#include "model/impl/PropertyDeclaration.h"
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyResolver.h>

#include "SpecialBankTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using specialtest::LogCapture;
using specialtest::MemoryFeatureInfo;
using specialtest::MemoryInstallState;

RevisionedID rid(const wchar_t* text) { return RevisionedID(text); }

// Returns the ids of one state that the other lacks, in set order; std::set_difference needs both
// ranges sorted by the same ordering, which two std::set of one type give. A DU at another
// revision counts as a different id: with du.up at revision 2 in the current state and 3 in the
// target, ",3" comes out in one direction and ",2" in the other.
std::shared_ptr<RevisionedIDList> missingFrom(const std::set<RevisionedID>& from, const std::set<RevisionedID>& other) {
    auto list = std::make_shared<RevisionedIDList>();
    std::set_difference(from.begin(), from.end(), other.begin(), other.end(), std::back_inserter(*list));
    return list;
}

/// The calculations of the install-state subsystem, over in-memory states: the selection key
/// is the tree's installing states, the delta the two DU set differences (plus the DUs to
/// reinstall in both lists), the required properties a fixed set. Each call is counted.
class RecordingCalculations final : public IInstallStateCalculations {
public:
    // Walks the tree depth first and writes id, "=", state number and ";" per node, so changing
    // one installing state changes the key and restoring it gives the old key back. A null root
    // gives an empty key, and the call is still counted.
    std::wstring GetInstanceKey(const std::shared_ptr<IFeatureInfo>& root) override {
        ++keyCalls;
        std::wstring key;
        // A lambda cannot name itself, so it receives itself as its first argument. The explicit
        // void return type is needed because the recursive call comes before a return type could
        // be deduced.
        const auto walk = [&key](const auto& self, const std::shared_ptr<IFeatureInfo>& feature) -> void {
            key += *feature->GetId() + L"=" + std::to_wstring(static_cast<int>(feature->GetInstallingState(true))) + L";";
            // GetChildren builds a new list on each call; the named pointer keeps that list alive
            // while the loop runs over it.
            const auto children = feature->GetChildren();
            for (const auto& child : *children) self(self, child);
        };
        if (root) walk(walk, root);
        return key;
    }

    // Works on whole revisioned ids, so an upgrade shows up as one entry in each list: the new
    // revision to install and the old one to uninstall. The feature tree and product are ignored,
    // which means a changed selection gives the same delta unless the test also changes the states
    // or the reinstall set.
    std::shared_ptr<InstallDelta> GetInstallDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                                  const std::shared_ptr<IProcessedInstallState>& target,
                                                  const std::shared_ptr<IFeatureInfo>&, bool debug,
                                                  const std::shared_ptr<InstallModel::IProduct>&) override {
        ++deltaCalls;
        lastDeltaDebug = debug;
        // Copied out of the returned pointers, because GetRevisionedDUIds hands back a temporary
        // set and both sets are needed for the two differences below.
        const auto currentIds = *current->GetRevisionedDUIds();
        const auto targetIds = *target->GetRevisionedDUIds();
        auto install = missingFrom(targetIds, currentIds);
        auto uninstall = missingFrom(currentIds, targetIds);
        // A DU to reinstall has the same revision in both states, so neither difference would list
        // it. Adding it to both lists by hand makes it leave and return at one revision, which the
        // bank reports as "repair".
        for (const RevisionedID& id : reinstall) {
            install->push_back(id);
            uninstall->push_back(id);
        }
        return std::make_shared<InstallDelta>(
            InstallDelta::Fields{.dusToInstall = install, .dusToUninstall = uninstall});
    }

    // The answer does not depend on the delta or the states. The object model and target are only
    // recorded, so that a test can check what the bank passed in.
    std::set<std::wstring> CollectRequiredPropertyIds(const std::shared_ptr<InstallDelta>&,
                                                      const std::shared_ptr<IProcessedInstallState>&,
                                                      const std::shared_ptr<IProcessedInstallState>& target,
                                                      ObjectModel objectModel,
                                                      const std::shared_ptr<IInstallModelManager>&,
                                                      const std::shared_ptr<InstallData>&,
                                                      const std::shared_ptr<InstallModel::IProduct>&) override {
        ++requiredCalls;
        lastObjectModel = objectModel;
        lastRequiredTarget = target;
        return requiredIds;
    }

    // One fixed language, so that a test can follow it from here into the langPacks argument of
    // CalculateTargetInstallState.
    std::shared_ptr<std::set<std::wstring>> GetSelectedLangPacks(const std::shared_ptr<InstallData>&) override {
        return std::make_shared<std::set<std::wstring>>(std::set<std::wstring>{L"fr"});
    }

    // Hands out the same target object whatever the selection is, which lets tests compare
    // pointers. The langPacks pointer is dereferenced, so the caller must pass a set, even an
    // empty one.
    std::shared_ptr<IInstallState> CalculateTargetInstallState(
        const std::shared_ptr<IInstallState>& current, const std::shared_ptr<InstallModel::IProduct>&,
        const std::wstring& duSourceFolder, const std::shared_ptr<IFeatureInfo>&, const std::wstring& bootstrapperFolder,
        const std::shared_ptr<std::set<std::wstring>>& langPacks, const std::shared_ptr<IInstallModelManager>&) override {
        ++targetCalls;
        lastCurrent = current;
        lastSourceFolder = duSourceFolder;
        lastBootstrapperFolder = bootstrapperFolder;
        lastLangPacks = *langPacks;
        return target;
    }

    // The in-memory states already implement the processed interface, so processing is just a cast
    // to the same object; a null state stays null.
    std::shared_ptr<IProcessedInstallState> GetProcessedInstallState(const std::shared_ptr<IInstallState>& state,
                                                                     const std::shared_ptr<IInstallModelManager>&,
                                                                     bool debug) override {
        lastProcessDebug = debug;
        return std::dynamic_pointer_cast<IProcessedInstallState>(state);
    }

    // The fixture fills this state's DUs after construction, and the tests compare returned states
    // with this very object.
    std::shared_ptr<MemoryInstallState> target = std::make_shared<MemoryInstallState>();
    std::set<RevisionedID> reinstall;
    std::set<std::wstring> requiredIds;
    int keyCalls = 0, deltaCalls = 0, requiredCalls = 0, targetCalls = 0;
    bool lastDeltaDebug = false;
    // Optional, so that "never called" differs from "called with false".
    std::optional<bool> lastProcessDebug;
    std::optional<ObjectModel> lastObjectModel;
    std::shared_ptr<IProcessedInstallState> lastRequiredTarget;
    std::shared_ptr<IInstallState> lastCurrent;
    std::wstring lastSourceFolder, lastBootstrapperFolder;
    std::set<std::wstring> lastLangPacks;
};

// Builds a model feature; without an instance id the feature has no instance, as with the root
// here.
std::shared_ptr<InstallModel::Feature> modelFeature(const wchar_t* id, const wchar_t* instanceId = nullptr) {
    auto feature = std::make_shared<InstallModel::Feature>();
    feature->setId(id);
    if (instanceId != nullptr) {
        auto instance = std::make_shared<InstallModel::Instance>();
        instance->setId(instanceId);
        feature->setInstance(instance);
    }
    return feature;
}

class ProductInfoSpecialPropertyBankTest : public ::testing::Test {
protected:
    // Builds two parallel trees with the same feature ids: the model features under product_,
    // which carry the instances, and the feature infos under root_, which carry the installing
    // states. Resolving an instance to its installing state needs both, so a feature added to one
    // belongs in the other too.
    ProductInfoSpecialPropertyBankTest() {
        product_->setId(rid(L"setup.product-4.0-core-nu,1"));
        // The text form of the object model; the second-sequence test expects it to reach the
        // calculations as ObjectModel::_32.
        product_->setDefaultObjectModel(L"32");
        auto rootFeature = modelFeature(L"root");
        rootFeature->addChildFeature(modelFeature(L"F.A", L"InstA"));
        rootFeature->addChildFeature(modelFeature(L"f.b", L"InstB"));
        product_->setRootFeature(rootFeature);
        auto declarations = std::make_shared<InstallModel::PropertyDeclarationList>();
        // InstallDir is in the required set below and Port is not, so a declared property can be
        // read with both outcomes.
        for (const wchar_t* name : {L"InstallDir", L"Port"}) {
            declarations->push_back(std::make_shared<InstallModel::PropertyDeclaration>(
                InstallModel::PropertyDeclaration::Fields{.id = std::make_shared<const std::wstring>(name)}));
        }
        product_->setPropertyDeclarations(declarations);

        // Kept in a member so that a test can change the selection later; add returns the child it
        // was given.
        featureA_ = root_->add(std::make_shared<MemoryFeatureInfo>(L"F.A", InstallingState::Install));
        root_->add(std::make_shared<MemoryFeatureInfo>(L"f.b", InstallingState::Uninstall));

        // The entry id is the product id without its revision, while productDU carries version
        // 2.5. That difference lets the installed version read "2.5" although the product itself
        // is 4.0.
        current_->enabled.push_back(InstallEntry{.id = L"setup.product-4.0-core-nu",
                                                 .name = L"Product",
                                                 .oem = L"",
                                                 .productDU = ResolvedID(L"setup.product-2.5-core-nu"),
                                                 .type = InstallEntryType::Product});
        // InstA is installed and InstB is not. "Other" belongs to no model feature, yet it reads
        // as installed when the product id is given with it.
        current_->instances[L"setup.product-4.0-core-nu"] = {L"InstA", L"Other"};
        // Together with the target below this covers each ordinary change: du.keep stays at 1,
        // du.up goes from 2 to 3, du.gone is only here, du.down goes from 5 to 4, and du.new is
        // only in the target.
        current_->dus = {rid(L"du.keep-4.0-core-nu,1"), rid(L"du.up-4.0-core-32,2"), rid(L"du.gone-4.0-core-nu,2"),
                         rid(L"du.down-4.0-core-nu,5")};
        calculations_->target->dus = {rid(L"du.keep-4.0-core-nu,1"), rid(L"du.up-4.0-core-32,3"),
                                      rid(L"du.new-4.0-core-nu,1"), rid(L"du.down-4.0-core-nu,4")};
        // The first id ends in the lower-case name of InstallDir, so that property reads "true".
        // The second matches neither declared property.
        calculations_->requiredIds = {L"_$installdir", L"du.x-4.0-core$other"};

        // Inserted with du.req before a.req, while the id list test expects a.req first.
        requiredDUs_[ResolvedID(L"du.req-4.0-core-nu")] = L"C:\\cache\\req\\";
        requiredDUs_[ResolvedID(L"a.req-4.0-core-32")] = L"C:\\cache\\a\\";

        auto specials = std::make_shared<BasicPropertyBank>();
        // This value must arrive as the debug flag of the delta and of the state processing; the
        // tests check both.
        specials->setValue(L"$debug", L"true");
        installData_->SetSpecialPropBank(specials);
        installData_->SetPropertyResolver(
            std::make_shared<PropertyResolver>(std::make_shared<InstallModel::DUMapIndex>(), product_));
    }

    /// The bank of the second product sequence (current state known) or of the first.
    std::shared_ptr<IPropertyBank> bank(bool withCurrentState) {
        // The target provider gets current_ in both sequences; only the bank's own current state
        // becomes null in the first. The provider and the bank share one calculations object, so
        // the counters see calls from either.
        return CreateProductInfoSpecialPropertyBank(
            product_, root_, requiredDUs_, withCurrentState ? current_ : nullptr,
            CreateTargetProcessedInstallStateFromFeatureInfoProvider(product_, root_, current_, L"C:\\cache\\",
                                                                     installData_, nullptr, calculations_),
            installData_, nullptr, calculations_);
    }

    // Declared first, so that capturing starts before the other members are built and ends after
    // they are destroyed.
    LogCapture log_;
    std::shared_ptr<InstallModel::Product> product_ = std::make_shared<InstallModel::Product>();
    // Must be owned by a shared_ptr, since add links each child to its parent through
    // weak_from_this.
    std::shared_ptr<MemoryFeatureInfo> root_ = std::make_shared<MemoryFeatureInfo>(L"root");
    std::shared_ptr<MemoryFeatureInfo> featureA_;
    std::shared_ptr<MemoryInstallState> current_ = std::make_shared<MemoryInstallState>();
    RequiredDUFolderMap requiredDUs_;
    // The second folder is the one expected to reach CalculateTargetInstallState as the
    // bootstrapper folder.
    std::shared_ptr<InstallData> installData_ = std::make_shared<InstallData>(L"C:\\engine\\", L"D:\\boot\\", nullptr);
    std::shared_ptr<RecordingCalculations> calculations_ = std::make_shared<RecordingCalculations>();
};

const char kNoCurrent[] = "Trying to query currentinstallstate-based special property in 1st or 3rd sequence.";
// The action read logs its own spelling of the state's name, so the table of the first sequence
// needs both texts.
const char kNoCurrentAction[] = "Trying to query CurrentInstallState-based special property in 1st or 3rd sequence.";

TEST_F(ProductInfoSpecialPropertyBankTest, SecondSequenceAnswersEveryIdForm) {
    const auto infoBank = bank(true);
    EXPECT_EQ(log_.count("Creating product info special property bank for ui sequence with solid current install state object."), 1u);
    // Ids match without regard to case, but the returned property must carry the id exactly as it
    // was asked for. A revision on the product id is ignored: ",7" still finds the instances of
    // the product installed here. An unknown or empty product id gives "false", whereas an unknown
    // instance gives no property at all. Rows with nullptr also require that the read logs no
    // error.
    specialtest::expectIdCases(*infoBank, log_, {
        {L"$PRODUCT.ID", L"setup.product-4.0-core-nu,1", nullptr},
        {L"$product$setup.product-4.0-core-nu$installedversion", L"2.5", nullptr},
        {L"$product$other-4.0-core-nu$installedversion", L"", nullptr},
        {L"$instance$insta$installed", L"true", nullptr},
        {L"$instance$INSTB$installed", L"false", nullptr},
        {L"$instance$setup.product-4.0-core-nu,7$Other$installed", L"true", nullptr},
        {L"$instance$setup.product-4.0-core-nu$insta$installed", L"true", nullptr},
        {L"$instance$other-4.0-core-nu$insta$installed", L"false", nullptr},
        {L"$instance$$insta$installed", L"false", nullptr},
        {L"$instance$InstA$installing", L"install", nullptr},
        {L"$instance$instb$installing", L"uninstall", nullptr},
        {L"$instance$nosuch$installing", std::nullopt, nullptr},
        {L"$du$du.req-4.0-core-nu$dir-required", L"C:\\cache\\req\\", nullptr},
        {L"$du$du.missing-4.0-core-nu$dir-required", std::nullopt,
         "ProductInfoSpecialPropertyBank: No required du with resolved id: du.missing-4.0-core-nu"},
        {L"$du$du.up-4.0-core-32$installedrevision", L"2", nullptr},
        {L"$du$du.new-4.0-core-nu$installedrevision", L"", nullptr},
        {L"$du$du.up-4.0-core-32$action", L"upgrade", nullptr},
        {L"$du$du.gone-4.0-core-nu$action", L"uninstall", nullptr},
        {L"$du$du.new-4.0-core-nu$action", L"install", nullptr},
        {L"$du$du.keep-4.0-core-nu$action", L"nochange", nullptr},
        {L"$du$du.down-4.0-core-nu$action", L"downgrade", nullptr},
        {L"$du$DU.UP-4.0-core-32$Action", L"upgrade", nullptr},
        {L"$property$InstallDir$isrequired", L"true", nullptr},
        {L"$property$Port$isrequired", L"", nullptr},
        {L"$property$Nowhere$isrequired", L"",
         "Attempting to call $property$<property.id>$isRequired for a property that could not be found: nowhere"},
        {L"$feature$f.a$installed", std::nullopt, nullptr},
        {L"$os.family", std::nullopt, nullptr},
    });
    // The transaction was computed once for the selection, from the install data's "$debug".
    EXPECT_EQ(calculations_->deltaCalls, 1);
    // The provider computes a target on each call, so a count of one shows that the bank keeps the
    // target along with the transaction, over six action reads and three property reads.
    EXPECT_EQ(calculations_->targetCalls, 1);
    EXPECT_EQ(calculations_->requiredCalls, 1);
    EXPECT_TRUE(calculations_->lastDeltaDebug);
    EXPECT_EQ(calculations_->lastObjectModel, ObjectModel::_32);
    // Compares pointers: the object made by the target calculation passes through the processing
    // step and reaches the required-property step unchanged.
    EXPECT_EQ(calculations_->lastRequiredTarget, calculations_->target);
}

TEST_F(ProductInfoSpecialPropertyBankTest, FirstSequenceHasNoCurrentStateYet) {
    const auto infoBank = bank(false);
    EXPECT_EQ(log_.count("Creating product info special property bank for ui sequence with null current install state object."), 1u);
    // The product id, the installing state and the required folder do not depend on what is
    // installed, so they are answered as before. The other reads give no property and add one log
    // line each.
    specialtest::expectIdCases(*infoBank, log_, {
        {L"$product.id", L"setup.product-4.0-core-nu,1", nullptr},
        {L"$product$setup.product-4.0-core-nu$installedversion", std::nullopt, kNoCurrent},
        {L"$instance$insta$installed", std::nullopt, kNoCurrent},
        {L"$instance$insta$installing", L"install", nullptr},
        {L"$du$du.req-4.0-core-nu$dir-required", L"C:\\cache\\req\\", nullptr},
        {L"$du$du.up-4.0-core-32$installedrevision", std::nullopt, kNoCurrent},
        {L"$du$du.up-4.0-core-32$action", std::nullopt, kNoCurrentAction},
        {L"$property$InstallDir$isrequired", std::nullopt, kNoCurrent},
    });
    // The refused action and isrequired reads must stop before any calculation, even though the
    // provider here could have produced a target.
    EXPECT_EQ(calculations_->deltaCalls, 0);
    EXPECT_EQ(calculations_->targetCalls, 0);
}

TEST_F(ProductInfoSpecialPropertyBankTest, TransactionsAreComputedOncePerSelection) {
    const auto infoBank = bank(true);
    // Six reads over two ids: the first round fills the kept transaction and the later rounds must
    // be served from it.
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(infoBank->getValue(L"$du$du.up-4.0-core-32$action"), L"upgrade");
        EXPECT_EQ(infoBank->getValue(L"$property$installdir$isrequired"), L"true");
    }
    EXPECT_EQ(calculations_->deltaCalls, 1);
    EXPECT_EQ(calculations_->requiredCalls, 1);

    // The user changes the selection: a new key, a new transaction; the old one is kept.
    featureA_->SetInstallingState(InstallingState::NoChange);
    // Set after the first transaction was kept, so it can affect only the delta of the new
    // selection, where du.keep then stands in both lists.
    calculations_->reinstall = {rid(L"du.keep-4.0-core-nu,1")};
    EXPECT_EQ(infoBank->getValue(L"$du$du.keep-4.0-core-nu$action"), L"repair");
    EXPECT_EQ(infoBank->getValue(L"$property$installdir$isrequired"), L"true");
    EXPECT_EQ(calculations_->deltaCalls, 2);
    EXPECT_EQ(calculations_->requiredCalls, 2);
    // Restoring the state restores the earlier key, so the first transaction answers again:
    // "nochange", although the reinstall set still names du.keep, and the delta count stays at 2.
    featureA_->SetInstallingState(InstallingState::Install);
    EXPECT_EQ(infoBank->getValue(L"$du$du.keep-4.0-core-nu$action"), L"nochange");
    EXPECT_EQ(calculations_->deltaCalls, 2);
}

TEST_F(ProductInfoSpecialPropertyBankTest, IdListNamesFeaturesAndRequiredDUs) {
    // The order is part of the check. Feature ids come lower-cased and sorted, not in tree order,
    // which puts root after f.b; the required DUs follow, also sorted. No current state is needed
    // to build the list.
    const std::vector<std::wstring> expected = {
        L"$feature$f.a$installed",  L"$feature$f.a$installing", L"$feature$f.b$installed",
        L"$feature$f.b$installing", L"$feature$root$installed", L"$feature$root$installing",
        L"$du$a.req-4.0-core-32$dir-required", L"$du$du.req-4.0-core-nu$dir-required",
    };
    EXPECT_EQ(*bank(false)->getPropertyIds(), expected);
}

TEST_F(ProductInfoSpecialPropertyBankTest, WritesAreRefused) {
    const auto infoBank = bank(true);
    infoBank->setValue(L"$product.id", L"x");
    // Both ways of writing must be refused, each with one log line, hence the count of 2 below.
    infoBank->setProperty(std::make_shared<Property>(L"$product.id", L"x"));
    EXPECT_EQ(log_.count("Attempt to set property (id: $product.id) on a ProductInfoSpecialPropertyBank."), 2u);
    EXPECT_EQ(infoBank->getValue(L"$product.id"), L"setup.product-4.0-core-nu,1");
}

TEST_F(ProductInfoSpecialPropertyBankTest, TargetProviderFromFeatureInfosComputesOnEveryCall) {
    const auto provider = CreateTargetProcessedInstallStateFromFeatureInfoProvider(
        product_, root_, current_, L"C:\\cache\\", installData_, nullptr, calculations_);
    // Compares object identity, so the provider must pass on the calculated state itself.
    EXPECT_EQ(provider->GetTargetProcessedInstallState(), calculations_->target);
    EXPECT_EQ(provider->GetTargetProcessedInstallState(), calculations_->target);
    // Two calls, two calculations: the provider keeps nothing, so reuse within one selection is up
    // to the bank.
    EXPECT_EQ(calculations_->targetCalls, 2);
    EXPECT_EQ(calculations_->lastCurrent, current_);
    EXPECT_EQ(calculations_->lastSourceFolder, L"C:\\cache\\");
    EXPECT_EQ(calculations_->lastBootstrapperFolder, L"D:\\boot\\");
    EXPECT_EQ(calculations_->lastLangPacks, std::set<std::wstring>{L"fr"});
    EXPECT_EQ(calculations_->lastProcessDebug, true);

    // This provider does no calculation and returns the state it was given.
    const auto simple = CreateSimpleTargetProcessedInstallStateProvider(current_);
    EXPECT_EQ(simple->GetTargetProcessedInstallState(), current_);
}

TEST(GetDUActionTest, WordForEveryRevisionCombination) {
    // An upgrade, downgrade or repair needs the revision to uninstall to equal the current one;
    // the revision to install then decides by comparison. Revisions compare by numeric parts:
    // "2.0" equals "2", giving a repair, and "1.9" is below "1.10", giving a downgrade where text
    // order would say upgrade. The error rows are an uninstall with nothing current, an uninstall
    // of a revision other than the current one, and an install over a current revision that is not
    // uninstalled.
    const std::tuple<const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*> cases[] = {
        // current, to install, to uninstall, word
        {L"2", L"3", L"2", L"upgrade"},   {L"2", L"", L"2", L"uninstall"}, {L"", L"1", L"", L"install"},
        {L"", L"", L"", L"nochange"},     {L"2", L"", L"", L"nochange"},   {L"2", L"2.0", L"2", L"repair"},
        {L"5", L"4", L"5", L"downgrade"}, {L"1.10", L"1.9", L"1.10", L"downgrade"},
        {L"", L"3", L"2", L"error"},      {L"1", L"3", L"2", L"error"},    {L"2", L"3", L"", L"error"},
    };
    for (const auto& [c, i, u, word] : cases) {
        // The trace shows text lengths, so the row with 1.10 and 1.9 appears as c=4 i=3.
        SCOPED_TRACE(testing::Message() << "c=" << std::wstring(c).size() << " i=" << std::wstring(i).size());
        EXPECT_EQ(GetDUAction(c, i, u), word);
    }
}

TEST_F(ProductInfoSpecialPropertyBankTest, FeatureMissingFromTheTreeIsAnAssertion) {
    auto rootFeature = std::dynamic_pointer_cast<InstallModel::Feature>(product_->getRootFeature());
    // Added to the model only, so InstC resolves to feature f.c while the feature info tree under
    // root_ has no such node.
    rootFeature->addChildFeature(modelFeature(L"f.c", L"InstC"));
    const auto infoBank = bank(true);
    // The statement runs in a child process, so the console target added there does not affect
    // this one. The pattern is matched against standard error; its middle part lets the two
    // messages stand on different lines.
    EXPECT_DEATH(
        {
            InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Error);
            infoBank->getProperty(L"$instance$instc$installing");
        },
        "No feature with id: f.c(.|\n)*Assert\\(featureInfo\\) failed");
}

}  // namespace
