// RawArgumentsTest.cpp — argument providers and the property references of raw arguments,
// against the resolver and banks of the sample package with a DU of test actions.
#include "SequenceTestSupport.h"

#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/RawArgFormatter.h>

#include "sequence/DUActionContexts.h"

namespace {

using namespace sequencetest;

// Checks how bracketed property references in raw argument text are replaced or collected, and how
// argument providers and action contexts build on that. The bank, resolver, scope and log come
// from ActionMachine, where Port defaults to 6400 and Secret to s3cret. A provider hands out raw
// text such as "[Port]", and the context then formats it against the bank. Tests compare the
// logged lines as well as the answers, because malformed text shows up only as an error line and
// not as a failure.
class RawArgumentsTest : public ActionMachine {
protected:
    /// The Error lines logged after `from` characters of the log, without their marker.
    std::vector<std::string> errorsSince(std::size_t from) {
        std::vector<std::string> errors;
        const std::string text = log.text().substr(from);
        for (std::size_t at = text.find("Error: "); at != std::string::npos; at = text.find("Error: ", at + 1)) {
            const std::size_t end = text.find_first_of("\r\n", at);
            // The marker is 7 characters long. For "Error: abc" followed by a line break, at is 0
            // and end is 10, so 3 characters from position 7 are taken. A last line without a
            // break runs to the end of the text.
            errors.push_back(text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7));
        }
        return errors;
    }
    // The result is dereferenced unchecked, so Format has to answer non-null for every input used
    // here, even where the text comes out empty.
    std::wstring format(const std::wstring& raw) { return *RawArgFormatter::Format(raw, bank, scope, resolver); }
};

