// AccountsTest.cpp — the accounts stand-in in a temporary system root: hashes only, lookup,
// policy access for administrators and others, rights, domain controllers, the handshake.
#include <platform/Accounts.h>
#include <platform/MachineFacts.h>
#include <platform/Utf8.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

namespace acc = platform::accounts;

namespace {

// Runs the handshake to its end; the last status.
std::int32_t logon(const std::wstring& domain, const std::wstring& user, const std::wstring& password) {
    // Both contexts live in this one process and pass tokens through two buffers, each named for
    // the side that reads it. A context that cannot be made ends the logon with that status.
    acc::SecurityContext client, server;
    if (const auto s = acc::makeClientContext(L"NTLM", domain, user, password, client); s != 0) return s;
    if (const auto s = acc::makeServerContext(L"NTLM", server); s != 0) return s;
    std::vector<std::uint8_t> toServer, toClient;
    bool clientDone = false, serverDone = false;
    std::vector<std::int32_t> statuses;
    // The client steps first, with an empty `toClient`, and its output is the server's input in
    // the same round. Any status other than done or continue is returned at once, so a refusal
    // reaches the caller from whichever side reports it.
    while (!clientDone || !serverDone) {
        if (!clientDone) {
            const auto s = acc::stepContext(client, toClient, toServer);
            if (s != acc::kSecOk && s != acc::kSecContinueNeeded) return s;
            // A side that reports `kSecOk` is not stepped again, while the other may still need a
            // round to take the last token. The loop therefore ends only when both flags are set.
            clientDone = s == acc::kSecOk;
        }
        if (!serverDone) {
            const auto s = acc::stepContext(server, toServer, toClient);
            if (s != acc::kSecOk && s != acc::kSecContinueNeeded) return s;
            serverDone = s == acc::kSecOk;
        }
    }
    return 0;
}

}  // namespace

TEST(Accounts, HashedPasswordsLookupAndLogon) {
    testsupport::TempSystemRoot root;
    // The `true` on the second group must come back as `denyOnly`, and the group order must hold,
    // since `groups[1]` is checked below.
    ASSERT_EQ(acc::createAccount(L"", L"svcuser", L"S3cret-pass!", {{L"Users", false}, {L"Administrators", true}}), 0u);
    // An empty domain and this computer's name mean the same place, and names compare without
    // case, so `SVCUSER` collides with `svcuser`.
    EXPECT_EQ(acc::createAccount(platform::computerName(), L"SVCUSER", L"x"), acc::kErrorUserExists);
    std::wstring sid, again;
    ASSERT_EQ(acc::lookupAccountName(L"svcuser", sid), 0u);
    ASSERT_EQ(acc::lookupAccountName(platform::computerName() + L"\\SvcUser", again), 0u);
    EXPECT_EQ(sid, again);
    // The account exists, but the domain is not this computer's, so the lookup must fail instead
    // of falling back to the bare name.
    EXPECT_EQ(acc::lookupAccountName(L"Nobody\\svcuser", again), acc::kErrorNoMapping);
    std::vector<acc::Group> groups;
    ASSERT_EQ(acc::accountGroups(L"", L"svcuser", groups), 0u);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[1].denyOnly);
    EXPECT_TRUE(acc::checkPassword(L"", L"svcuser", L"S3cret-pass!"));
    // Only the case of the first letter differs: unlike account names, passwords compare exactly.
    EXPECT_FALSE(acc::checkPassword(L"", L"svcuser", L"s3cret-pass!"));
    EXPECT_EQ(logon(L"", L"svcuser", L"S3cret-pass!"), 0);
    EXPECT_EQ(logon(L"", L"svcuser", L"wrong"), acc::kSecLogonDenied);
    // An unknown user gets the same status as a wrong password, so the answer does not tell which
    // of the two it was.
    EXPECT_EQ(logon(L"", L"nobody", L"S3cret-pass!"), acc::kSecLogonDenied);
    // The machine database holds no password.
    std::ifstream db(root.path() / "machine.sqlite", std::ios::binary);
    // The file is read as raw bytes, so the search does not depend on how the tables are laid out.
    const std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("S3cret-pass!"), std::string::npos);
}

