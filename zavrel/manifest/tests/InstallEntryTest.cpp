// InstallEntryTest.cpp — the install entry key and the texts of the entry types.
#include <zavrel/manifest/IInstallState.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/InstallException.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallEntryTest, KeyIgnoresTheNameAndOrdersEntries) {
    const ResolvedID du(L"setup.product-4.0-core-nu");
    const InstallEntry product(L"p1", L"First", L"", du, InstallEntryType::Product);
    const InstallEntry renamed(L"p1", L"Other", L"", du, InstallEntryType::Product);
    const InstallEntry patch(L"p1", L"First", L"", du, InstallEntryType::Patch);
    // The parts are joined by "@": the id "p1", the empty third argument, the product DU and the
    // type text, which gives the two "@" in a row. The name is not part of it.
    EXPECT_EQ(product.GetKey(), L"p1@@setup.product-4.0-core-nu@Product");
    EXPECT_EQ(patch.GetKey(), L"p1@@setup.product-4.0-core-nu@Patch");
    EXPECT_EQ(InstallEntry().GetKey(), L"@@@Product");
    EXPECT_TRUE(product == renamed);
    EXPECT_FALSE(product < renamed || renamed < product);
    // The two keys agree up to the type, and "Patch" sorts before "Product" because 'a' comes
    // before 'r'.
    EXPECT_TRUE(patch < product);
    // A value outside the enumeration does not fail but reads as Product.
    EXPECT_EQ(InstallEntryTypeToString(static_cast<InstallEntryType>(7)), L"Product");
    EXPECT_EQ(InstallEntryTypeFromString(L"Patch"), InstallEntryType::Patch);
}

TEST(InstallEntryTest, UnknownTypeTextIsReportedAsADamagedManifest) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    // Type texts are compared exactly, so wrong case and the empty text are refused; the three
    // texts log one failed check each, counted below.
    for (const wchar_t* text : {L"patch", L"PRODUCT", L""}) {
        try {
            (void)InstallEntryTypeFromString(text);
            ADD_FAILURE() << "accepted";
        } catch (const InstallException& e) {
            EXPECT_EQ(e.code(), SqliteManifest::DamagedManifestCode);
        }
    }
    EXPECT_EQ(log.count("Damaged manifest: check failed: false"), 3);
    EXPECT_TRUE(log.contains("Unknown install entry type: \"PRODUCT\""));
}

}  // namespace
