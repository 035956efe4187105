// RegistryAccessMarkTest.cpp — the per-key access marks that stand in for key security.
#include <platform/Registry.h>

#include "TempSystemRoot.h"

namespace {

using namespace platform::registry;

// Takes one key through Deny, DenyDelete and Allowed in turn. A new mark replaces the one before
// it, so the order of the steps matters.
TEST(RegistryAccessMark, DenyRefusesOpenAndDeleteOnlyOfThatKey) {
    testsupport::TempSystemRoot root;
    ASSERT_EQ(createKey(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child"), 0u);
    // Marking a key that does not exist fails and does not create it.
    EXPECT_EQ(setKeyAccess(Hive::LocalMachine, L"SOFTWARE\\Missing", KeyAccess::Deny), platform::kErrorFileNotFound);

    // The mark is set through another spelling and checked through the first, so marks must use
    // the same caseless lookup as keys.
    ASSERT_EQ(setKeyAccess(Hive::LocalMachine, L"software\\marked\\child", KeyAccess::Deny), 0u);
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child"), platform::kErrorAccessDenied);
    EXPECT_EQ(deleteKey(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child"), platform::kErrorAccessDenied);
    // The mark on the child does not spread up to its parent.
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\Marked"), 0u);
    // Values are not guarded by the mark.
    EXPECT_EQ(writeValue(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child", L"v", Value::dword(1)), 0u);

    ASSERT_EQ(setKeyAccess(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child", KeyAccess::DenyDelete), 0u);
    // Opening works again because DenyDelete has taken the place of Deny; deletion stays refused.
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child"), 0u);
    EXPECT_EQ(deleteKey(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child"), platform::kErrorAccessDenied);

    ASSERT_EQ(setKeyAccess(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child", KeyAccess::Allowed), 0u);
    EXPECT_EQ(deleteKey(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child"), 0u);
    // A key made again in its place starts without a mark.
    ASSERT_EQ(createKey(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child"), 0u);
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\Marked\\Child"), 0u);
}

TEST(RegistryAccessMark, MarksFollowTheView) {
    testsupport::TempSystemRoot root;
    // The same path in two views names two separate keys, so a mark set in one must leave the
    // other alone.
    ASSERT_EQ(createKey(Hive::LocalMachine, L"SOFTWARE\\Viewed", View::Registry32), 0u);
    ASSERT_EQ(createKey(Hive::LocalMachine, L"SOFTWARE\\Viewed", View::Registry64), 0u);
    ASSERT_EQ(setKeyAccess(Hive::LocalMachine, L"SOFTWARE\\Viewed", KeyAccess::Deny, View::Registry32), 0u);
    // With no view given, the 32-bit key is reached through WOW6432Node, while the plain path
    // leads to the unmarked 64-bit key.
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\WOW6432Node\\Viewed"), platform::kErrorAccessDenied);
    EXPECT_EQ(openKey(Hive::LocalMachine, L"SOFTWARE\\Viewed"), 0u);
}

}  // namespace
