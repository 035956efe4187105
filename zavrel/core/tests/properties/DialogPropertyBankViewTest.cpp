// DialogPropertyBankViewTest.cpp — a page reads and writes only what its declaration names.
#include "PropsTestSupport.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/DialogPropertyBankView.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyResolver.h>

#include <RecordingActionContext.h>

#include <gtest/gtest.h>

namespace {

// The product context as a page sees it: reads go through its provider part (ids qualified
// from the product scope), writes through SetProperty into the run's bank. The operations a
// page's property view never calls answer as the recording context does.
class RunContext final : public actiontest::RecordingProductContext {
public:
    // The test keeps its own pointers to the same bank and resolver, so a write made through the
    // page can be checked straight on the bank.
    RunContext(std::shared_ptr<IPropertyBank> bank, std::shared_ptr<IPropertyResolver> resolver)
        : bank_(std::move(bank)), resolver_(std::move(resolver)) {}
    // The id is qualified from the product scope before the bank is asked, so a name without a
    // scope can reach an entry stored under its qualified id.
    std::shared_ptr<Property> getProperty(const std::wstring& id) override {
        return bank_->getProperty(resolver_->GetQualifiedId(id, L"$$product"));
    }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return bank_->getPropertyIds(); }
    // Unlike getProperty, this hands the id to the bank as it stands: a bare Beta would miss the
    // entry stored as beta-4.0-core$Beta.
    std::wstring getValue(const std::wstring& id) override { return bank_->getValue(id); }
    // Qualifies the id as getProperty does, so a write and a later read of the same name meet at
    // one bank entry.
    void SetProperty(const std::wstring& id, const std::wstring& value) override {
        bank_->setValue(resolver_->GetQualifiedId(id, L"$$product"), value);
    }

private:
    std::shared_ptr<IPropertyBank> bank_;
    std::shared_ptr<IPropertyResolver> resolver_;
};

using IdMap = std::map<std::wstring, std::wstring>;

class DialogPropertyBankViewTest : public ::testing::Test {
protected:
    // Values go in under qualified ids, past the view and the context, so the tests start from
    // entries that no permission check has touched.
    void SetUp() override {
        bank_->setValue(L"beta-4.0-core$Beta", L"beta");
        bank_->setValue(L"_$ProductOnly", L"product");
        bank_->setValue(L"alpha-4.0-core$InstallDir", L"C:\\A");
        bank_->setValue(L"alpha-4.0-core$Port", L"80");
        bank_->setValue(L"$product.uitext.dir", L"C:\\ui\\");
        // The bank logs a line of its own when it is given a special id, so the log is emptied
        // last and a test sees only what its own calls wrote.
        log_.clear();
    }
    // A null readIds means there is no read list and reads are unrestricted. An empty map is a
    // list that names nothing, which leaves only the writable names and the special ids readable.
    std::shared_ptr<DialogPropertyBankView> view(std::shared_ptr<IdMap> readIds, IdMap writeIds) {
        return CreateDialogPropertyBankView(context_, readIds, std::make_shared<IdMap>(std::move(writeIds)), resolver_);
    }

    // Members are built in the order declared: the log comes first so that it is there while the
    // rest is set up, the resolver needs the model, and the context needs both bank and resolver.
    // Moving one above what it uses would hand it an object not yet built.
    propstest::CapturedLog log_;
    propstest::ModelFixture model_;
    std::shared_ptr<PropertyResolver> resolver_ = std::make_shared<PropertyResolver>(model_.index, model_.product);
    std::shared_ptr<BasicPropertyBank> bank_ = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<RunContext> context_ = std::make_shared<RunContext>(bank_, resolver_);
};

TEST_F(DialogPropertyBankViewTest, ReadsDeclaredIdsAndWritesOnlyWritableOnes) {
    const auto page = view(std::make_shared<IdMap>(IdMap{{L"Beta", L""}}), {{L"InstallDir", L""}});
    EXPECT_EQ(page->getValue(L"beta"), L"beta");
    // InstallDir stands only in the write map, yet it can be read: a writable name needs no second
    // entry in the read map.
    EXPECT_EQ(page->getValue(L"INSTALLDIR"), L"C:\\A");
    EXPECT_EQ(page->getValue(L"ProductOnly"), L"");  // not declared: silent
    EXPECT_EQ(page->getProperty(L"ProductOnly"), nullptr);
    // A special id is readable without being declared in either map.
    EXPECT_EQ(page->getValue(L"$product.uitext.dir"), L"C:\\ui\\");
    EXPECT_FALSE(log_.has("Error:"));

    page->setValue(L"InstallDir", L"D:\\new");
    EXPECT_EQ(bank_->getValue(L"alpha-4.0-core$InstallDir"), L"D:\\new");

    // Beta is in the read map only, so the write is dropped with two log lines, the refused id as
    // passed and the writable names in lower case, and the bank keeps the old value.
    page->setValue(L"Beta", L"changed");
    EXPECT_EQ(bank_->getValue(L"beta-4.0-core$Beta"), L"beta");
    EXPECT_TRUE(log_.has("Error: DialogPropertyBankView: disallowing write to property.  Id: Beta"));
    EXPECT_TRUE(log_.has("Error: Available write property ids: installdir"));

    page->setValue(L"$product.uitext.dir", L"X");  // special ids are never writable
    EXPECT_EQ(bank_->getValue(L"$product.uitext.dir"), L"C:\\ui\\");
}

