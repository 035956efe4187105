// PropertyIdTest.cpp — property id kinds, parts and qualification; visibility helpers.
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/properties/PropertyUtil.h>

#include <zavrel/shared/StringConversion.h>

#include <LogCapture.h>

#include <gtest/gtest.h>

#include <map>


namespace {

// Checks how a property id is sorted into a kind, cut at its first dollar sign and given a scope,
// and how the PropertyUtil helpers decide whether a property is hidden. The id tests walk tables
// of input texts and expected results; in the first table each row is one IdCase, whose last five
// texts are what the getters must return. The visibility tests feed the helpers from two small
// doubles, a provider over a map and a declaration holding one text. The tests share no state.
struct IdCase {
    std::wstring id;
    PropertyIdType type;
    std::wstring scopeText, scope, name, duName, productName;
};

TEST(PropertyId, ClassifiesAndSplitsIds) {
    // The cut is at the first dollar sign: a$b$ gives scope a and name b$. A leading dollar sign
    // makes the id special, so $a$ has no scope, while a lone $ or one that stands only at the end
    // makes it invalid. The scope text _ means the product: GetScope returns nothing and the name
    // comes from GetProductPropertyName, not GetDUPropertyName. Two underscores are an ordinary
    // scope.
    const IdCase cases[] = {
        {L"", PropertyIdType::Invalid, L"", L"", L"", L"", L""},
        {L"$", PropertyIdType::Invalid, L"", L"", L"", L"", L""},
        {L"InstallDir$", PropertyIdType::Invalid, L"", L"", L"", L"", L""},
        {L"$$product", PropertyIdType::Special, L"", L"", L"", L"", L""},
        {L"$a$", PropertyIdType::Special, L"", L"", L"", L"", L""},
        {L"$debug", PropertyIdType::Special, L"", L"", L"", L"", L""},
        {L"InstallDir", PropertyIdType::Plain, L"", L"", L"", L"", L""},
        {L"_$InstallDir", PropertyIdType::Scoped, L"_", L"", L"InstallDir", L"", L"InstallDir"},
        {L"setup.core.prime-4.0-core$SetupUILanguage", PropertyIdType::Scoped, L"setup.core.prime-4.0-core",
         L"setup.core.prime-4.0-core", L"SetupUILanguage", L"SetupUILanguage", L""},
        {L"a$b$", PropertyIdType::Scoped, L"a", L"a", L"b$", L"b$", L""},
        {L"__$x", PropertyIdType::Scoped, L"__", L"__", L"x", L"x", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(L"id '" + c.id + L"'"));
        EXPECT_EQ(PropertyId::GetIdType(c.id), c.type);
        EXPECT_EQ(PropertyId::IsQualified(c.id), c.type == PropertyIdType::Scoped || c.type == PropertyIdType::Special);
        EXPECT_EQ(PropertyId::GetScopeText(c.id), c.scopeText);
        EXPECT_EQ(PropertyId::GetScope(c.id), c.scope);
        EXPECT_EQ(PropertyId::GetName(c.id), c.name);
        EXPECT_EQ(PropertyId::GetDUPropertyName(c.id), c.duName);
        EXPECT_EQ(PropertyId::GetProductPropertyName(c.id), c.productName);
    }
    // The numeric values are pinned as well, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(PropertyIdType::Scoped), 0);
    EXPECT_EQ(static_cast<int>(PropertyIdType::Invalid), 3);
}

TEST(PropertyId, QualifiesOnlyUnqualifiedIds) {
    struct Case { std::wstring id, scope, expected; };
    // Scoped and special ids come back unchanged whatever the scope, and the scope $$product is
    // written as _. Invalid ids are not refused but prefixed like plain ones: abc$ in x becomes
    // x$abc$, and an empty id becomes x$.
    const Case cases[] = {
        {L"InstallDir", L"$$product", L"_$InstallDir"},
        {L"InstallDir", L"setup.core.prime-4.0-core", L"setup.core.prime-4.0-core$InstallDir"},
        {L"$debug", L"$$product", L"$debug"},
        {L"$debug", L"x", L"$debug"},
        {L"a$b", L"$$product", L"a$b"},
        {L"a$b", L"x", L"a$b"},
        {L"abc$", L"x", L"x$abc$"},
        {L"", L"x", L"x$"},
        {L"InstallDir", L"_", L"_$InstallDir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.id + L" in " + c.scope));
        EXPECT_EQ(PropertyId::QualifyWithScope(c.id, c.scope), c.expected);
    }
    testsupport::LogCapture log;
    // The reference id is given in mixed case, yet the qualified id carries it in lower case.
    const RefID ref(L"Setup.Core.Prime-4.0-Core");
    EXPECT_EQ(PropertyId::QualifyWithRefID(L"InstallDir", ref), L"setup.core.prime-4.0-core$InstallDir");
    EXPECT_EQ(PropertyId::QualifyWithRefID(L"_$InstallDir", ref), L"_$InstallDir");
    EXPECT_EQ(PropertyId::QualifyWithRefID(L"$debug", ref), L"$debug");
}

// A provider over a fixed table: the attribute interface has no seed-backed implementation here.
class TableAttributeProvider : public IPropertyAttributeProvider {
public:
    explicit TableAttributeProvider(std::map<std::wstring, bool> hiddenById) : hiddenById_(std::move(hiddenById)) {}
    // The lookup is exact, case included, and an id missing from the table gives null rather than
    // default attributes.
    std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) const override {
        const auto found = hiddenById_.find(id);
        if (found == hiddenById_.end()) return nullptr;
        return CreatePropertyAttributes(id, found->second, true, nullptr, nullptr);
    }

private:
    std::map<std::wstring, bool> hiddenById_;
};

// Without a provider, or with one that answers null, the property counts as hidden; it is shown
// when attributes exist and say so.
TEST(PropertyUtil, IsPropertyHiddenTreatsUnknownAsHidden) {
    const auto provider = std::make_shared<TableAttributeProvider>(
        std::map<std::wstring, bool>{{L"_$Password", true}, {L"_$InstallDir", false}});
    EXPECT_TRUE(PropertyUtil::IsPropertyHidden(nullptr, L"_$InstallDir"));
    EXPECT_TRUE(PropertyUtil::IsPropertyHidden(provider, L"_$Unknown"));
    EXPECT_TRUE(PropertyUtil::IsPropertyHidden(provider, L"_$Password"));
    EXPECT_FALSE(PropertyUtil::IsPropertyHidden(provider, L"_$InstallDir"));
}

// Stands for a seed property declaration: only its hidden text matters here.
struct HiddenTextDeclaration {
    std::shared_ptr<const std::wstring> hidden;
    std::shared_ptr<const std::wstring> getHidden() const { return hidden; }
};

TEST(PropertyUtil, IsNotHiddenReadsTheDeclarationsHiddenText) {
    struct Case { const char* name; std::shared_ptr<const std::wstring> hidden; bool expected; };
    // Here the default runs the other way: an absent, blank or unrecognised text such as "maybe"
    // leaves the property visible. White space around the word is ignored, so " true" followed by
    // a tab still hides it.
    const Case cases[] = {
        {"absent", nullptr, true},
        {"empty", std::make_shared<const std::wstring>(L""), true},
        {"two blanks", std::make_shared<const std::wstring>(L"  "), true},
        {"Yes", std::make_shared<const std::wstring>(L"Yes"), false},
        {" true\t", std::make_shared<const std::wstring>(L" true\t"), false},
        {"no", std::make_shared<const std::wstring>(L"no"), true},
        {"garbage", std::make_shared<const std::wstring>(L"maybe"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto declaration = std::make_shared<HiddenTextDeclaration>(HiddenTextDeclaration{c.hidden});
        EXPECT_EQ(PropertyUtil::IsNotHidden(declaration), c.expected);
    }
}

TEST(PropertyUtilDeathTest, IsNotHiddenAssertsOnMissingDeclaration) {
    // The log is redirected inside the statement because that runs in a child process, whose error
    // output the pattern is matched against. The null pointer carries a type since the helper
    // could not deduce one from nullptr.
    EXPECT_DEATH({ testsupport::LogToStderr(); (void)PropertyUtil::IsNotHidden(std::shared_ptr<HiddenTextDeclaration>()); },
                 "Assert\\(declaration != nullptr\\) failed");
}

}  // namespace
