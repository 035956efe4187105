// ManifestUtilTest.cpp — writing one record and getting back the stored row with its key.
#include "ManifestTestSupport.h"

#include <zavrel/manifest/ManifestUtil.h>

namespace {

using manifesttest::ManifestTest;

// Checks that the ManifestUtil helpers return the row as stored, key included, both for a table
// that takes equal rows and for one that keeps a single row per revision. gtest builds a new
// fixture for each test, and the constructor makes the manifest, so keys can be expected to count
// from 1.
class ManifestUtilTest : public ManifestTest {
protected:
    ManifestUtilTest() : manifest(create()) {}
    std::shared_ptr<IManifestDB> manifest;
};

TEST_F(ManifestUtilTest, EqualTransactionsWrittenInOneSecondEachGetTheirOwnRowBack) {
    // Both adds use this one record, timestamp included, so a lookup by field values would match
    // two rows after the second add. Key 2 shows that the newer row came back.
    const ManifestDUTransaction transaction{-1, 1700000000, L"Install", L"prod", L"user", L"en", 0};
    const auto first = ManifestUtil::AddAndRetrieve(manifest, transaction);
    const auto second = ManifestUtil::AddAndRetrieve(manifest, transaction);
    EXPECT_EQ(first.pk, 1);
    EXPECT_EQ(second.pk, 2);
    EXPECT_EQ(second.productid, L"prod");
    EXPECT_EQ(second.timestamp, 1700000000);
    EXPECT_EQ(transaction.pk, -1);
    EXPECT_EQ(manifest->GetTransactions()->size(), 2u);
}

TEST_F(ManifestUtilTest, HistoryKeepsOneRowPerRevisionAndAddsForANewRevision) {
    const auto first = ManifestUtil::AddOrReplaceAndRetrieve(manifest, {-1, L"du", L"1.0", L"en", L"nu", L"1", L"C:\\a"});
    // Differs from the first record in its folder alone. The five values before it form the unique
    // group of HistoryDU, so the stored row is replaced and its key must stay the same.
    const auto replaced = ManifestUtil::AddOrReplaceAndRetrieve(manifest, {-1, L"du", L"1.0", L"en", L"nu", L"1", L"C:\\b"});
    EXPECT_EQ(replaced.pk, first.pk);
    EXPECT_EQ(replaced.duFolderLastSeen, L"C:\\b");
    ASSERT_EQ(manifest->GetHistoryDUs()->size(), 1u);
    EXPECT_EQ(manifest->GetHistoryDUs()->front().duFolderLastSeen, L"C:\\b");

    const auto otherRevision = ManifestUtil::AddOrReplaceAndRetrieve(manifest, {-1, L"du", L"1.0", L"en", L"nu", L"2", L"C:\\c"});
    EXPECT_NE(otherRevision.pk, first.pk);
    EXPECT_EQ(otherRevision.revision, L"2");
    EXPECT_EQ(manifest->GetHistoryDUs()->size(), 2u);
}

}  // namespace
