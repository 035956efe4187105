// Accounts.cpp — account names, the logon check, rights and privileges.
#include <zavrel/windows/Accounts.h>
#include <zavrel/windows/StringHelpers.h>

#include <platform/Accounts.h>
#include <platform/LastError.h>

#include <cwctype>
#include <string>
#include <vector>

namespace acc = platform::accounts;

namespace {

constexpr long kErrorInvalidParameter = 87;
constexpr long kErrorNotFound = 1168;
constexpr wchar_t kServiceLogonRight[] = L"SeServiceLogonRight";

bool sameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

// The account split into domain and user, an empty domain being this computer; 87 for an empty
// account.
long prepare(const wchar_t* account, CString& domain, CString& user) {
    if (account == nullptr || *account == L'\0') return kErrorInvalidParameter;
    ParseDomainUser(account, domain, user);
    if (domain.IsEmpty() && !myGetComputerName(domain)) return 1;
    return 0;
}

long lookup(const CString& domain, const CString& user, std::wstring& sid) {
    return static_cast<long>(acc::lookupAccountName(domain.str() + L"\\" + user.str(), sid));
}

long CheckAccountRight(const std::wstring& right, const CString& domain, const CString& user) {
    acc::Policy policy;
    if (const auto e = acc::openPolicy(acc::kPolicyLookupNames, policy); e != 0) return static_cast<long>(e);
    std::wstring sid;
    if (const long e = lookup(domain, user, sid); e != 0) return e;
    std::vector<std::wstring> rights;
    const auto e = acc::enumerateAccountRights(policy, sid, rights);
    if (e != 0 && e != acc::kErrorNoRights) return static_cast<long>(e);
    for (const auto& held : rights)
        if (held == right) return 0;  // the whole name: a prefix is no match
    return kErrorNotFound;
}

long GrantAccountRight(const std::wstring& right, const CString& domain, const CString& user) {
    acc::Policy policy;
    if (const auto e = acc::openPolicy(acc::kPolicyLookupNames | acc::kPolicyCreateAccount, policy); e != 0)
        return static_cast<long>(e);
    std::wstring sid;
    if (const long e = lookup(domain, user, sid); e != 0) return e;
    return static_cast<long>(acc::addAccountRights(policy, sid, {right}));
}

}  // namespace

void ParseDomainUser(const CString& account, CString& domain, CString& user) {
    const int slash = account.Find(L'\\');
    if (slash < 0) {
        domain.Empty();
        user = account;
        return;
    }
    domain = account.Left(slash);
    if (slash + 1 < account.GetLength()) user = account.Mid(slash + 1);
}

long ValidateDomainUserBySSPI(const wchar_t* domain, const wchar_t* user, const wchar_t* password) {
    const std::wstring domainText = domain != nullptr ? domain : L"";
    if (!domainText.empty()) {
        CString computer;
        if (!myGetComputerName(computer)) return static_cast<long>(platform::lastError());
        if (!sameIgnoringCase(domainText, computer.str())) {
            std::wstring controller;
            if (const auto e = acc::findDomainController(domainText, controller); e != 0) return static_cast<long>(e);
        }
    }
    acc::SecurityContext client, server;
    if (const auto s = acc::makeClientContext(L"NTLM", domainText, user != nullptr ? user : L"",
                                              password != nullptr ? password : L"", client);
        s != acc::kSecOk)
        return s;
    if (const auto s = acc::makeServerContext(L"NTLM", server); s != acc::kSecOk) return s;
    std::vector<std::uint8_t> toServer, toClient;
    bool clientDone = false, serverDone = false;
    while (!clientDone || !serverDone) {
        if (!clientDone) {
            const auto s = acc::stepContext(client, toClient, toServer);
            if (s != acc::kSecOk && s != acc::kSecContinueNeeded) return s;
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

long HasRightLogonAsService(const wchar_t* account) { return HasPrivilege(kServiceLogonRight, account); }

long AddRightLogonAsService(const wchar_t* account) {
    CString domain, user;
    if (const long e = prepare(account, domain, user); e != 0) return e;
    return GrantAccountRight(kServiceLogonRight, domain, user);
}

long HasPrivilege(const wchar_t* privilege, const wchar_t* account) {
    CString domain, user;
    if (const long e = prepare(account, domain, user); e != 0) return e;
    return CheckAccountRight(privilege != nullptr ? privilege : L"", domain, user);
}

long AddPrivilege(const wchar_t* privilege, const wchar_t* account) {
    CString domain, user;
    if (const long e = prepare(account, domain, user); e != 0) return e;
    const std::wstring right = privilege != nullptr ? privilege : L"";
    if (CheckAccountRight(right, domain, user) == 0) return 0;
    return GrantAccountRight(right, domain, user);
}

long HasPrivilegeOnCurrentUser(const wchar_t* privilege) {
    return HasPrivilege(privilege, acc::currentAccountName().c_str());
}

long AddPrivilegeOnCurrentUser(const wchar_t* privilege) {
    return AddPrivilege(privilege, acc::currentAccountName().c_str());
}
