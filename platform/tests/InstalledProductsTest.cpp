// InstalledProductsTest.cpp — installed-product records in the machine database.
#include <platform/InstalledProducts.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

// Writes, overwrites and removes the state of one product code in a temporary machine database,
// where any spelling of the code's letters reaches the same record. The steps build on one
// another, so their order matters.
TEST(InstalledProductsTest, RecordsAreFoundWithoutRegardToLetterCaseAndPerRoot) {
    testsupport::TempSystemRoot root;
    const wchar_t* code = L"{710f4c1c-cc18-4c49-8cbf-51240c89a1a2}";
    EXPECT_EQ(platform::productState(code), platform::kProductStateUnknown);
    ASSERT_EQ(platform::recordProductState(code, platform::kProductStateDefault), 0u);
    EXPECT_EQ(platform::productState(L"{710F4C1C-CC18-4C49-8CBF-51240C89A1A2}"), platform::kProductStateDefault);
    // Overwrites the record under a third spelling; had this made a second record, the lower-case
    // read below would still give the default state.
    ASSERT_EQ(platform::recordProductState(L"{710F4C1C-cc18-4C49-8CBF-51240C89A1A2}", platform::kProductStateAbsent), 0u);
    EXPECT_EQ(platform::productState(code), platform::kProductStateAbsent);
    // A code that only looks like a query part stays a plain value.
    EXPECT_EQ(platform::productState(L"' OR 1=1 --"), platform::kProductStateUnknown);
    ASSERT_EQ(platform::removeProductRecord(code), 0u);
    // Removing a record that is already gone also answers 0.
    ASSERT_EQ(platform::removeProductRecord(code), 0u);
    EXPECT_EQ(platform::productState(code), platform::kProductStateUnknown);

    ASSERT_EQ(platform::recordProductState(code, platform::kProductStateDefault), 0u);
    // The newer root takes over while the first still exists, so the record just written is out of
    // sight.
    testsupport::TempSystemRoot other;
    EXPECT_EQ(platform::productState(code), platform::kProductStateUnknown);
}
