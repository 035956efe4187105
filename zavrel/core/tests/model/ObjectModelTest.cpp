// ObjectModelTest.cpp — the DU object model and its text forms.
#include <zavrel/core/model/ObjectModel.h>

#include <LogCapture.h>

#include <gtest/gtest.h>

using testsupport::LogCapture;
using testsupport::LogToStderr;

namespace {

TEST(ObjectModel, TextFormsRoundTrip) {
    // The numbers are pinned along with the texts, so reordering the enumerators fails here. A
    // default-built model is nu, not the enumerator with value 0.
    EXPECT_EQ(ObjectModel::_64, 0);
    EXPECT_EQ(ObjectModel::_32, 1);
    EXPECT_EQ(ObjectModel::nu, 2);
    EXPECT_EQ(ObjectModel(), ObjectModel::nu);
    // Each model is turned into its text and back, which ties ToSuffix, FromString and the
    // validity check to the same three texts.
    for (const ObjectModel model : ObjectModel::GetAll()) {
        const std::wstring suffix = ObjectModel::ToSuffix(model);
        EXPECT_TRUE(ObjectModel::isValidObjectModelString(suffix));
        EXPECT_EQ(ObjectModel::FromString(suffix), model);
    }
    EXPECT_EQ(ObjectModel::ToSuffix(ObjectModel::_64), L"64");
    EXPECT_EQ(ObjectModel::ToSuffix(ObjectModel::_32), L"32");
    EXPECT_EQ(ObjectModel::ToSuffix(ObjectModel::nu), L"nu");
    const auto& all = ObjectModel::GetAll();
    // The list order is 32, 64, nu, which is not the numeric order, where 64 comes first.
    EXPECT_EQ(all[0], ObjectModel::_32);
    EXPECT_EQ(all[1], ObjectModel::_64);
    EXPECT_EQ(all[2], ObjectModel::nu);
}

TEST(ObjectModel, OnlyExactTextsAreValid) {
    // Other letter case, padding, a leading zero and trailing characters are all refused; nothing
    // is trimmed or folded.
    for (const wchar_t* text : {L"", L"NU", L"Nu", L"064", L" 32", L"32 ", L"86", L"nu,"}) {
        SCOPED_TRACE(testing::Message() << "text length " << std::wstring(text).size());
        EXPECT_FALSE(ObjectModel::isValidObjectModelString(text));
    }
}

TEST(ObjectModelDeathTest, UnknownTextLogsAndAsserts) {
    EXPECT_DEATH(
        {
            LogToStderr();
            (void)ObjectModel::FromString(L"NU");
        },
        "ObjectModel::FromString\\(\\): Unknown object model string:NU");
    // Checks the assertion line, while the case above checks the log message with the offending
    // text.
    EXPECT_DEATH({ LogToStderr(); (void)ObjectModel::FromString(L"x86"); }, "Assert\\(.*\\) failed in file");
}

TEST(ObjectModelDeathTest, UnknownValueLogsAndAsserts) {
    // The cast makes a value outside the range 0 to 2, which no suffix belongs to.
    EXPECT_DEATH(
        {
            LogToStderr();
            (void)ObjectModel::ToSuffix(static_cast<ObjectModel::Value>(7));
        },
        "ObjectModel::ToSuffix\\(\\): Unknown object model\\.");
}

}  // namespace
