// PropertyTest.cpp — the property record and its attributes.
#include <zavrel/core/properties/IPropertyAttributes.h>
#include <zavrel/core/properties/Property.h>

#include <LogCapture.h>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

// Exercises the property record, its copies, log output and refusals, and the factory for property
// attributes. A property owns its id and value, so a copy and its source can change apart; both
// write a line when destroyed, which the tests read back through a log capture. Ids must not be
// empty, whereas values and default texts may be.
TEST(Property, CloneCopiesTextsSoLaterChangesDoNotLeak) {
    LogCapture log;
    auto source = std::make_shared<Property>(L"_$InstallDir", L"C:\\Old");
    auto copy = Property::Clone(source);
    source->SetValue(L"C:\\New");
    source->SetId(L"_$Other");
    EXPECT_EQ(copy->GetId(), L"_$InstallDir");
    EXPECT_EQ(copy->GetValue(), L"C:\\Old");

    copy->SetValue(L"");
    EXPECT_EQ(copy->GetValue(), L"");
    EXPECT_EQ(source->GetValue(), L"C:\\New");
}

TEST(Property, EachObjectLogsItsOwnDestructionWithItsCurrentId) {
    LogCapture log;
    {
        auto original = std::make_shared<Property>(L"Name", L"v");
        {
            // The copy keeps the id Name although its source is renamed afterwards. It leaves the
            // inner scope first, so its line comes first. The exact comparison also shows that
            // creating, copying and renaming log nothing.
            const Property copy(original);
            original->SetId(L"Renamed");
        }
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Destroy property: Name", "Destroy property: Renamed"}));
}

TEST(Property, DumpRightAlignsTheIdInTwentyFiveColumns) {
    LogCapture log;
    {
        const Property property(L"InstallDir", L"C:\\Program Files\\App");
        property.Dump();
    }
    // Stops the test before front() is called on an empty list. The first line is the dump; the
    // destruction adds its own after it.
    ASSERT_FALSE(log.lines().empty());
    // InstallDir has ten letters, so fifteen blanks pad it to the full width.
    EXPECT_EQ(log.lines().front(), "| Property:                InstallDir = C:\\Program Files\\App");
}

TEST(PropertyDeathTest, EmptyIdsAreRefused) {
    EXPECT_DEATH({ testsupport::LogToStderr(); Property(L"", L"value"); }, "Assert\\(!id.empty\\(\\)\\) failed");
    // The property starts with a valid id so that the constructor's check passes and the assertion
    // in SetId is the one reached.
    EXPECT_DEATH(
        {
            testsupport::LogToStderr();
            Property property(L"id", L"value");
            property.SetId(L"");
        },
        "Assert\\(!newId.empty\\(\\)\\) failed");
    EXPECT_DEATH({ testsupport::LogToStderr(); Property(std::shared_ptr<const Property>()); }, "Assert\\(other != nullptr\\) failed");
}

TEST(PropertyAttributes, FactoryKeepsTheFieldsAndNullTexts) {
    auto description = std::make_shared<const std::wstring>(L"Where to install");
    const auto withTexts = CreatePropertyAttributes(L"_$InstallDir", true, false, description, nullptr);
    EXPECT_EQ(withTexts->GetId(), L"_$InstallDir");
    EXPECT_TRUE(withTexts->IsHidden());
    EXPECT_FALSE(withTexts->IsMutable());
    // Ends the test on null before the text is dereferenced.
    ASSERT_NE(withTexts->GetDescription(), nullptr);
    EXPECT_EQ(*withTexts->GetDescription(), L"Where to install");
    // Null means that no default was declared.
    EXPECT_EQ(withTexts->GetDefaultValue(), nullptr);

    const auto emptyDefault = CreatePropertyAttributes(L"x", false, true, nullptr, std::make_shared<const std::wstring>());
    ASSERT_NE(emptyDefault->GetDefaultValue(), nullptr);  // present but empty is not absent
    EXPECT_EQ(*emptyDefault->GetDefaultValue(), L"");
}

}  // namespace
