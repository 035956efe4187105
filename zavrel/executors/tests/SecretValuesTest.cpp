// SecretValuesTest.cpp — the engine context's hidden values as an action in the agent sees them:
// asked over a real agent's connection on every call, each once and the longest first.
#include "ExecutorTestSupport.h"

#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/executors/Kelvash.h>

#include <platform/Utf8.h>

#include "LogCapture.h"

#include <gtest/gtest.h>

using executortest::EngineFolder;
using executortest::RecordingContext;

namespace {

using Texts = std::vector<std::wstring>;

/// An engine context that hides `secrets`, given in its own order; setting a property whose
/// name begins with "Hidden." adds its value, as declaring a property hidden does.
class SecretContext final : public RecordingContext, public ISecretValues {
public:
    Texts secrets;
    int asked = 0;

    void SetProperty(const std::wstring& name, const std::wstring& value) override {
        RecordingContext::SetProperty(name, value);
        if (name.rfind(L"Hidden.", 0) == 0) secrets.push_back(value);
    }
    std::shared_ptr<std::vector<std::wstring>> GetSecretValues() override {
        ++asked;
        return std::make_shared<std::vector<std::wstring>>(secrets);
    }
};

/// The values "Secret" was set to after "Round" `round`.
Texts secretsOfRound(const RecordingContext& context, const std::wstring& round) {
    Texts values;
    std::wstring current;
    for (const auto& [name, value] : context.properties) {
        if (name == L"Round") current = value;
        if (name == L"Secret" && current == round) values.push_back(value);
    }
    return values;
}

TEST(SecretValuesInTheAgent, EachCallAsksTheEngineContextAfresh) {
    EngineFolder engine;
    const std::wstring emoji = L"\u00e9t\u00e9\U0001F600";  // beyond the BMP: two UTF-16 units
    struct Case {
        const char* name;
        Texts secrets;
        Texts firstRound;   // as the action in the agent sees them
        Texts secondRound;  // after the action set "Hidden.Late"
    };
    const Case cases[] = {
        {"blanks, semicolons and non-ASCII, each once and longest first",
         {L"a;b", L"pass word", L"", L" lead", emoji, L"trail ", L"a;b", L"Q9"},
         {L"pass word", L"trail ", L" lead", emoji, L"a;b", L"Q9"},
         {L"late; value", L"pass word", L"trail ", L" lead", emoji, L"a;b", L"Q9"}},
        {"an empty list, then the value set during the run", {}, {}, {L"late; value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_shared<SecretContext>();
        context->arguments[L"$zavrel$folder"] = EngineFolder::kEngineFolder;
        context->secrets = c.secrets;
        testsupport::LogCapture log(engine.root());
        ASSERT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kAgentActions, L"RecordSecrets")), 0)
            << log.text();
        EXPECT_EQ(secretsOfRound(*context, L"1"), c.firstRound);
        EXPECT_EQ(secretsOfRound(*context, L"2"), c.secondRound);
        EXPECT_EQ(context->asked, 2);
        // Neither side writes a value to the engine's log or to the context's lines.
        for (const auto& value : c.secondRound) {
            EXPECT_FALSE(log.contains(platform::toUtf8(value))) << platform::toUtf8(value);
            EXPECT_FALSE(context->logged(value)) << platform::toUtf8(value);
        }
    }

    // A context that is no ISecretValues: the agent's context still is one, and has nothing to hide.
    auto plain = engine.context();
    ASSERT_EQ(GetKelvash(L"")->ExecuteAction(plain, executortest::actionData(EngineFolder::kAgentActions, L"RecordSecrets")), 0);
    Texts rounds;
    for (const auto& [name, value] : plain->properties)
        if (name == L"Round") rounds.push_back(value);
    EXPECT_EQ(rounds, (Texts{L"1", L"2"}));
    EXPECT_EQ(secretsOfRound(*plain, L"1"), Texts{});
    EXPECT_EQ(secretsOfRound(*plain, L"2"), Texts{});
}

}  // namespace
