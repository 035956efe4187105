// InstallModelTest.cpp — product, feature, instance and DU models: defaults, the feature tree,
// object models recorded per DU reference, and the product's completeness check.
#include "ModelFixture.h"
#include "ModelTestSupport.h"

#include <LogCapture.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace InstallModel;
using modeltest::AssertFailure;
using modeltest::MakeCompleteProduct;

namespace {

// Pins the state of freshly built objects that have had no setter called. Scalars and optional
// parts are compared directly, while containers are first checked for presence and then for being
// empty.
TEST(InstallModel, NewObjectsHoldTheirDocumentedDefaults) {
    const Product product;
    EXPECT_EQ(product.getVariant(), L"0");
    EXPECT_EQ(product.getSizeInCache(), -1);
    EXPECT_FALSE(product.getIsTrue64BitProduct());
    EXPECT_TRUE(product.getId().IsEmpty());
    // An unset root feature reads as null, unlike the child list of a Feature, which exists from
    // the start. Code that walks a product's tree therefore has to test the root before it goes
    // down.
    EXPECT_EQ(product.getRootFeature(), nullptr);
    EXPECT_EQ(product.getDialogDeclarations(), nullptr);

    const DeploymentUnit du;
    EXPECT_EQ(du.getVariant(), L"0");
    EXPECT_EQ(du.getSizeInCache(), -1);
    EXPECT_EQ(du.getActivationType(), ActivationType::Default);
    EXPECT_EQ(du.getAssemblySizes(), nullptr);
    EXPECT_EQ(du.getIAFData(), nullptr);

    const Feature feature;
    // The child list is there from construction, so a walker such as CollectIds can loop over a
    // leaf without a null test. ASSERT rather than EXPECT is used because the next line
    // dereferences the pointer.
    ASSERT_NE(feature.getChildFeatures(), nullptr);
    EXPECT_TRUE(feature.getChildFeatures()->empty());
    EXPECT_EQ(feature.getInstance(), nullptr);
    EXPECT_EQ(feature.getDisplay(), FeatureDisplay::Collapse);
    EXPECT_EQ(feature.getDefaultState(), FeatureDefaultState::Install);

    const Instance instance;
    // Both reference lists of a new instance exist as well, and the ASSERT guards the dereference
    // that follows.
    ASSERT_NE(instance.getDeploymentUnitRefs(), nullptr);
    ASSERT_NE(instance.getProductDeploymentUnitRefs(), nullptr);
    EXPECT_TRUE(instance.getDeploymentUnitRefs()->empty());
    EXPECT_EQ(instance.getInstallType(), InstanceInstallType::Product);
}

// Walks the tree in preorder, as the install state code does when it collects features.
void CollectIds(const std::shared_ptr<IFeature>& feature, std::vector<std::wstring>& ids) {
    // The parent's id goes in before the recursion, which is what makes the order preorder. A leaf
    // has an empty child list, so the loop does nothing and the recursion ends there. The feature
    // and its child list must not be null.
    ids.push_back(feature->getId());
    for (const auto& child : *feature->getChildFeatures()) CollectIds(child, ids);
}

TEST(InstallModel, ProductFeatureTreeKeepsDocumentOrderAndLeafInstances) {
    std::shared_ptr<IProduct> product = MakeCompleteProduct();
    const auto root = product->getRootFeature();
    ASSERT_NE(root, nullptr);
    std::vector<std::wstring> ids;
    CollectIds(root, ids);
    // The walk pushes root, goes into server (no children), then into tools and from there into
    // docs. Since docs comes last, a level-by-level walk would give the same list here; the order
    // of server before tools comes from the order of the addChildFeature calls in the fixture.
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"root", L"server", L"tools", L"docs"}));

    const auto server = root->getChildFeatures()->at(0);
    // This copy of the shared pointer, like root and server, is taken while the product is still
    // alive; the lookups after the reset rely on root and server alone.
    const auto tools = root->getChildFeatures()->at(1);
    ASSERT_NE(server->getInstance(), nullptr);
    EXPECT_EQ(server->getInstance()->getId(), L"main");
    EXPECT_EQ(tools->getInstance(), nullptr);
    EXPECT_EQ(tools->getDisplay(), FeatureDisplay::Expand);
    EXPECT_EQ(tools->getChildFeatures()->at(0)->getDefaultState(), FeatureDefaultState::NotInstalled);

    // The handed-out tree outlives the product that held it.
    product.reset();
    // The local root pointer now keeps the tree alive: its two children are server and tools, and
    // the instance under server still holds its two references, srv.du and shared.du.
    EXPECT_EQ(root->getChildFeatures()->size(), 2u);
    EXPECT_EQ(server->getInstance()->getDeploymentUnitRefs()->size(), 2u);
}

