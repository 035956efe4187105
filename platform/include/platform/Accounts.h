// Accounts.h — the accounts stand-in: users of this machine and of known domains, their groups,
// logon rights and privileges, the local security policy, a domain-controller table and the
// NTLM-style logon handshake of the security support provider interface.
//
// Accounts live in the machine database: user, domain, a salted PBKDF2-HMAC-SHA256 hash of the
// password (never the password), groups with an enabled or deny-only mark, and the names of the
// rights and privileges held. An administrator is the effective user id 0, unless
// ZAVREL_ADMINISTRATOR is set to anything but "1": the override only takes the right away. Every call returns a Windows error number, or for
// the handshake a security status.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::accounts {

inline constexpr std::uint32_t kErrorNoMapping = 1332;         // no such account
inline constexpr std::uint32_t kErrorUserExists = 1316;
inline constexpr std::uint32_t kErrorNoSuchDomain = 1355;
inline constexpr std::uint32_t kErrorNoRights = 2;             // the account holds no rights at all

inline constexpr std::uint32_t kPolicyViewLocalInformation = 0x0001;
inline constexpr std::uint32_t kPolicyCreateAccount = 0x0010;
inline constexpr std::uint32_t kPolicyLookupNames = 0x0800;
inline constexpr std::uint32_t kPolicyAllAccess = 0xF0FFF;

inline constexpr std::int32_t kSecOk = 0;
inline constexpr std::int32_t kSecContinueNeeded = 0x00090312;
inline constexpr std::int32_t kSecLogonDenied = static_cast<std::int32_t>(0x8009030C);
inline constexpr std::int32_t kSecInvalidToken = static_cast<std::int32_t>(0x80090308);
inline constexpr std::int32_t kSecPackageUnknown = static_cast<std::int32_t>(0x80090305);

/// True for effective user id 0, unless ZAVREL_ADMINISTRATOR is set and not "1" (never true otherwise).
[[nodiscard]] PLATFORM_API bool isAdministrator();

struct Group {
    std::wstring name;
    bool denyOnly = false;  // false: enabled
};

/// Creates an account (an empty domain is this computer). 1316 when it exists; 5 for a caller
/// that is no administrator.
PLATFORM_API std::uint32_t createAccount(std::wstring_view domain, std::wstring_view user, std::wstring_view password,
                                         const std::vector<Group>& groups = {});
PLATFORM_API std::uint32_t deleteAccount(std::wstring_view domain, std::wstring_view user);
PLATFORM_API std::uint32_t accountGroups(std::wstring_view domain, std::wstring_view user, std::vector<Group>& groups);
/// The security identifier of "domain\user" (or "user", this computer), as "S-1-5-21-...". 1332.
PLATFORM_API std::uint32_t lookupAccountName(std::wstring_view account, std::wstring& sid);
/// True when the password is the account's.
[[nodiscard]] PLATFORM_API bool checkPassword(std::wstring_view domain, std::wstring_view user, std::wstring_view password);

/// An open local security policy with the access it was opened with.
struct Policy {
    std::uint32_t access = 0;
};
/// 5 when a caller that is no administrator asks for more than lookup and view access.
PLATFORM_API std::uint32_t openPolicy(std::uint32_t access, Policy& policy);
/// The rights held; 2 when none at all; 5 without lookup access.
PLATFORM_API std::uint32_t enumerateAccountRights(const Policy& policy, std::wstring_view sid,
                                                  std::vector<std::wstring>& rights);
/// Adds the rights (held ones stay); 5 without create-account access.
PLATFORM_API std::uint32_t addAccountRights(const Policy& policy, std::wstring_view sid,
                                            const std::vector<std::wstring>& rights);
/// How many times rights were written for the account (a check never writes).
[[nodiscard]] PLATFORM_API std::uint32_t rightWrites(std::wstring_view sid);

/// The domain-controller table: a domain this machine can reach.
PLATFORM_API std::uint32_t addDomainController(std::wstring_view domain, std::wstring_view controller);
/// 0 with the controller's name, or 1355.
PLATFORM_API std::uint32_t findDomainController(std::wstring_view domain, std::wstring& controller);

/// The logon handshake. A client context is made from an identity, a server context from
/// nothing; tokens pass between them until both answer 0. The client's token proves the
/// password (an HMAC of the server's challenge under the password's hash) and never holds it.
struct SecurityContext {
    bool server = false;
    int step = 0;
    std::wstring domain, user;
    std::vector<std::uint8_t> key;        // client: the password's hash under the account's salt
    std::vector<std::uint8_t> challenge;  // server: the challenge sent
};
PLATFORM_API std::int32_t makeClientContext(std::wstring_view package, std::wstring_view domain, std::wstring_view user,
                                            std::wstring_view password, SecurityContext& context);
PLATFORM_API std::int32_t makeServerContext(std::wstring_view package, SecurityContext& context);
/// One round of either side: reads the peer's token (empty the first time), writes its own.
PLATFORM_API std::int32_t stepContext(SecurityContext& context, const std::vector<std::uint8_t>& input,
                                      std::vector<std::uint8_t>& output);

/// The account running the process, as "<computer>\<login name>".
PLATFORM_API std::wstring currentAccountName();

/// Security identifiers of the built-in groups.
inline constexpr wchar_t kEveryoneSid[] = L"S-1-1-0";
inline constexpr wchar_t kAdministratorsSid[] = L"S-1-5-32-544";
inline constexpr wchar_t kUsersSid[] = L"S-1-5-32-545";

/// One group of a process's access token.
struct TokenGroup {
    std::wstring sid;
    bool denyOnly = false;  ///< held for deny only: the group grants nothing (a process that is not elevated)
};

/// The groups of this process's access token, in token order: Everyone; then the built-in
/// groups ("Administrators", "Users", "Guests", "Power Users") recorded for the account running
/// the process (currentAccountName), with their marks. The Administrators group is enabled only
/// in an administrator's process (isAdministrator) whose account does not hold it for deny
/// only; a recorded membership in a process that is no administrator is held for deny only, as
/// a token that is not elevated holds it. kErrorRegistryIoFailed when the records cannot be read.
PLATFORM_API std::uint32_t processTokenGroups(std::vector<TokenGroup>& groups);

}  // namespace platform::accounts
