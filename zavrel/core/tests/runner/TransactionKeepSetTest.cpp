// TransactionKeepSetTest.cpp — the DUs the install cache keeps after the commit of a transaction
// whose product is installed: the products holding the transaction's product DU (a patch only
// when one of its patch instances names that DU) stay in the state the required DUs are read
// from, with their language packs, so the revisions kept are those the product runs on.
#include "state/DeltaTestSupport.h"

#include <zavrel/core/runner/InstallTransactionRunner.h>

using namespace deltatest;

namespace {

/// A product seed p (revision 1) whose hidden, always-installed feature needs a; and two patch
/// products: pt names p among its patched product DUs, pu names only x.
class TransactionKeepSetTest : public DeltaTest {
protected:
    void SetUp() override {
        DeltaTest::SetUp();
        testsupport::writeFile(
            platform::toHostPath(FolderOf(L"p-4.0-core-nu,1")) / "product.seed.xml",
            "<?xml version=\"1.0\"?>\n<productSeed><product id=\"p-4.0-core-nu\" type=\"core\" revision=\"1\" "
            "defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"p\" installiverseId=\"p.suite-4.0\" "
            "minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\"><feature id=\"f.i.a\" display=\"hidden\" "
            "defaultState=\"install\"><instance id=\"i.a\" installType=\"product\"><deploymentUnitRef "
            "ref=\"a-4.0-core\" defaultObjectModel=\"64\"/></instance></feature></feature></product>"
            "<productSequence/><productSequence/><productSequence/></productSeed>\n");
        WritePatch(L"pt-4.0-core-nu,1", "p-4.0-core");
        WritePatch(L"pu-4.0-core-nu,1", "x-4.0-core");
        WriteProduct(L"q-4.0-core-nu,1", {{"i.q", {{"a-4.0-core"}}}});
        WriteProduct(L"q-4.0-fr_fr-nu,1", {{"i.qfr", {}}});
        WriteDU(L"a-4.0-core-64,3");
        product = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,1"));
        ASSERT_NE(product, nullptr);
    }
    static void WritePatch(const std::wstring& revisioned, const std::string& patchedProduct) {
        const std::string id = PocoWrapper::toNarrow(RevisionedID(revisioned).GetResolvedID().w_str());
        testsupport::writeFile(
            platform::toHostPath(FolderOf(revisioned)) / "product.seed.xml",
            "<?xml version=\"1.0\"?>\n<productSeed><product id=\"" + id +
                "\" type=\"core\" revision=\"1\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"pt\" "
                "productType=\"patch\" installiverseId=\"p\" minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\">"
                "<feature id=\"f.fix\"><instance id=\"fix\" installType=\"patch\"><productDeploymentUnitRef ref=\"" +
                patchedProduct +
                "\" defaultObjectModel=\"nu\"/><deploymentUnitRef ref=\"a-4.0-core\" defaultObjectModel=\"64\"/>"
                "</instance></feature></feature></product><productSequence/><productSequence/><productSequence/>"
                "</productSeed>\n");
    }
    static Entry Patch(const std::wstring& id, const std::wstring& aRevision) {
        return Entry(id, id, {id + L",1", L"p-4.0-core-nu,1", L"a-4.0-core-64," + aRevision}, {L"fix"}, L"Patch");
    }

    /// The keep set's ids as texts.
    std::set<std::wstring> Keep(const std::shared_ptr<IProcessedInstallState>& current,
                                const std::shared_ptr<IProcessedInstallState>& target) {
        std::set<std::wstring> texts;
        for (const auto& id : GetTransactionKeepSet(product, current, target, manager)) texts.insert(id.w_str());
        return texts;
    }

    std::shared_ptr<InstallModel::IProduct> product;
};

TEST_F(TransactionKeepSetTest, TheProductsHoldingTheProductDUDecideTheRevisionsKept) {
    const Entry q(L"q-4.0-core-nu", L"q-4.0-core-nu", {L"q-4.0-core-nu,1", L"p-4.0-core-nu,1", L"a-4.0-core-64,3"},
                  {L"i.q"});
    const Entry qFrench(L"q-4.0-fr_fr-nu", L"q-4.0-fr_fr-nu", {L"q-4.0-fr_fr-nu,1"}, {L"i.qfr"});
    const Entry other(L"b-4.0-core-nu", L"b-4.0-core-nu", {L"b-4.0-core-nu,1", L"a-4.0-core-64,3"}, {});
    struct Case {
        const char* name;
        std::vector<Entry> installed;
        std::wstring kept;  ///< the revision of a the keep set holds
    };
    const Case cases[] = {
        {"the product alone", {P1()}, L"a-4.0-core-64,1"},
        // Leaving the patch out would keep a,1, which nothing runs on, and prune a,2.
        {"a patch of the product lifts a", {P1(), Patch(L"pt-4.0-core-nu", L"2")}, L"a-4.0-core-64,2"},
        {"a patch that names another product is left out", {P1(), Patch(L"pu-4.0-core-nu", L"3")},
         L"a-4.0-core-64,1"},
        // Another product holding p stays, with its language pack; removing the pack after its
        // core product had taken it along used to end the run on an assertion.
        {"another product holding the product DU, with its language pack", {P1(), q, qFrench}, L"a-4.0-core-64,3"},
        {"a product that does not hold the product DU is left out", {P1(), other}, L"a-4.0-core-64,1"},
    };
    WriteProduct(L"b-4.0-core-nu,1", {{"i.b", {{"a-4.0-core"}}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto current = StateOf(c.installed);
        EXPECT_EQ(Keep(current, current), std::set<std::wstring>{c.kept});
    }
}

TEST_F(TransactionKeepSetTest, AProductNotInstalledKeepsWhatItsTargetEntryRequires) {
    const auto current = StateOf({});
    const auto target = StateOf({P1()});
    EXPECT_EQ(Keep(current, target), std::set<std::wstring>{L"a-4.0-core-64,1"});
}

}  // namespace
