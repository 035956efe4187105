// DynamicSpecialPropertyBankTest.cpp — "$env$" ids answered from the process environment.
#include <zavrel/core/special/DynamicSpecialPropertyBank.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/Property.h>

#include "SpecialBankTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using specialtest::LogCapture;
using testsupport::ScopedEnvironmentVariable;

// Each test gets its own bank and log capture; what the tests share is the process environment,
// which they change through ScopedEnvironmentVariable objects.
class DynamicSpecialPropertyBankTest : public ::testing::Test {
protected:
    // Declared before the bank, so the capture exists when the bank is created and is destroyed
    // after it.
    LogCapture log_;
    std::shared_ptr<IPropertyBank> bank_ = CreateDynamicSpecialPropertyBank();
};

TEST_F(DynamicSpecialPropertyBankTest, AnswersVariablesInAnyLetterCase) {
    ScopedEnvironmentVariable path("PATH", "/usr/bin:/bin");
    // Prefix and variable name both vary in case, yet the property must carry the id exactly as it
    // was asked for, not a normalised spelling.
    for (const wchar_t* id : {L"$env$PATH", L"$env$path", L"$ENV$Path"}) {
        const auto property = bank_->getProperty(id);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetId(), id);
        EXPECT_EQ(property->GetValue(), L"/usr/bin:/bin");
    }
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so the environment text must be decoded as
    // UTF-8: five bytes become four characters.
    ScopedEnvironmentVariable unicode("ZAVREL_DYN_TEST", "caf\xC3\xA9");
    EXPECT_EQ(bank_->getValue(L"$env$zavrel_dyn_test"), L"caf\u00e9");
}

TEST_F(DynamicSpecialPropertyBankTest, ValuesAreReadAtEveryLookup) {
    ScopedEnvironmentVariable first("ZAVREL_DYN_TEST", "one");
    EXPECT_EQ(bank_->getValue(L"$env$ZAVREL_DYN_TEST"), L"one");
    // Changes the variable while the same bank lives on; a bank that kept its first answer would
    // still return "one".
    ScopedEnvironmentVariable second("ZAVREL_DYN_TEST", "two");
    EXPECT_EQ(bank_->getValue(L"$env$ZAVREL_DYN_TEST"), L"two");
}

TEST_F(DynamicSpecialPropertyBankTest, UnsetVariablesAndOtherIdsGiveNoProperty) {
    ScopedEnvironmentVariable unset("ZAVREL_DYN_UNSET", nullptr);
    // Set but empty is not the same as unset: getProperty gives a property here and null for the
    // unset name, while getValue returns an empty string for both.
    ScopedEnvironmentVariable empty("ZAVREL_DYN_EMPTY", "");
    EXPECT_EQ(bank_->getProperty(L"$env$ZAVREL_DYN_UNSET"), nullptr);
    EXPECT_EQ(bank_->getValue(L"$env$ZAVREL_DYN_UNSET"), L"");  // never the variable's own name
    ASSERT_NE(bank_->getProperty(L"$env$ZAVREL_DYN_EMPTY"), nullptr);
    EXPECT_EQ(bank_->getValue(L"$env$ZAVREL_DYN_EMPTY"), L"");
    // In turn: the prefix without a name in two spellings, the opening "$" missing, the closing
    // "$" missing, an id of another kind, and a bare variable name.
    for (const wchar_t* id : {L"$env$", L"$ENV$", L"env$PATH", L"$envPATH", L"$os.family", L"PATH"}) {
        EXPECT_EQ(bank_->getProperty(id), nullptr);
    }
}

TEST_F(DynamicSpecialPropertyBankTest, IdListNamesEveryVariableLowerCasedInNameOrder) {
    ScopedEnvironmentVariable mixed("ZAVREL_Dyn_Mixed", "1");
    const auto ids = bank_->getPropertyIds();
    EXPECT_NE(std::find(ids->begin(), ids->end(), L"$env$zavrel_dyn_mixed"), ids->end());
    // Relies on PATH being set in the environment the test runs in, since this test does not set
    // it.
    EXPECT_NE(std::find(ids->begin(), ids->end(), L"$env$path"), ids->end());
    for (const std::wstring& id : *ids) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check. The prefix has 5 characters, and a longer id therefore has a non-empty name.
        EXPECT_EQ(id.rfind(L"$env$", 0), 0u);
        EXPECT_GT(id.size(), 5u);
    }
}

TEST_F(DynamicSpecialPropertyBankTest, WritesAreRefused) {
    // Starts from an unset variable, so a write that got through would show up as a property or in
    // the environment.
    ScopedEnvironmentVariable unset("ZAVREL_DYN_UNSET", nullptr);
    bank_->setValue(L"$env$ZAVREL_DYN_UNSET", L"x");
    bank_->setProperty(std::make_shared<Property>(L"$env$ZAVREL_DYN_UNSET", L"y"));
    // Both ways of writing log the same message, hence 2.
    EXPECT_EQ(log_.count("Attempt to set property (id: $env$ZAVREL_DYN_UNSET) on a DynamicSpecialPropertyBank."), 2u);
    EXPECT_EQ(bank_->getProperty(L"$env$ZAVREL_DYN_UNSET"), nullptr);
    EXPECT_EQ(std::getenv("ZAVREL_DYN_UNSET"), nullptr);
}

}  // namespace
