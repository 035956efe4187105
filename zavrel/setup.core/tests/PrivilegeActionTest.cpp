// PrivilegeActionTest.cpp — SetPrivilege over accounts created in a temporary system root.
#include <zavrel/setupcore/Sketto.h>

#include <platform/Accounts.h>

#include "SkettoTestSupport.h"

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

using namespace skettotest;
namespace acc = platform::accounts;

// One sequence on one set of accounts: two grants read back through the policy, then an empty
// privilege, an unknown account and a caller without administrator rights. The order matters,
// since the last step takes those rights away until the test ends.
TEST(SkettoSetPrivilege, GrantsToTheAccountOrTheCurrentUserAndFailsWhenTheGrantFails) {
    testsupport::TempSystemRoot root;
    ASSERT_EQ(acc::createAccount(L"", L"svcuser", L"pw"), 0u);
    // The name may carry a domain before a backslash, and the account is created from the part
    // after it. Without a backslash, find() gives npos, and adding 1 wraps to 0, so the whole name
    // is used.
    const std::wstring me = acc::currentAccountName();
    ASSERT_EQ(acc::createAccount(L"", me.substr(me.find(L'\\') + 1), L"pw"), 0u);

    ActionRun run = runAction(&SetPrivilege, {{L"Privilege", L"SeServiceLogonRight"}, {L"DomainUser", L"svcuser"}});
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"[SetPrivilege] sPrivilege  = SeServiceLogonRight"));
    EXPECT_TRUE(run.context->logged(Severity::Info, L"[SetPrivilege] sDomainUser = svcuser"));
    std::wstring sid;
    ASSERT_EQ(acc::lookupAccountName(L"svcuser", sid), 0u);
    acc::Policy policy;
    ASSERT_EQ(acc::openPolicy(acc::kPolicyLookupNames, policy), 0u);
    std::vector<std::wstring> rights;
    ASSERT_EQ(acc::enumerateAccountRights(policy, sid, rights), 0u);
    // Comparing the full list shows that the named right was granted and no other.
    EXPECT_EQ(rights, std::vector<std::wstring>{L"SeServiceLogonRight"});

    // An empty user stands for the current one, so the right is then looked up under that
    // account's own identifier.
    EXPECT_EQ(runAction(&SetPrivilege, {{L"Privilege", L"SeBackupPrivilege"}, {L"DomainUser", L""}}).result, 0);
    ASSERT_EQ(acc::lookupAccountName(me, sid), 0u);
    ASSERT_EQ(acc::enumerateAccountRights(policy, sid, rights), 0u);
    EXPECT_EQ(rights, std::vector<std::wstring>{L"SeBackupPrivilege"});

    // With no privilege named there is nothing to grant, which counts as success and is only
    // noted.
    ActionRun empty = runAction(&SetPrivilege, {{L"Privilege", L""}, {L"DomainUser", L"svcuser"}});
    EXPECT_EQ(empty.result, 0);
    EXPECT_TRUE(empty.context->logged(Severity::Info, L"[SetPrivilege] Empty sPrivilege"));
    ActionRun unknown = runAction(&SetPrivilege, {{L"Privilege", L"SeBackupPrivilege"}, {L"DomainUser", L"nobody"}});
    EXPECT_EQ(unknown.result, 1);
    // 1332 is the Windows code for an account name that cannot be mapped to an identifier; the 5
    // further down is access denied.
    EXPECT_TRUE(unknown.context->logged(Severity::Error, L"[SetPrivilege] grant fails (1332)"));
    testsupport::ScopedEnvironmentVariable notAdmin("ZAVREL_ADMINISTRATOR", "0");
    ActionRun denied = runAction(&SetPrivilege, {{L"Privilege", L"SeDebugPrivilege"}, {L"DomainUser", L"svcuser"}});
    EXPECT_EQ(denied.result, 1);
    EXPECT_TRUE(denied.context->logged(Severity::Error, L"[SetPrivilege] grant fails (5)"));
}