TEST(InstallModel, InstanceRecordsObjectModelsPerReference) {
    Instance instance;
    // The two ids differ on purpose, so that a record filed under the wrong kind of reference
    // shows up as a non-null lookup further down.
    const RefID ref(L"srv.du-4.0-core");
    const RefID productRef(L"prod-4.0-core");
    instance.setInstallType(InstanceInstallType::Patch);
    instance.setDeploymentUnitRefs({ref});
    instance.setProductDeploymentUnitRefs({productRef});

    // The second argument is the object model to record and the third is the fallback for an empty
    // one. The three calls give 64, then 32 (from the fallback), then 64 again, which leaves a set
    // of two entries.
    instance.addDeploymentUnitRefObjectModel(ref, L"64", L"32");
    instance.addDeploymentUnitRefObjectModel(ref, L"", L"32");  // empty: the product's default
    instance.addDeploymentUnitRefObjectModel(ref, L"64", L"32");  // recorded once
    ASSERT_NE(instance.getDeploymentUnitRefObjectModel(ref), nullptr);
    EXPECT_EQ(*instance.getDeploymentUnitRefObjectModel(ref), (ObjectModelTextSet{L"32", L"64"}));

    // A reference is looked up by the id ordering, so letter case does not matter.
    EXPECT_NE(instance.getDeploymentUnitRefObjectModel(RefID(L"SRV.DU-4.0-CORE")), nullptr);

    // The two kinds of reference keep separate records.
    instance.addProductDeploymentUnitRefObjectModel(productRef, L"nu", L"32");
    // productRef was recorded a line earlier, but under the product references, so this lookup
    // finds nothing and returns null rather than an empty set.
    EXPECT_EQ(instance.getDeploymentUnitRefObjectModel(productRef), nullptr);
    EXPECT_EQ(instance.getProductDeploymentUnitRefObjectModel(ref), nullptr);
    // The explicit nu wins over the fallback 32, so the set holds one entry.
    EXPECT_EQ(*instance.getProductDeploymentUnitRefObjectModel(productRef), (ObjectModelTextSet{L"nu"}));
}

TEST(InstallModel, InstanceReferenceSettersAppendInOrder) {
    Instance instance;
    instance.setDeploymentUnitRefs({RefID(L"a-4.0-core"), RefID(L"b-4.0-core")});
    // A second call adds to the list instead of replacing it, so the list now holds a, b and c.
    // Callers that want a different list cannot get it by calling the setter again.
    instance.setDeploymentUnitRefs({RefID(L"c-4.0-core")});
    // Handing the instance its own list appends a copy of it, without touching freed memory.
    instance.setDeploymentUnitRefs(*instance.getDeploymentUnitRefs());
    std::vector<std::wstring> texts;
    for (const auto& ref : *instance.getDeploymentUnitRefs()) texts.push_back(ref.w_str());
    // Three references were present before the self-append, and their copy follows them in the
    // same order, giving six. Duplicates are kept, unlike in the object model sets.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a-4.0-core", L"b-4.0-core", L"c-4.0-core", L"a-4.0-core",
                                                L"b-4.0-core", L"c-4.0-core"}));
    EXPECT_TRUE(instance.getProductDeploymentUnitRefs()->empty());
}

