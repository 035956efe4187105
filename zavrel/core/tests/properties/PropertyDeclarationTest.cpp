// PropertyDeclarationTest.cpp — declared attributes, default values and bank dumps.
#include "PropsTestSupport.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>

#include <gtest/gtest.h>

namespace {

// Base for the lookup tests and, through DumpTest, for the dump tests. The log is built before the
// model, and the resolver last because its initialiser reads the model.
class PropertyDeclarationTest : public ::testing::Test {
protected:
    // Takes a bare, scoped or product id: the resolver settles the scope first, then the
    // declaration is looked up. The result is null when either step fails.
    std::shared_ptr<IPropertyAttributes> attributesOf(const std::wstring& id) {
        return PropertyUtil::GetPropertyAttributes(id, model_.product, model_.index, resolver_, ObjectModel::nu);
    }

    propstest::CapturedLog log_;
    propstest::ModelFixture model_;
    std::shared_ptr<PropertyResolver> resolver_ = std::make_shared<PropertyResolver>(model_.index, model_.product);
};

TEST_F(PropertyDeclarationTest, AttributesFollowTheDeclarationsWords) {
    // The resolved field is the id that the attributes must carry, which differs from the one
    // asked for when a bare name went in, as with Beta and ProductOnly.
    struct Case { const wchar_t* id; bool hidden; bool isMutable; const wchar_t* resolved; };
    const Case cases[] = {
        {L"alpha-4.0-core$Flags", true, false, L"alpha-4.0-core$Flags"},  // hidden "Yes", isMutable "no"
        {L"alpha-4.0-core$Odd", false, true, L"alpha-4.0-core$Odd"},      // "maybe" is no false word
        {L"Beta", false, true, L"beta-4.0-core$Beta"},                    // no texts; resolved first
        {L"_$Secret", true, true, L"_$Secret"},                           // product declaration
        {L"ProductOnly", false, true, L"_$ProductOnly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
        const auto attributes = attributesOf(c.id);
        ASSERT_NE(attributes, nullptr);
        EXPECT_EQ(attributes->IsHidden(), c.hidden);
        EXPECT_EQ(attributes->IsMutable(), c.isMutable);
        // Attributes report the id after resolving, so a caller can pass this one on where a
        // qualified id is required.
        EXPECT_EQ(attributes->GetId(), c.resolved);
    }
    // The default comes back as a pointer so that a declaration without one (null) differs from
    // one with an empty text.
    ASSERT_NE(attributesOf(L"Beta")->GetDefaultValue(), nullptr);
    EXPECT_EQ(*attributesOf(L"Beta")->GetDefaultValue(), L"b");
}

// A restatement in the product replaces the DU's declaration as a whole. What it leaves out
// becomes absent and is not filled in from the DU.
TEST_F(PropertyDeclarationTest, ProductRestatementOverridesTheDUDeclaration) {
    // Port: the DU says isMutable "no", the product restates it "yes" and gives no default.
    const auto port = attributesOf(L"alpha-4.0-core$Port");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->IsMutable());
    EXPECT_EQ(port->GetDefaultValue(), nullptr);
    // InstallDir: the restatement hides it and, having no description, drops the DU's.
    const auto dir = attributesOf(L"ALPHA-4.0-CORE$installdir");
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(dir->IsHidden());
    EXPECT_EQ(dir->GetDescription(), nullptr);
    // Flags has no restatement: the DU's own values stay.
    EXPECT_TRUE(attributesOf(L"alpha-4.0-core$Flags")->IsHidden());
}

// Two kinds of failure both give null but are logged differently: a name that fits no single scope
// is an error, while a known scope without such a declaration is only noted.
TEST_F(PropertyDeclarationTest, MissingDeclarationsAndUnresolvableIdsGiveNull) {
    EXPECT_EQ(attributesOf(L"Shared"), nullptr);  // declared by alpha and beta
    EXPECT_TRUE(log_.has("Error: PropertyUtil::GetPropertyAttributes: Could not resolve scope for id: Shared"));

    log_.clear();
    EXPECT_EQ(attributesOf(L"_$Nothing"), nullptr);
    EXPECT_TRUE(log_.has("PropertyUtil::GetPropertyAttributes: No declaration found for product property.  Id: _$Nothing"));

    log_.clear();
    EXPECT_EQ(attributesOf(L"alpha-4.0-core$Nothing"), nullptr);
    EXPECT_TRUE(log_.has("No declaration found for du property.  Id: alpha-4.0-core$Nothing"));
    // The id was passed fully qualified, so the message has no resolved form to add.
    EXPECT_FALSE(log_.has("(resolved to: "));
    EXPECT_FALSE(log_.has("Error:"));

    EXPECT_EQ(attributesOf(L"$debug"), nullptr);  // special ids have no DU scope
}

// There is one lookup for DU declarations and one for product declarations, and each returns null
// for the other's ids. Neither resolves names, so the scope has to be in the id already.
TEST_F(PropertyDeclarationTest, DeclarationLookupsByScope) {
    EXPECT_NE(PropertyUtil::GetPropertyDeclaration(L"alpha-4.0-core$SHARED", model_.index), nullptr);
    EXPECT_NE(PropertyUtil::GetPropertyDeclaration(L"alpha-4.0-core$Shared", model_.index, ObjectModel::_32), nullptr);
    // Alpha's declaration is found for _32 and when no architecture is given, but not for _64: the
    // argument narrows the search.
    EXPECT_EQ(PropertyUtil::GetPropertyDeclaration(L"alpha-4.0-core$Shared", model_.index, ObjectModel::_64), nullptr);
    EXPECT_EQ(PropertyUtil::GetPropertyDeclaration(L"_$Both", model_.index), nullptr);
    EXPECT_EQ(PropertyUtil::GetPropertyDeclaration(L"Both", model_.index), nullptr);
    EXPECT_NE(PropertyUtil::GetProductPropertyDeclaration(L"_$both", model_.product), nullptr);
    EXPECT_EQ(PropertyUtil::GetProductPropertyDeclaration(L"alpha-4.0-core$Both", model_.product), nullptr);

    // This lookup takes a resolver but does not accept a bare name: Port gives null and an error,
    // and the qualified id finds the product's restatement in any letter case.
    EXPECT_EQ(PropertyUtil::GetPropertyDeclarationRef(L"Port", model_.product, resolver_), nullptr);
    EXPECT_TRUE(log_.has("Error: PropertyUtil::GetPropertyDeclarationRef: Unresolved id passed as resolved id.  Id: Port"));
    EXPECT_NE(PropertyUtil::GetPropertyDeclarationRef(L"alpha-4.0-core$PORT", model_.product, resolver_), nullptr);
}

// A basic bank treats the second pair as one id, so this comparison and a bank lookup can disagree
// on letters beyond ASCII.
TEST_F(PropertyDeclarationTest, IdsEqualFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(PropertyUtil::IdsEqual(L"InstallDir", L"INSTALLDIR"));
    EXPECT_FALSE(PropertyUtil::IdsEqual(L"\u00c4", L"\u00e4"));
}

TEST_F(PropertyDeclarationTest, DefaultsOfTheFeatureTreeAndTheProduct) {
    // A null set leaves the choice of DUs to the function: beta's default is loaded and gamma's is
    // not. An empty set, used further down, means no DUs at all.
    const auto bank = GetDefaultProperties(nullptr, model_.product, model_.index, resolver_);
    EXPECT_EQ(bank->getValue(L"beta-4.0-core$Beta"), L"b");
    EXPECT_EQ(bank->getValue(L"_$ProductOnly"), L"p");
    // The restatement of Port gives no default, so alpha's "80" is not loaded; InstallDir's
    // restatement gives none either.
    EXPECT_EQ(bank->getProperty(L"alpha-4.0-core$Port"), nullptr);
    EXPECT_EQ(bank->getProperty(L"alpha-4.0-core$InstallDir"), nullptr);
    EXPECT_EQ(bank->getProperty(L"gamma-4.0-core$Gamma"), nullptr);

    log_.clear();
    const auto onlyProduct =
        GetDefaultProperties(std::make_shared<std::set<RevisionedID>>(), model_.product, model_.index, resolver_);
    EXPECT_TRUE(log_.has("No default properties loaded for dus..."));
    // The product's own defaults do not depend on the set of DUs, so they are loaded even when
    // that set is empty.
    EXPECT_EQ(*onlyProduct->getPropertyIds(), std::vector<std::wstring>{L"_$productonly"});

    log_.clear();
    auto unknown = std::make_shared<std::set<RevisionedID>>();
    unknown->insert(RevisionedID(L"ghost-4.0-core-nu,1"));
    // An id that the model does not know is logged and the call still returns, so one bad entry
    // does not end the run.
    GetDefaultProperties(unknown, model_.product, model_.index, resolver_);
    EXPECT_TRUE(log_.has("Error: GetDefaultProperties -- could not load du model for du with id: ghost-4.0-core-nu,1"));
}

// ---- Dumps: secrets never appear in clear ------------------------------------------------

class DumpTest : public PropertyDeclarationTest {
protected:
    // One entry for each rule of the dump: declared hidden, declared visible, undeclared,
    // undeclared with a telling name, and special.
    void SetUp() override {
        bank_->setValue(L"alpha-4.0-core$Flags", L"hidden-flags");       // declared hidden
        bank_->setValue(L"_$Secret", L"product-secret");                 // declared hidden
        bank_->setValue(L"beta-4.0-core$Beta", L"visible-beta");         // declared, not hidden
        bank_->setValue(L"AdminPassword", L"pa55word");                   // undeclared, named a password
        bank_->setValue(L"Undeclared", L"loose-value");                  // undeclared
        bank_->setValue(L"$product.uitext.dir", L"special-value");
        // Filling the bank logs lines too; they are dropped so that the counts below cover the
        // dump alone.
        log_.clear();
    }
    // The provider is read from the member on each call, which lets a test clear it before
    // dumping.
    void dump() { PropertyUtil::DumpPropertyBank(bank_, provider_); }