TEST(Accounts, PolicyAccessAndRights) {
    testsupport::TempSystemRoot root;
    ASSERT_EQ(acc::createAccount(L"", L"svcuser", L"pw"), 0u);
    std::wstring sid;
    ASSERT_EQ(acc::lookupAccountName(L"svcuser", sid), 0u);
    acc::Policy lookup, grant;
    ASSERT_EQ(acc::openPolicy(acc::kPolicyLookupNames, lookup), 0u);
    std::vector<std::wstring> rights;
    // A known account without rights answers with its own error, not with success and an empty
    // list.
    EXPECT_EQ(acc::enumerateAccountRights(lookup, sid, rights), acc::kErrorNoRights);
    // 5 is the Windows code for access denied. The refused call must also leave no trace, which
    // the write count below confirms.
    EXPECT_EQ(acc::addAccountRights(lookup, sid, {L"SeServiceLogonRight"}), 5u) << "lookup access cannot grant";
    ASSERT_EQ(acc::openPolicy(acc::kPolicyLookupNames | acc::kPolicyCreateAccount, grant), 0u);
    ASSERT_EQ(acc::addAccountRights(grant, sid, {L"SeServiceLogonRight"}), 0u);
    // Granting a right that is already held succeeds. The list still shows it once, while
    // `rightWrites` counts both granted calls and so gives 2.
    ASSERT_EQ(acc::addAccountRights(grant, sid, {L"SeServiceLogonRight"}), 0u);
    ASSERT_EQ(acc::enumerateAccountRights(lookup, sid, rights), 0u);
    EXPECT_EQ(rights, std::vector<std::wstring>{L"SeServiceLogonRight"});
    EXPECT_EQ(acc::rightWrites(sid), 2u);
    // An unknown SID answers "no mapping", which keeps it apart from a known account that has no
    // rights.
    EXPECT_EQ(acc::enumerateAccountRights(lookup, L"S-1-5-21-1000-999", rights), acc::kErrorNoMapping);
    {
        // The override lasts to the end of this block, so the domain controller checks below run
        // with the former setting again.
        testsupport::ScopedEnvironmentVariable notAdmin("ZAVREL_ADMINISTRATOR", "0");
        EXPECT_FALSE(acc::isAdministrator());
        acc::Policy p;
        EXPECT_EQ(acc::openPolicy(acc::kPolicyAllAccess, p), 5u);
        EXPECT_EQ(acc::openPolicy(acc::kPolicyLookupNames | acc::kPolicyCreateAccount, p), 5u);
        EXPECT_EQ(acc::openPolicy(acc::kPolicyLookupNames, p), 0u);
        // `grant` was opened while the process still counted as administrator. The right is
        // checked again at the call, so an open policy does not carry it over.
        EXPECT_EQ(acc::addAccountRights(grant, sid, {L"SeBackupPrivilege"}), 5u);
        EXPECT_EQ(acc::createAccount(L"", L"other", L"pw"), 5u);
    }
    std::wstring dc;
    EXPECT_EQ(acc::findDomainController(L"CORP", dc), acc::kErrorNoSuchDomain);
    ASSERT_EQ(acc::addDomainController(L"Corp", L"dc1.corp"), 0u);
    // Stored as `Corp` and asked for as `CORP`: domain names are found without regard to case.
    ASSERT_EQ(acc::findDomainController(L"CORP", dc), 0u);
    EXPECT_EQ(dc, L"dc1.corp");
}

// The override only takes the administrator's right away: a process that is not root gains
// nothing by setting it, so it cannot open the policy for a grant.
TEST(Accounts, OverrideMakesNoAdministratorOfAnOrdinaryUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    // The changes of identity and environment stay in the child, so the test process remains root
    // for the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A bit mask that becomes the exit code: 1 and 2 name one failed check each, 3 means both
        // failed. 100 lies outside the mask and means the identity could not be changed.
        int failures = 0;
        // The group goes first: once the effective user is no longer root, the process may not
        // change its group to this one.
        if (::setegid(65534) != 0 || ::seteuid(65534) != 0)
            ::_exit(100);
        ::setenv("ZAVREL_ADMINISTRATOR", "1", 1);
        if (acc::isAdministrator())
            failures |= 1;
        acc::Policy p;
        if (acc::openPolicy(acc::kPolicyLookupNames | acc::kPolicyCreateAccount, p) != 5u)
            failures |= 2;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // `WEXITSTATUS` has a meaning only after a normal exit, so a child ended by a signal must fail
    // here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: called an administrator; 2: policy opened for a grant";
}