// setProperty changes the object it is given. The name keeps the caller's spelling and gains the
// scope, so installdir becomes alpha-4.0-core$installdir, which the bank still matches to
// InstallDir because ids compare without case.
TEST_F(DialogPropertyBankViewTest, SetPropertyRewritesTheCallersIdToTheResolvedOne) {
    const auto page = view(nullptr, {{L"InstallDir", L""}});
    auto property = std::make_shared<Property>(L"installdir", L"E:\\x");
    page->setProperty(property);
    EXPECT_EQ(property->GetId(), L"alpha-4.0-core$installdir");
    EXPECT_EQ(bank_->getValue(L"alpha-4.0-core$InstallDir"), L"E:\\x");
}

TEST_F(DialogPropertyBankViewTest, NoWriteIdsMeansNoWrites) {
    const auto page = view(nullptr, {});
    // With an empty write map there are no names to list, so the log says that there are none.
    page->setValue(L"Beta", L"x");
    EXPECT_TRUE(log_.has("There are no write properties in this view."));
    EXPECT_EQ(bank_->getValue(L"beta-4.0-core$Beta"), L"beta");
    // Without a read list every property is readable and the context's list is given whole.
    EXPECT_EQ(page->getValue(L"ProductOnly"), L"product");
    EXPECT_EQ(*page->getPropertyIds(), *bank_->getPropertyIds());
}

// The declaration holds a bare name while the caller passes a scoped id. It is accepted because
// its name part is declared and its scope, alpha, is the one that the bare name resolves to.
TEST_F(DialogPropertyBankViewTest, ScopedIdsArePermittedByTheirName) {
    const auto page = view(std::make_shared<IdMap>(), {{L"InstallDir", L""}});
    EXPECT_EQ(page->getValue(L"alpha-4.0-core$installdir"), L"C:\\A");
    page->setValue(L"alpha-4.0-core$InstallDir", L"F:\\scoped");
    EXPECT_EQ(bank_->getValue(L"alpha-4.0-core$InstallDir"), L"F:\\scoped");
}

TEST_F(DialogPropertyBankViewTest, AWritableNameCoversOnlyItsOwnScope) {
    // InstallDir resolves to alpha's; the same name in the product's or another DU's scope
    // is a different property the page did not declare.
    const auto page = view(std::make_shared<IdMap>(), {{L"InstallDir", L""}, {L"Shared", L""}});
    for (const wchar_t* id : {L"_$InstallDir", L"beta-4.0-core$InstallDir", L"setup.core.prime-4.0-core$InstallDir"}) {
        SCOPED_TRACE(std::string(id, id + std::wcslen(id)));
        // Emptied on each pass, so that the refusal found below belongs to this id and not to the
        // one before.
        log_.clear();
        page->setValue(id, L"hijacked");
        // None of the three ids was stored in SetUp, so a value found here could only come from a
        // write that got through.
        EXPECT_EQ(bank_->getValue(id), L"");
        EXPECT_TRUE(log_.has("disallowing write to property"));
        auto property = std::make_shared<Property>(id, L"hijacked");
        page->setProperty(property);
        // A refused setProperty leaves the caller's object alone; the id is rewritten only when
        // the write is permitted.
        EXPECT_EQ(property->GetId(), id);
        EXPECT_EQ(bank_->getValue(id), L"");
    }
    // A name the resolver cannot tie to one scope cannot be written in any scope.
    page->setValue(L"beta-4.0-core$Shared", L"x");
    EXPECT_EQ(bank_->getValue(L"beta-4.0-core$Shared"), L"");
}

// A declared name that resolves to no scope is an error in the log but not a refusal: the write
// goes on under the bare id Loose, and a read through the page finds it there, again without
// regard to case.
TEST_F(DialogPropertyBankViewTest, UnresolvableDeclaredIdsAreUsedAsPassed) {
    const auto page = view(std::make_shared<IdMap>(), {{L"Loose", L""}});
    page->setValue(L"Loose", L"v");
    EXPECT_TRUE(log_.has("Error: DialogPropertyBankView: could not resolve property.  Id: Loose"));
    EXPECT_EQ(bank_->getValue(L"Loose"), L"v");
    EXPECT_EQ(page->getValue(L"loose"), L"v");
}

TEST_F(DialogPropertyBankViewTest, ListedIdsAreThoseThatYieldAProperty) {
    const auto page = view(std::make_shared<IdMap>(IdMap{{L"Beta", L""}, {L"Missing", L""}}), {{L"InstallDir", L""}});
    // Beta comes from the read map and InstallDir from the write map, both listed as bare
    // lower-case names. Missing is declared too, but the bank has no such property, so it is left
    // out.
    EXPECT_EQ(*page->getPropertyIds(), (std::vector<std::wstring>{L"beta", L"installdir"}));
}

TEST(DialogPropertyBankViewDeathTest, NeedsAContext) {
    // EXPECT_DEATH matches its pattern against standard error, so the log is sent there first. The
    // comma joins both steps into the one statement the macro runs, and the parentheses in the
    // pattern are escaped because it is a regular expression.
    EXPECT_DEATH((propstest::LogToStandardError(),
                  CreateDialogPropertyBankView(nullptr, nullptr, std::make_shared<IdMap>(), nullptr)),
                 "bankToFilter.get\\(\\) != NULL");
}

}  // namespace