    std::shared_ptr<BasicPropertyBank> bank_ = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<IPropertyAttributeProvider> provider_ =
        CreatePropertyAttributeProvider(model_.product, model_.index, resolver_);
};

TEST_F(DumpTest, HiddenAndUndeclaredValuesAreMasked) {
    dump();
    EXPECT_TRUE(log_.has("+====== DUMP FOR PROPERTYBANK ======="));
    EXPECT_TRUE(log_.has("| Number of properties: 6"));
    EXPECT_TRUE(log_.has("visible-beta"));
    for (const char* secret : {"hidden-flags", "product-secret", "pa55word", "loose-value", "special-value"}) {
        EXPECT_FALSE(log_.has(secret)) << secret;
    }
    // Of the six entries, Beta is shown and four are masked: Flags, Secret, AdminPassword and
    // Undeclared. The special id makes up the sixth; its value does not appear, and it adds no
    // mask to the count.
    EXPECT_EQ(log_.count("= ********"), 4);
    EXPECT_TRUE(log_.has("+===================================="));
}

// The switch is a property in the dumped bank itself. It takes Undeclared out of the four masked
// entries and leaves three; AdminPassword is undeclared as well but stays masked because of its
// name.
TEST_F(DumpTest, DebugModeRevealsOnlyUndeclaredValuesNeverSecrets) {
    bank_->setValue(L"$debug", L"true");
    log_.clear();
    dump();
    EXPECT_TRUE(log_.has("loose-value"));
    EXPECT_TRUE(log_.has("visible-beta"));
    for (const char* secret : {"hidden-flags", "product-secret", "pa55word"}) EXPECT_FALSE(log_.has(secret)) << secret;
    EXPECT_EQ(log_.count("= ********"), 3);
}

// Without a provider the dump cannot tell what is declared hidden, so it masks Beta too, which
// makes five. The debug switch, set here to yes, does not lift this.
TEST_F(DumpTest, WithoutAProviderEverythingIsMasked) {
    provider_ = nullptr;
    bank_->setValue(L"$debug", L"yes");
    log_.clear();
    dump();
    for (const char* value : {"hidden-flags", "product-secret", "pa55word", "loose-value", "visible-beta"}) {
        EXPECT_FALSE(log_.has(value)) << value;
    }
    EXPECT_EQ(log_.count("= ********"), 5);
}

// A value of a megabyte (a response file's long line) shows its first 512 characters and its
// length, however often a dump meets it; a hidden one of the same length still shows nothing.
TEST_F(DumpTest, ALongValueIsShownCutShortAndAHiddenOneNotAtAll) {
    // 1u << 20 is 1048576, the length that the shortened line has to report.
    bank_->setValue(L"beta-4.0-core$Beta", std::wstring(1u << 20, L'v'));
    bank_->setValue(L"_$Secret", std::wstring(1u << 20, L's'));
    log_.clear();
    dump();
    dump();
    // The count is 2 because the bank was dumped twice, and both dumps must cut the value in the
    // same way.
    EXPECT_EQ(log_.count("| Property:        beta-4.0-core$Beta = " + std::string(512, 'v') + "... (1048576 characters)"), 2);
    // Eight in a row, because a single s also occurs in ordinary log text.
    EXPECT_FALSE(log_.has("ssssssss"));
    // Two cut values take 1024 characters, which leaves ample room for the other lines, while one
    // uncut value would go far past the limit.
    EXPECT_LT(log_.text().size(), 8000u);
}

}  // namespace
