// PropertyResolverTest.cpp — resolving plain names to their declaring scope, and the banks
// that InstallData composes.
#include "PropsTestSupport.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>

#include <gtest/gtest.h>

namespace {

// Resolves plain property names against a small install model and reads and writes through the
// banks that InstallData chains together. A resolver looks at the scope it is given: a DU sees its
// own declarations and those of the DUs it requires, the product sees its own and those from the
// feature tree, and exactly one declaration must be found. The bank tests then fix the order in
// which overlay, cache, base, defaults and specials answer. Log text is checked along with
// results, because a failed lookup and a conflict both return an empty id.
const std::wstring kProduct = L"$$product";
// Scopes are passed as full revisioned ids, with object model and revision, while the resolved id
// names the DU without either.
const std::wstring kAlpha = L"alpha-4.0-core-32,1";
const std::wstring kBeta = L"beta-4.0-core-nu,2";

class PropertyResolverTest : public ::testing::Test {
protected:
    // Declared first so that it is built before the model and the resolver and destroyed after
    // them; what they log in between goes to the temporary file.
    propstest::CapturedLog log_;
    propstest::ModelFixture model_;
    // Its initializer reads model_, so it has to be declared after it.
    PropertyResolver resolver_{model_.index, model_.product};
};

TEST_F(PropertyResolverTest, ResolvesToTheReferenceIdOfTheOneDeclaringDU) {
    struct Case { const wchar_t* id; std::wstring scope; const wchar_t* expected; };
    const Case cases[] = {
        {L"InstallDir", kAlpha, L"alpha-4.0-core$InstallDir"},   // own declaration, no object model or revision
        {L"INSTALLDIR", kAlpha, L"alpha-4.0-core$INSTALLDIR"},   // A to Z ignore case
        {L"Beta", kAlpha, L"beta-4.0-core$Beta"},                // a required DU's declaration
        {L"Beta", kBeta, L"beta-4.0-core$Beta"},
        {L"InstallDir", kProduct, L"alpha-4.0-core$InstallDir"}, // from the feature tree
        {L"InstallDir", L"", L"alpha-4.0-core$InstallDir"},     // the empty scope is the product
        {L"ProductOnly", kProduct, L"_$ProductOnly"},
        {L"ProductOnly", kAlpha, L""},                           // the product's own are not seen from a DU
        {L"InstallDir", kBeta, L""},                             // beta does not require alpha
        {L"Gamma", kProduct, L""},                               // outside the feature tree
        {L"$debug", kAlpha, L"$debug"},                          // not plain: unchanged
        {L"a$b", kProduct, L"a$b"},
        {L"b$", kProduct, L"b$"},
    };
    for (const Case& c : cases) {
        // Copies each wide character into one narrow character, which is enough for the plain
        // ASCII ids in the table.
        SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
        EXPECT_EQ(resolver_.ResolvePropertyId(c.id, c.scope), c.expected);
    }
}

TEST_F(PropertyResolverTest, MissingDeclarationsAreLoggedAtInfo) {
    // An empty result is how a failed lookup is reported; it is an expected outcome, so the log
    // must mention it without an error prefix.
    EXPECT_EQ(resolver_.ResolvePropertyId(L"Nothing", kProduct), L"");
    EXPECT_TRUE(log_.has("P-Resolver: No declarations found for property: Nothing"));
    EXPECT_FALSE(log_.has("Error:"));
}

TEST_F(PropertyResolverTest, TheScopeUnderscoreIsNoDU) {
    // Unlike the empty scope and $$product, the text _ is taken for a DU id here, so even a
    // property of the product is not found under it.
    EXPECT_EQ(resolver_.ResolvePropertyId(L"ProductOnly", L"_"), L"");
    EXPECT_TRUE(log_.has("Error: PropertyResolver::GetPotentialDeclaringDUs(): could not find du model for _"));
    // Without clearing, the error from the first call would still match and the check below could
    // not tell whether the lookup was repeated.
    log_.clear();
    EXPECT_EQ(resolver_.ResolvePropertyId(L"Shared", L"_"), L"");  // the scope is remembered, not looked up again
    EXPECT_FALSE(log_.has("could not find du model"));
    EXPECT_TRUE(log_.has("No declarations found for property: Shared"));
}

TEST_F(PropertyResolverTest, ConflictsAreErrorsOnlyWhenResolving) {
    // Alpha declares Shared and also requires beta, which declares it too, so two scopes qualify
    // and none is chosen.
    EXPECT_EQ(resolver_.ResolvePropertyId(L"Shared", kAlpha), L"");
    EXPECT_TRUE(log_.has("Error: Multiple property declarations found for property: Shared in the following scopes:"));
    EXPECT_TRUE(log_.has("Error: \t\talpha-4.0-core"));
    EXPECT_TRUE(log_.has("Error: \t\tbeta-4.0-core"));

    log_.clear();
    EXPECT_FALSE(resolver_.IsDeclared(L"Shared", kAlpha));
    EXPECT_TRUE(log_.has("Multiple property declarations found for property: Shared"));
    // Each scope line starts with two tabs, so the count shows that both scopes are listed. The
    // same lines are written as with ResolvePropertyId, but without the error prefix, since asking
    // is not a failure.
    EXPECT_EQ(log_.count("\t\t"), 2);
    EXPECT_FALSE(log_.has("Error:"));

    log_.clear();
    // Both is declared by the product and by alpha, which is in the feature tree. The product has
    // no DU id to print, so it appears as <product-level>.
    EXPECT_EQ(resolver_.GetQualifiedId(L"Both", kProduct), L"Both");  // unchanged when it cannot qualify
    EXPECT_TRUE(log_.has("Error: \t\t<product-level>"));
    EXPECT_TRUE(log_.has("Error: \t\talpha-4.0-core"));
}

// Ids that are not plain count as declared without any declaration behind them: neither x nor y
// exists in the model. This matches ResolvePropertyId, which hands such ids back unchanged. Gamma
// is plain and alpha does not require its DU, so it is not declared there.
TEST_F(PropertyResolverTest, DeclaredMeansQualifiable) {
    EXPECT_TRUE(resolver_.IsDeclared(L"Beta", kAlpha));
    EXPECT_TRUE(resolver_.IsDeclared(L"x$y", kAlpha));
    EXPECT_TRUE(resolver_.IsDeclared(L"y$", kAlpha));
    EXPECT_FALSE(resolver_.IsDeclared(L"Gamma", kAlpha));
    EXPECT_EQ(resolver_.GetQualifiedId(L"Beta", kAlpha), L"beta-4.0-core$Beta");
}

// Each DU requires the other, so a walk over requirements that did not remember the DUs it had
// visited would never end. Both directions are resolved because each starts the cycle at a
// different DU. The root feature is empty: the declarations are reached through the DU index
// alone.
TEST(PropertyResolverCycleTest, RequirementCyclesEnd) {
    propstest::CapturedLog log;
    auto index = std::make_shared<InstallModel::DUMapIndex>();
    index->addDU(propstest::MakeDU(L"one-4.0-core-64,1", {{L"One"}}, {L"two-4.0-core"}));
    index->addDU(propstest::MakeDU(L"two-4.0-core-nu,1", {{L"Two"}}, {L"one-4.0-core"}));
    auto product = std::make_shared<InstallModel::Product>();
    product->setRootFeature(std::make_shared<InstallModel::Feature>());
    PropertyResolver resolver(index, product);
    EXPECT_EQ(resolver.ResolvePropertyId(L"Two", L"one-4.0-core-64,1"), L"two-4.0-core$Two");
    EXPECT_EQ(resolver.ResolvePropertyId(L"One", L"two-4.0-core-nu,1"), L"one-4.0-core$One");
}

TEST(PropertyResolverCycleTest, NeutralScopesSeeRequiredDUsOfBothObjectModels) {
    propstest::CapturedLog log;
    auto index = std::make_shared<InstallModel::DUMapIndex>();
    // The hub has the neutral object model and its references name none, so both a 64-bit and a
    // 32-bit DU must be found for it.
    index->addDU(propstest::MakeDU(L"hub-4.0-core-nu,1", {}, {L"wide-4.0-core", L"narrow-4.0-core"}));
    index->addDU(propstest::MakeDU(L"wide-4.0-core-64,1", {{L"Wide"}}));
    index->addDU(propstest::MakeDU(L"narrow-4.0-core-32,1", {{L"Narrow"}}));
    auto product = std::make_shared<InstallModel::Product>();
    product->setRootFeature(std::make_shared<InstallModel::Feature>());
    PropertyResolver resolver(index, product);
    EXPECT_EQ(resolver.ResolvePropertyId(L"Wide", L"hub-4.0-core-nu,1"), L"wide-4.0-core$Wide");
    EXPECT_EQ(resolver.ResolvePropertyId(L"Narrow", L"hub-4.0-core-nu,1"), L"narrow-4.0-core$Narrow");
    // A 64-bit scope looks its requirements up under its own object model only.
    index->addDU(propstest::MakeDU(L"hub64-4.0-core-64,1", {}, {L"narrow-4.0-core"}));
    // The DU was added after the resolver was built and is still found as a scope, since the
    // resolver shares the index. Its requirement is a 32-bit DU, hence the empty result.
    EXPECT_EQ(resolver.ResolvePropertyId(L"Narrow", L"hub64-4.0-core-64,1"), L"");
}

TEST(PropertyResolverDeathTest, NeedsAProductAndAnIndex) {
    propstest::ModelFixture model;
    // The comma expression redirects the log and then builds the resolver in the child process, so
    // the redirection does not reach the tests that follow.
    EXPECT_DEATH((propstest::LogToStandardError(), PropertyResolver(model.index, nullptr)),
                 "Property Resolver is initialized without product model.");
    EXPECT_DEATH((propstest::LogToStandardError(), PropertyResolver(nullptr, model.product)),
                 "Property Resolver is initialized without du map.");
    PropertyResolver resolver(model.index, model.product);
    // An empty id is a broken precondition and asserts, unlike an unknown name, which is logged
    // and answered with an empty text.
    EXPECT_DEATH((propstest::LogToStandardError(), resolver.ResolvePropertyId(L"", L"$$product")),
                 "Assert\\(!propId.empty\\(\\)\\) failed");
}

// ---- InstallData -----------------------------------------------------------------------

class InstallDataTest : public ::testing::Test {
protected:
    propstest::CapturedLog log_;
    propstest::ModelFixture model_;
    // Shared rather than held by value because the attribute provider is created from a shared
    // resolver.
    std::shared_ptr<PropertyResolver> resolver_ = std::make_shared<PropertyResolver>(model_.index, model_.product);
    InstallData data_{L"C:\\engine\\", L"D:\\", nullptr};
};

TEST_F(InstallDataTest, BaseBankWithoutOverlayIsTheBaseBankItself) {
    data_.GetBasePropBank()->setValue(L"k", L"v");
    EXPECT_EQ(data_.GetBasePropBank()->getValue(L"k"), L"v");
    // Compares the pointers: without an overlay, repeated calls hand out the same bank, so a value
    // set through one is seen through the next.
    EXPECT_EQ(data_.GetBasePropBank(), data_.GetBasePropBank());
    EXPECT_EQ(data_.GetPropBank()->getValue(L"K"), L"v");
    EXPECT_EQ(data_.GetEngineFolder(), L"C:\\engine\\");
    EXPECT_EQ(data_.GetBootstrapperFolder(), L"D:\\");
    EXPECT_EQ(data_.GetLogsFolder(), L"");
}

TEST_F(InstallDataTest, OverlayTakesWritesAndSpecialsAreReadLast) {
    auto base = std::make_shared<BasicPropertyBank>();
    auto overlay = std::make_shared<BasicPropertyBank>();
    auto specials = std::make_shared<BasicPropertyBank>();
    base->setValue(L"x", L"base");
    // The same id is put into base and specials with different values, so the reads below show
    // which bank is asked first.
    specials->setValue(L"x", L"special");
    specials->setValue(L"$debug", L"true");
    data_.SetBasePropBank(base);
    data_.SetSpecialPropBank(specials);

    const auto withSpecials = data_.GetPropBankWithSpecials();
    EXPECT_EQ(withSpecials->getValue(L"x"), L"base");
    EXPECT_EQ(withSpecials->getValue(L"$debug"), L"true");
    // GetPropBank leaves the specials out, so an id that exists only there reads as an empty text.
    EXPECT_EQ(data_.GetPropBank()->getValue(L"$debug"), L"");

    data_.SetOverlayPropBank(overlay);
    // The chain is fetched again after the overlay was set, and the write lands in its first bank.
    // The base keeps its own value, so the overlay can hide it without changing it.
    data_.GetPropBankWithSpecials()->setValue(L"x", L"page");
    EXPECT_EQ(overlay->getValue(L"x"), L"page");
    EXPECT_EQ(base->getValue(L"x"), L"base");
    EXPECT_EQ(data_.GetPropBank()->getValue(L"x"), L"page");
    // A chain handed out earlier does not see the new overlay.
    EXPECT_EQ(withSpecials->getValue(L"x"), L"base");
}

TEST_F(InstallDataTest, CachedValuesWinOnlyForImmutableProperties) {
    // Set before the chain is fetched, since the cached bank's precedence depends on what the
    // attributes say about each id.
    data_.SetPropertyAttributeProvider(CreatePropertyAttributeProvider(model_.product, model_.index, resolver_));
    auto cache = std::make_shared<BasicPropertyBank>();
    auto defaults = std::make_shared<BasicPropertyBank>();
    data_.SetCachedPropBank(cache);
    data_.SetDefaultPropBank(defaults);
    const auto bank = data_.GetPropBank();

    // Flags is declared isMutable "no"; Port too, but the product restates it as mutable.
    for (const wchar_t* id : {L"alpha-4.0-core$Flags", L"alpha-4.0-core$Port", L"alpha-4.0-core$Shared", L"Undeclared"}) {
        bank->setValue(id, L"current");
        cache->setValue(id, L"cached");
    }
    // Flags is immutable, so its cached value wins. Shared states no mutability and Undeclared has
    // no declaration at all; both count as mutable and keep the current value.
    EXPECT_EQ(bank->getValue(L"alpha-4.0-core$Flags"), L"cached");
    EXPECT_EQ(bank->getValue(L"alpha-4.0-core$Port"), L"current");
    EXPECT_EQ(bank->getValue(L"alpha-4.0-core$Shared"), L"current");
    EXPECT_EQ(bank->getValue(L"Undeclared"), L"current");

    // With no current value the cache answers even for an undeclared id, and before the defaults:
    // c, not d. The chain was fetched earlier but sees these writes, as it refers to the banks and
    // not to copies of their contents.
    cache->setValue(L"OnlyCached", L"c");
    defaults->setValue(L"OnlyCached", L"d");
    defaults->setValue(L"OnlyDefault", L"d");
    EXPECT_EQ(bank->getValue(L"OnlyCached"), L"c");
    EXPECT_EQ(bank->getValue(L"OnlyDefault"), L"d");
    EXPECT_EQ(bank->getProperty(L"Nowhere"), nullptr);

    // Ids from the banks are merged in lower case, sorted and without repeats: Undeclared was
    // written to both base and cache but is listed once.
    const auto ids = bank->getPropertyIds();
    EXPECT_EQ(std::count(ids->begin(), ids->end(), L"undeclared"), 1);
    EXPECT_EQ(std::count(ids->begin(), ids->end(), L"onlydefault"), 1);
    EXPECT_TRUE(std::is_sorted(ids->begin(), ids->end()));
}

TEST_F(InstallDataTest, WithoutAnAttributeProviderTheBaseWins) {
    auto cache = std::make_shared<BasicPropertyBank>();
    data_.SetCachedPropBank(cache);
    // Flags is declared immutable in the model, but without a provider the chain cannot learn
    // that, so the cached value does not win.
    data_.GetPropBank()->setValue(L"alpha-4.0-core$Flags", L"current");
    cache->setValue(L"alpha-4.0-core$Flags", L"cached");
    EXPECT_EQ(data_.GetPropBank()->getValue(L"alpha-4.0-core$Flags"), L"current");
}

TEST(InstallDataDeathTest, SpecialsChainNeedsTheSpecialBank) {
    InstallData data(L"C:\\e\\", L"C:\\b\\", nullptr);
    // No special bank was set, and building a chain over a null bank asserts instead of skipping
    // it.
    EXPECT_DEATH((propstest::LogToStandardError(), data.GetBasePropBankWithSpecials()),
                 "ithPropertyProvider.get\\(\\) != NULL");
}

}  // namespace