TEST_F(RawArgumentsTest, ReferencesAreReplacedAndMalformedTextKeptLiterally) {
    bank->setValue(L"_$AdminPassword", L"pw");  // declared by the product only
    // In "[a[b]c]" the first "]" closes the first "[", so the reference is named "a[b". It has no
    // value and becomes empty, which leaves "c]". An empty pair keeps the whole text as it was,
    // including the valid [Port] after it, while an unclosed bracket keeps only the part from that
    // bracket on.
    struct Case {
        const char* name;
        std::wstring raw, formatted;
        std::vector<std::string> errors;
    } cases[] = {
        {"in scope", L"a[Port]b", L"a6400b", {}},
        {"product fallback", L"a[AdminPassword]b", L"apwb",
         {"Couldn't resolve property: AdminPassword from scope " + std::string(scope.begin(), scope.end()),
          "*** HACK: Falling back to resolve at product level, as: _$AdminPassword"}},
        {"literal bracket", L"[[]Port]", L"[Port]", {}},
        {"empty pair", L"a[]b[Port]", L"a[]b[Port]", {"No property enclosed in raw argument brackets: []"}},
        {"unclosed", L"x[Port]a[Port", L"x6400a[Port", {"Unclosed bracket in raw argument: x[Port]a[Port"}},
        {"no nesting", L"[a[b]c]", L"c]", {}},
        {"stray closing", L"a]b", L"a]b", {}},
        {"unset special", L"<[$not.set]>", L"<>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps the lines of earlier cases, so its length is noted first and only what
        // this case adds is compared.
        const std::size_t from = log.text().size();
        EXPECT_EQ(format(c.raw), c.formatted);
        EXPECT_EQ(errorsSince(from), c.errors);
    }
    // An unset name starting with "$" gives empty text without this line; an ordinary unset name
    // gives empty text and logs it.
    EXPECT_FALSE(log.contains("property not set yet: $not.set"));
    EXPECT_EQ(format(L"[Unset]"), L"");
    EXPECT_TRUE(log.contains("RawArgFormatter - property not set yet: Unset"));
}

TEST_F(RawArgumentsTest, IdsOfReferencesAreCollectedQualified) {
    // Repeated references stay in the list and "[[]" adds no id. The qualified form of Port drops
    // the "-64" of the scope, and a name found nowhere is kept as written.
    const auto ids = RawArgFormatter::CollectPropertyIds(L"[Port][[]][AdminPassword][Port][Nope]", scope, resolver);
    EXPECT_EQ(*ids, (std::vector<std::wstring>{L"test.actions-4.0-core$Port", L"_$AdminPassword",
                                               L"test.actions-4.0-core$Port", L"Nope"}));
    EXPECT_TRUE(log.contains("Error: *** FIXME: Falling back to resolve at product scope, as: _$AdminPassword"));
    EXPECT_TRUE(log.contains("Error: *** FIXME: Can't decide how to resolve property id, using: Nope"));
    // Malformed text gives an empty list, never a null one. In "[][Port]" even the valid reference
    // after the empty pair is not collected.
    EXPECT_TRUE(RawArgFormatter::CollectPropertyIds(L"a[Port", scope, resolver)->empty());
    EXPECT_TRUE(RawArgFormatter::CollectPropertyIds(L"[][Port]", scope, resolver)->empty());
}

TEST_F(RawArgumentsTest, ProvidersAnswerByNameAndContextType) {
    const auto map = CreateMapArgProvider({{L"InstallDir", L"C:\\x"}, {L"installdir", L"later"}, {L"Port", L"1"}});
    EXPECT_EQ(*map->GetArg(L"INSTALLDIR"), L"later");  // keys that lower-case alike: the later wins
    EXPECT_EQ(*map->GetArg(L"port"), L"1");
    // An unknown name is answered with a null pointer, which keeps it distinct from an argument
    // whose value is empty.
    EXPECT_EQ(map->GetArg(L"other"), nullptr);
    EXPECT_EQ(CreateEmptyArgProvider()->GetArg(L"port"), nullptr);

    struct Case {
        ContextType type;
        const wchar_t* text;
    } cases[] = {{ContextType::ActionContext, L"ActionContext"},
                 {ContextType::ProductContext, L"ProductContext"},
                 {ContextType::UIContext, L"UIContext"},
                 {static_cast<ContextType>(9), L"*** Unrecognized ContextType ***"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The wrapper answers the context type itself and turns any other name of "$" plus text
        // into a reference, so "$x" becomes "[$x]" for later formatting. Other names go to the
        // map.
        const auto provider = CreateSequenceExecutorArgProvider(map, c.type);
        EXPECT_EQ(*provider->GetArg(L"$INTERNAL.ContextType"), c.text);
        EXPECT_EQ(*provider->GetArg(L"$x"), L"[$x]");
        EXPECT_EQ(*provider->GetArg(L"PORT"), L"1");
        EXPECT_EQ(provider->GetArg(L"$"), nullptr);  // a lone "$" is an ordinary name
    }
}

TEST_F(RawArgumentsTest, AContextFormatsEachArgumentOnceAndWritesQualifiedIds) {
    const auto context = CreateDefaultActionContext(
        bank, CreateSequenceExecutorArgProvider(CreateMapArgProvider({{L"port", L"[Port]"}}), ContextType::ActionContext),
        InstallLogLogger::GetInstallLogLogger(), resolver, scope, nullptr);
    // The map answers "[Port]" and the context formats that to the bank's 6400.
    EXPECT_EQ(*context->GetArgument(L"port"), L"6400");
    context->SetProperty(L"Port", L"7000");  // declared in the scope: written under its qualified id
    EXPECT_EQ(bank->getValue(L"test.actions-4.0-core$Port"), L"7000");
    EXPECT_EQ(*context->GetArgument(L"port"), L"6400");  // the first answer is kept
    EXPECT_EQ(*context->GetArgument(L"$zavrel$folder"), kEngineFolder);
    context->SetProperty(L"Loose", L"v");  // not declared anywhere: written as named
    EXPECT_EQ(bank->getValue(L"Loose"), L"v");
    const auto unknown = context->GetArgument(L"unknown");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(*unknown, L"");
    (void)context->GetArgument(L"unknown");
    // The argument was read twice but is reported once, so the empty answer for an unknown name is
    // kept like any other.
    EXPECT_EQ(log.count("Error: Attempt to read non-context argument: unknown"), 1);
    EXPECT_FALSE(context->IsCanceled());
}

TEST_F(RawArgumentsTest, AContextGivesTheValuesOfItsDeclaredSecrets) {
    // "Secret" is declared hidden (default "s3cret"), "Port" declared visible; the names of the
    // others say password or say nothing.
    bank->setValue(L"_$AdminPassword", L"pw");
    // Neither its name nor a declaration marks this value as secret, so it must stay out of the
    // lists below.
    bank->setValue(L"Loose", L"visible");
    bank->setValue(L"$user.passwd", L"s3cret-and-more");
    bank->setValue(L"$debug", L"true");  // reveals nothing here
    // An empty value is left out of the secrets even though its name says password.
    bank->setValue(L"$empty.password", L"");
    const auto secretsOf = [&](std::shared_ptr<IPropertyAttributeProvider> declarations) {
        const auto context = CreateDefaultActionContext(bank, CreateMapArgProvider({}), InstallLogLogger::GetInstallLogLogger(),
                                                        resolver, scope, nullptr, nullptr, std::move(declarations));
        const auto secrets = std::dynamic_pointer_cast<ISecretValues>(context);
        EXPECT_NE(secrets, nullptr);
        // A failed cast gives an empty list, so the comparison fails instead of dereferencing
        // null.
        return secrets ? *secrets->GetSecretValues() : std::vector<std::wstring>{};
    };
    // The values are expected longest first, here 15, 6 and 2 characters, so "s3cret-and-more"
    // precedes "s3cret", which is its beginning.
    EXPECT_EQ(secretsOf(attributes), (std::vector<std::wstring>{L"s3cret-and-more", L"s3cret", L"pw"}));
    // Without declarations only the names that say password are known.
    EXPECT_EQ(secretsOf(nullptr), (std::vector<std::wstring>{L"s3cret-and-more", L"pw"}));

    // An action with outputs gets the context wrapped; the wrapper gives the same values.
    const auto inner = CreateDefaultActionContext(bank, CreateMapArgProvider({}), InstallLogLogger::GetInstallLogLogger(),
                                                  resolver, scope, nullptr, nullptr, attributes);
    const auto wrapped = std::make_shared<DUSequenceExecutor::ActionWithOutputContext>(
        inner, std::make_shared<const SequenceExecutorUtil::TextMap>());
    // The cast starts from the IActionContext interface, so it works only if the wrapper itself
    // implements ISecretValues.
    const auto wrappedSecrets = std::dynamic_pointer_cast<ISecretValues>(std::shared_ptr<IActionContext>(wrapped));
    ASSERT_NE(wrappedSecrets, nullptr);
    EXPECT_EQ(*wrappedSecrets->GetSecretValues(), (std::vector<std::wstring>{L"s3cret-and-more", L"s3cret", L"pw"}));

    // A value written by the action a moment ago is answered too.
    bank->setValue(L"test.actions-4.0-core$Secret", L"changed!");
    // With 8 characters the new value takes the middle place, and the old default is gone from the
    // list.
    EXPECT_EQ(secretsOf(attributes), (std::vector<std::wstring>{L"s3cret-and-more", L"changed!", L"pw"}));
}

}  // namespace