TEST(InstallModel, CompleteProductPassesItsCheckWithEmptyCollections) {
    const auto product = MakeCompleteProduct();
    product->checkInvariants();  // returns: an empty container counts as set
    // Unchecked fields may stay as they are.
    product->setVariant(L"");
    // The variant has just been emptied and the size is the default of a new product, yet the
    // check still returns, so neither field is part of it.
    product->setSizeInCache(-1);
    product->checkInvariants();
    for (const wchar_t* objectModel : {L"32", L"64", L"nu"}) {
        product->setDefaultObjectModel(objectModel);
        product->checkInvariants();
    }
    // The test has no expectation of its own: a failed check would end the process, so getting
    // here is the result.
    SUCCEED();
}

TEST(InstallModelDeathTest, ProductCheckNamesTheFirstMissingField) {
    // Pairs the text of a checked expression with a change that makes just that check fail on an
    // otherwise complete product.
    struct Case {
        const char* expression;
        std::function<void(Product&)> breakIt;
    };
    // The texts must match the logged expression character for character, including the blank
    // before the parentheses. The object model check appears twice, once for an unknown text and
    // once for an empty one.
    const Case cases[] = {
        {"id != RevisionedID ()", [](Product& p) { p.setId(RevisionedID()); }},
        {"!type.empty ()", [](Product& p) { p.setType(L""); }},
        {"!revision.empty ()", [](Product& p) { p.setRevision(L""); }},
        {"ObjectModel::isValidObjectModelString (defaultObjectModel)",
         [](Product& p) { p.setDefaultObjectModel(L"64bit"); }},
        {"ObjectModel::isValidObjectModelString (defaultObjectModel)",
         [](Product& p) { p.setDefaultObjectModel(L""); }},
        {"!productShortName.empty ()", [](Product& p) { p.setProductShortName(L""); }},
        {"!installiverseId.empty ()", [](Product& p) { p.setInstalliverseId(L""); }},
        {"!schemaVersion.empty ()", [](Product& p) { p.setSchemaVersion(L""); }},
        {"!minimumZavrelVersion.empty ()", [](Product& p) { p.setMinimumZavrelVersion(L""); }},
        {"dialogDeclarations", [](Product& p) { p.setDialogDeclarations(nullptr); }},
        {"dialogDeclarations2", [](Product& p) { p.setDialogDeclarations2(nullptr); }},
        {"validatorDeclarations", [](Product& p) { p.setValidatorDeclarations(nullptr); }},
        {"actionDeclarations", [](Product& p) { p.setActionDeclarations(nullptr); }},
        {"propertyDeclarationList", [](Product& p) { p.setPropertyDeclarations(nullptr); }},
        {"propertyDeclarationRefList", [](Product& p) { p.setPropertyDeclarationRefs(nullptr); }},
        {"prerequisites", [](Product& p) { p.setPrerequisites(nullptr); }},
        {"rootProductSequences", [](Product& p) { p.setRootProductSequences(nullptr); }},
        {"rootFeature", [](Product& p) { p.setRootFeature(nullptr); }},
        // Two faults at once: the earlier check in the order is the one reported.
        {"!type.empty ()",
         [](Product& p) {
             // The root feature is cleared first and the type second, so the expected type message
             // shows that the order of the checks decides, not the order of the setter calls.
             p.setRootFeature(nullptr);
             p.setType(L"");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // Each case gets a new product, since a fault left over from an earlier case could be
        // reported in place of the intended one.
        auto product = MakeCompleteProduct();
        c.breakIt(*product);
        // EXPECT_DEATH matches what the dying process writes to stderr, so the log has to be sent
        // there before the check runs. The pattern holds the closing parenthesis after the
        // expression, which keeps dialogDeclarations from matching a failure of
        // dialogDeclarations2.
        EXPECT_DEATH({ testsupport::LogToStderr(); product->checkInvariants(); }, AssertFailure(c.expression));
    }
}

}  // namespace
