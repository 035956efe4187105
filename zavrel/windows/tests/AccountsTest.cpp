// AccountsTest.cpp — account names, logons and rights over accounts the tests create in a
// temporary system root.
#include <zavrel/windows/Accounts.h>
#include <zavrel/windows/StringHelpers.h>

#include <platform/Accounts.h>
#include <platform/Utf8.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>

namespace acc = platform::accounts;

// Both outputs start as "before", which shows what the call writes: "joe" clears the domain, while
// "CORP\" sets the domain and leaves the user as it was. The split is at the first backslash, so
// "a\b\c" gives "a" and "b\c".
TEST(TivoltAccounts, ParseDomainUser) {
    struct Case { const wchar_t* account; const wchar_t* domain; const wchar_t* user; };
    const Case cases[] = {{L"CORP\\joe", L"CORP", L"joe"}, {L"joe", L"", L"joe"}, {L"CORP\\", L"CORP", L"before"},
                          {L"a\\b\\c", L"a", L"b\\c"}};
    for (const auto& c : cases) {
        CString domain = L"before", user = L"before";
        ParseDomainUser(c.account, domain, user);
        EXPECT_EQ(domain.str(), c.domain) << platform::toUtf8(c.account);
        EXPECT_EQ(user.str(), c.user) << platform::toUtf8(c.account);
    }
}

TEST(TivoltAccounts, LogonsAcceptedAndRefused) {
    testsupport::TempSystemRoot root;
    ASSERT_EQ(acc::createAccount(L"", L"svcuser", L"Pa55word!"), 0u);
    ASSERT_EQ(acc::createAccount(L"CORP", L"joe", L"corp-pw"), 0u);
    CString computer;
    ASSERT_TRUE(myGetComputerName(computer));
    std::wstring lowerComputer = computer.str();
    // The computer name in lower case must still select the local account, so the comparison of
    // that name ignores case.
    for (auto& c : lowerComputer) c = static_cast<wchar_t>(std::towlower(c));
    EXPECT_EQ(ValidateDomainUserBySSPI(L"", L"svcuser", L"Pa55word!"), 0);
    EXPECT_EQ(ValidateDomainUserBySSPI(lowerComputer.c_str(), L"svcuser", L"Pa55word!"), 0);
    EXPECT_EQ(ValidateDomainUserBySSPI(L"", L"svcuser", L"pa55word!"), acc::kSecLogonDenied);
    // The account and password are right, yet the logon is refused as an unknown domain until a
    // controller is registered below. Registering it as "corp" serves "CORP" too.
    EXPECT_EQ(ValidateDomainUserBySSPI(L"CORP", L"joe", L"corp-pw"), static_cast<long>(acc::kErrorNoSuchDomain));
    ASSERT_EQ(acc::addDomainController(L"corp", L"dc1"), 0u);
    EXPECT_EQ(ValidateDomainUserBySSPI(L"CORP", L"joe", L"corp-pw"), 0);
    EXPECT_EQ(ValidateDomainUserBySSPI(L"CORP", L"joe", L"Pa55word!"), acc::kSecLogonDenied);
}

TEST(TivoltAccounts, RightsGrantedOnceAndMatchedWhole) {
    testsupport::TempSystemRoot root;
    ASSERT_EQ(acc::createAccount(L"", L"svcuser", L"pw"), 0u);
    std::wstring sid;
    ASSERT_EQ(acc::lookupAccountName(L"svcuser", sid), 0u);
    EXPECT_EQ(HasRightLogonAsService(L""), 87);
    // The result codes separate the cases: 87 for an empty account, 1332 for an account that does
    // not exist, 1168 for an existing account without the right.
    EXPECT_EQ(HasRightLogonAsService(L"nobody"), 1332);
    EXPECT_EQ(HasPrivilege(L"SeBackupPrivilege", L"svcuser"), 1168) << "no rights at all";
    EXPECT_EQ(acc::rightWrites(sid), 0u);
    // A held right that is a longer name with the wanted one as its prefix is no match.
    ASSERT_EQ(AddPrivilege(L"SeServiceLogonRightX", L"svcuser"), 0);
    EXPECT_EQ(HasRightLogonAsService(L"svcuser"), 1168);
    EXPECT_EQ(HasPrivilege(L"SeServiceLogon", L"svcuser"), 1168);
    CString computer;
    ASSERT_TRUE(myGetComputerName(computer));
    // The right is granted through the name qualified with the computer and then found through the
    // bare name, so both must lead to the same account.
    ASSERT_EQ(AddRightLogonAsService((computer.str() + L"\\svcuser").c_str()), 0);
    EXPECT_EQ(HasRightLogonAsService(L"svcuser"), 0);
    // Taken after the first grant, this count makes a second write visible even though
    // AddPrivilege returns 0 either way.
    const auto writes = acc::rightWrites(sid);
    EXPECT_EQ(AddPrivilege(L"SeServiceLogonRight", L"svcuser"), 0);
    EXPECT_EQ(acc::rightWrites(sid), writes) << "a held right is not written again";
    {
        // The variable is overridden for this block only; the grants to the current user further
        // down need the administrator state back.
        testsupport::ScopedEnvironmentVariable notAdmin("ZAVREL_ADMINISTRATOR", "0");
        EXPECT_EQ(HasRightLogonAsService(L"svcuser"), 0) << "a check needs lookup access only";
        EXPECT_EQ(AddPrivilege(L"SeBackupPrivilege", L"svcuser"), 5);
    }
    const std::wstring me = acc::currentAccountName();
    // The part after the backslash is the user name. For a name without one, find returns npos,
    // npos + 1 wraps to 0, and the whole name is used.
    ASSERT_EQ(acc::createAccount(L"", me.substr(me.find(L'\\') + 1), L"pw"), 0u);
    EXPECT_EQ(HasPrivilegeOnCurrentUser(L"SeDebugPrivilege"), 1168);
    EXPECT_EQ(AddPrivilegeOnCurrentUser(L"SeDebugPrivilege"), 0);
    EXPECT_EQ(HasPrivilegeOnCurrentUser(L"SeDebugPrivilege"), 0);
}
