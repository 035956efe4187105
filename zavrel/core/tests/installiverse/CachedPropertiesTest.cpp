// CachedPropertiesTest.cpp — property banks kept in the working manifest in protected form, and
// DU properties kept in the main manifest.
#include <zavrel/core/installiverse/CachedPropertyException.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/manifest/ManifestAccessException.h>

#include "HandleTestSupport.h"
#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"

namespace {

using namespace handletest;

// Sets the values one at a time in list order, so a bank holds its ids in the order a test writes
// them.
std::shared_ptr<BasicPropertyBank> bank(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
    auto b = std::make_shared<BasicPropertyBank>();
    for (const auto& [id, value] : values) b->setValue(id, value);
    return b;
}

// Gives a test an open handle on a fresh root, with the user name fixed while banks are protected
// and read back.
class CachedPropertiesTest : public HandleFixture {
protected:
    void SetUp() override {
        // The base setup has to run first: open() passes on the installData that it creates.
        HandleFixture::SetUp();
        handle = open();
        ASSERT_NE(handle, nullptr);
    }
    // As a member it is set before SetUp and outlives TearDown, so banks are stored as alice
    // unless a test overrides the name.
    testsupport::ScopedEnvironmentVariable user{"ZAVREL_OS_USER_NAME", "alice"};
};

TEST_F(CachedPropertiesTest, BanksRoundTripPerKeyAndDirectionAndAreNeverStoredInClear) {
    // Reading before any write gives an empty bank, not null.
    const auto before = handle->GetPreExecuteProperties(true);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->getPropertyIds()->empty());

    handle->CachePreExecuteProperties(bank({{L"user.password", L"Tr0ub4dor&3"}, {L"a", L"\u00e9t\u00e9"}}), true);
    handle->CachePreExecuteProperties(bank({{L"a", L"uninstall side"}}), false);
    // Property a now exists in three banks: pre-execute install, pre-execute uninstall and 0-1
    // install. Reading the right one back needs both the key and the direction.
    InstalliverseHelper::CacheProperties(bank({{L"a", L"after 0-1"}}), L"0-1", true, handle->GetWorkingManifest());

    const auto install = handle->GetPreExecuteProperties(true);
    EXPECT_EQ(install->getPropertyIds()->size(), 2u);
    EXPECT_EQ(install->getValue(L"user.password"), L"Tr0ub4dor&3");
    EXPECT_EQ(install->getValue(L"a"), L"\u00e9t\u00e9");
    EXPECT_EQ(handle->GetPreExecuteProperties(false)->getValue(L"a"), L"uninstall side");
    EXPECT_EQ(handle->GetCachedProperties(L"0-1", true)->getValue(L"a"), L"after 0-1");
    // 0-1 was written for install, so the uninstall direction must come back empty instead of
    // borrowing those values.
    EXPECT_TRUE(handle->GetCachedProperties(L"0-1", false)->getPropertyIds()->empty());

    const auto file = dump(workingFile());
    for (const char* clear : {"Tr0ub4dor", "uninstall side", "after 0-1"}) EXPECT_EQ(file.find(clear), std::string::npos) << clear;
}

TEST_F(CachedPropertiesTest, AValueThatDoesNotOpenFailsTheLoadNamingTheElement) {
    handle->CachePreExecuteProperties(bank({{L"a", L"1"}, {L"secret", L"s"}}), true);
    {
        testsupport::LogCapture log;
        // The values were stored as alice; reading them as bob makes them fail to open.
        testsupport::ScopedEnvironmentVariable other("ZAVREL_OS_USER_NAME", "bob");
        EXPECT_THROW(handle->GetPreExecuteProperties(true), CachedPropertyException);
        // Two values are stored, yet one error is expected: the failed load reports once, not once
        // per value.
        ASSERT_EQ(log.errorCount(), 1);
        EXPECT_TRUE(log.contains("of element pre-execute could not be opened")) << log.text();
    }
    // One changed character of the stored text.
    const auto manifest = handle->GetWorkingManifest();
    // The last row is taken to be secret, the second id of the bank, because the UPDATE below
    // writes the changed text to that id.
    auto row = manifest->GetProperties()->back();
    // Flips the last character and keeps the length: text ending in 7 ends in 0, and text ending
    // in 0 ends in 1, so it differs in both cases.
    const auto changed = row.value.substr(0, row.value.size() - 1) + (row.value.back() == L'0' ? L'1' : L'0');
    handletest::run("sqlite3 " + quoted(workingFile()) + " \"UPDATE TransactionProperty SET value = '" +
                    std::string(changed.begin(), changed.end()) + "' WHERE id = 'secret';\"");
    testsupport::LogCapture log;
    EXPECT_THROW(handle->GetPreExecuteProperties(true), CachedPropertyException);
    EXPECT_EQ(log.errorCount(), 1);
}

// A cache that fails on its third row leaves none of its rows, so the retry meets no clash.
TEST_F(CachedPropertiesTest, AFailedCacheLeavesNoRowsAndCanBeRetried) {
    failInsertAfter(workingFile(), "TransactionProperty", 3);
    // Taken after the trigger is planted, so both dumps contain it. The trigger's counter must
    // also roll back to 0 for the dumps to match.
    const auto before = dump(workingFile());
    const auto values = bank({{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}, {L"d", L"4"}});
    EXPECT_THROW(handle->CachePreExecuteProperties(values, true), ManifestAccessException);
    EXPECT_EQ(dump(workingFile()), before);
    // Has to precede the retry: the counter is back at 0, so the third insert would abort again.
    stopFailing(workingFile(), "TransactionProperty");
    handle->CachePreExecuteProperties(values, true);
    EXPECT_EQ(handle->GetPreExecuteProperties(true)->getPropertyIds()->size(), 4u);
}

TEST_F(CachedPropertiesTest, DUPropertiesLoadPerReferenceAndAStoredRebootRequestLoadsAsFalse) {
    const auto main = handle->GetCurrentManifest();
    main->AddCachedDUProperty({L"lib-2.0-core", L"Folder", L"C:\\Lib"});
    main->AddCachedDUProperty({L"other-1.0-core", L"Mode", L"fast"});
    main->AddCachedDUProperty({L"setup.core.prime-4.0-core", L"InstallNeedsReboot", L"true"});

    // Null means no filter. Keys join the DU and the property name with a dollar sign.
    const auto all = handle->LoadCachedDUProperties(nullptr);
    EXPECT_EQ(all->getValue(L"lib-2.0-core$Folder"), L"C:\\Lib");
    EXPECT_EQ(all->getValue(L"other-1.0-core$Mode"), L"fast");
    EXPECT_EQ(all->getValue(L"setup.core.prime-4.0-core$InstallNeedsReboot"), L"false");
    // The loaded bank stays writable, and changing one value leaves the others alone.
    all->setValue(L"setup.core.prime-4.0-core$InstallNeedsReboot", L"maybe");
    EXPECT_EQ(all->getValue(L"lib-2.0-core$Folder"), L"C:\\Lib");

    // The filter names a DU without its revision; one of the three stored properties matches.
    const auto some = handle->LoadCachedDUProperties(
        std::make_shared<const std::set<RefID>>(std::set<RefID>{RefID(L"lib-2.0-core")}));
    EXPECT_EQ(some->getPropertyIds()->size(), 1u);

    handle->RemoveDUProperties(RefID(L"lib-2.0-core"));
    // Three rows less the one of lib leave two, and the removal must leave no transaction point
    // open.
    EXPECT_EQ(main->GetCachedDUProperties()->size(), 2u);
    EXPECT_TRUE(main->GetTransactionPointStack().empty());
}

}  // namespace
