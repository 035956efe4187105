// Accounts.cpp — Linux: the accounts stand-in over the machine database (every SQL text fixed,
// names and data bound as parameters). Passwords are kept only as salted PBKDF2-HMAC-SHA256
// hashes; the handshake proves a password by an HMAC of a fresh challenge.
#include <platform/Accounts.h>
#include <platform/MachineFacts.h>
#include <platform/Registry.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include "MachineDatabase.h"
#include "MachineText.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::accounts {
namespace {

using detail::DatabaseError;
using detail::MachineSession;
using detail::Statement;
using detail::runWrite;

// Keeps accounts, their groups and rights, and domain controllers in the machine database, and
// runs a challenge handshake over the stored password hashes. Account rows are tied together by
// one upper-cased "DOMAIN\USER" key, while security identifiers carry the row number of the
// account and are turned back into that key. Reads go through runRead and changes through
// runWrite, both giving back Windows-style error numbers. In the handshake the client derives its
// key from the password and the account's salt, and the server uses the stored hash as the same
// key. The tables must have been set up before any of these calls.
constexpr int kIterations = 100000;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHashSize = 32;
constexpr std::size_t kChallengeSize = 16;
constexpr const char* kSidPrefix = "S-1-5-21-1000-";

// An empty domain stands for this computer, so "" and the computer's own name lead to the same
// account.
std::wstring domainOf(std::wstring_view domain) { return domain.empty() ? computerName() : std::wstring(domain); }
// The key that links all account tables. Upper-casing makes lookups ignore case: on a computer
// named PC, an empty domain with user "anna" gives "PC\ANNA".
std::string keyOf(std::wstring_view domain, std::wstring_view user) {
    return toUtf8(detail::upperCased(domainOf(domain) + L"\\" + std::wstring(user)));
}

// Derives the 32-byte hash that is stored for an account and also serves as the client's handshake
// key. The iteration count is not stored with the row, so changing it makes every existing hash
// stop matching. An empty result means the derivation failed, and callers that compare or store it
// check for that.
std::vector<std::uint8_t> pbkdf2(std::wstring_view password, const std::string& salt) {
    std::string text = toUtf8(password);
    std::vector<std::uint8_t> out(kHashSize);
    const int made =
        PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), kIterations, EVP_sha256(), static_cast<int>(out.size()), out.data());
    // Wipes the UTF-8 copy of the password before its memory is released; the caller's own wide
    // string is not touched.
    OPENSSL_cleanse(text.data(), text.size());
    // No hash rather than a zero one, which any password would then match.
    if (made != 1) out.clear();
    return out;
}

std::vector<std::uint8_t> hmac(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &size);
    // The buffer was made for the largest digest; it is cut to the reported length, 32 bytes for
    // SHA-256.
    out.resize(size);
    return out;
}

// Runs the work in a session and passes its result through. A DatabaseError becomes an I/O error
// number here, so callers of the public read functions see a return value for it and not an
// exception.
template <typename Work>
std::uint32_t runRead(Work&& work) {
    try {
        MachineSession session(false);
        return work(session);
    } catch (const DatabaseError&) {
        return registry::kErrorRegistryIoFailed;
    }
}

// The account key of a security identifier; empty when it names no account.
std::string keyOfSid(MachineSession& session, std::wstring_view sid) {
    const std::string text = toUtf8(sid);
    const std::size_t prefix = std::strlen(kSidPrefix);
    // Only the prefix followed by 1 to 12 decimal digits is accepted. The digit limit keeps
    // std::stoll within range, so it cannot throw on the next step: "S-1-5-21-1000-7" selects row
    // 7, while a 13-digit tail is refused.
    if (text.compare(0, prefix, kSidPrefix) != 0 || text.size() == prefix ||
        text.find_first_not_of("0123456789", prefix) != std::string::npos || text.size() - prefix > 12)
        return {};
    Statement q(session, "SELECT folded FROM accounts WHERE rowid = ?1");
    q.bind(1, static_cast<std::int64_t>(std::stoll(text.substr(prefix))));
    return q.step() ? q.columnText(0) : std::string();
}

// Fetches salt and hash for a folded key. When there is no such account it returns false and
// leaves both strings as they were.
bool readSecret(MachineSession& session, const std::string& key, std::string& salt, std::string& hash) {
    Statement q(session, "SELECT salt, hash FROM accounts WHERE folded = ?1");
    q.bind(1, key);
    if (!q.step())
        return false;
    salt = q.columnBlob(0);
    hash = q.columnBlob(1);
    return true;
}

}  // namespace

// The override only takes the right away (tests of a refusal run as root): a process that is not
// root cannot make itself an administrator through its environment.
bool isAdministrator() {
    if (::geteuid() != 0)
        return false;
    const char* forced = std::getenv("ZAVREL_ADMINISTRATOR");
    // For root, an unset, empty or "1" variable keeps the right; another value, such as "0", takes
    // it away.
    return forced == nullptr || *forced == '\0' || std::strcmp(forced, "1") == 0;
}

std::uint32_t createAccount(std::wstring_view domain, std::wstring_view user, std::wstring_view password,
                            const std::vector<Group>& groups) {
    // A backslash separates domain from user in the folded key and in the handshake's account
    // text, so a user name may not contain one.
    if (user.empty() || user.find(L'\\') != std::wstring_view::npos)
        return kErrorInvalidParameter;
    if (!isAdministrator())
        return kErrorAccessDenied;
    std::string salt(kSaltSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
        return registry::kErrorRegistryIoFailed;
    // The slow derivation is done before runWrite, so the write session does not have to wait for
    // it.
    const std::vector<std::uint8_t> hash = pbkdf2(password, salt);
    if (hash.empty())
        return registry::kErrorRegistryIoFailed;
    return runWrite([&](MachineSession& session) -> std::uint32_t {
        const std::string key = keyOf(domain, user);
        {
            // The inner scope ends this query's Statement before the insert is prepared. Asking
            // first lets a taken name be reported as kErrorUserExists and not as a violation of
            // the UNIQUE column.
            Statement q(session, "SELECT 1 FROM accounts WHERE folded = ?1");
            q.bind(1, key);
            if (q.step())
                return kErrorUserExists;
        }
        Statement insert(session, "INSERT INTO accounts(folded, domain, user, salt, hash) VALUES (?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, key)
            .bind(2, toUtf8(domainOf(domain)))
            .bind(3, toUtf8(user))
            .bindBlob(4, salt.data(), salt.size())
            .bindBlob(5, hash.data(), hash.size());
        insert.step();
        // Insertion order matters: accountGroups reads the rows back by rowid, so callers get the
        // groups in the order given here.
        for (const auto& g : groups) {
            Statement add(session, "INSERT INTO account_groups(folded, name, deny_only) VALUES (?1, ?2, ?3)");
            add.bind(1, key).bind(2, toUtf8(g.name)).bind(3, static_cast<std::int64_t>(g.denyOnly ? 1 : 0));
            add.step();
        }
        return 0;
    });
}

std::uint32_t deleteAccount(std::wstring_view domain, std::wstring_view user) {
    if (!isAdministrator())
        return kErrorAccessDenied;
    return runWrite([&](MachineSession& session) -> std::uint32_t {
        const std::string key = keyOf(domain, user);
        Statement remove(session, "DELETE FROM accounts WHERE folded = ?1");
        remove.bind(1, key);
        remove.step();
        // The folded column is unique, so the delete removed one row or none. The count must be
        // read now, because the deletes below would replace it.
        if (sqlite3_changes(session.db()) != 1)
            return kErrorNoMapping;
        // The tables declare no foreign keys, so dependent rows are removed by hand. Otherwise an
        // account created later under the same name would take over the old groups and rights.
        for (const char* sql : {"DELETE FROM account_groups WHERE folded = ?1", "DELETE FROM account_rights WHERE folded = ?1"}) {
            Statement s(session, sql);
            s.bind(1, key);
            s.step();
        }
        return 0;
    });
}

std::uint32_t accountGroups(std::wstring_view domain, std::wstring_view user, std::vector<Group>& groups) {
    return runRead([&](MachineSession& session) -> std::uint32_t {
        const std::string key = keyOf(domain, user);
        std::string salt, hash;
        // Used only as an existence test: an unknown account yields kErrorNoMapping, and a known
        // one without groups yields success with an empty list. The caller's vector is cleared
        // only after this point.
        if (!readSecret(session, key, salt, hash))
            return kErrorNoMapping;
        groups.clear();
        Statement q(session, "SELECT name, deny_only FROM account_groups WHERE folded = ?1 ORDER BY rowid");
        q.bind(1, key);
        while (q.step())
            groups.push_back({fromUtf8(q.columnText(0)), q.columnInt(1) != 0});
        return 0;
    });
}

std::uint32_t lookupAccountName(std::wstring_view account, std::wstring& sid) {
    // Splits at the first backslash: "PC\anna" gives domain "PC" and user "anna", while plain
    // "anna" leaves the domain empty and so means this computer.
    const auto slash = account.find(L'\\');
    const std::wstring_view domain = slash == std::wstring_view::npos ? std::wstring_view() : account.substr(0, slash);
    const std::wstring_view user = slash == std::wstring_view::npos ? account : account.substr(slash + 1);
    if (user.empty())
        return kErrorNoMapping;
    return runRead([&](MachineSession& session) -> std::uint32_t {
        Statement q(session, "SELECT rowid FROM accounts WHERE folded = ?1");
        q.bind(1, keyOf(domain, user));
        if (!q.step())
            return kErrorNoMapping;
        // The row number becomes the last part of the identifier, for example row 5 gives
        // "S-1-5-21-1000-5"; keyOfSid reverses this.
        sid = fromUtf8(kSidPrefix + std::to_string(q.columnInt(0)));
        return 0;
    });
}

bool checkPassword(std::wstring_view domain, std::wstring_view user, std::wstring_view password) {
    std::string salt, hash;
    const std::uint32_t found = runRead([&](MachineSession& session) -> std::uint32_t {
        return readSecret(session, keyOf(domain, user), salt, hash) ? 0 : kErrorNoMapping;
    });
    if (found != 0)
        return false;
    // The session has already ended here, so the derivation runs without holding it.
    const std::vector<std::uint8_t> computed = pbkdf2(password, salt);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Its running time does not depend on where they differ. A failed derivation counts as
    // a wrong password.
    return !computed.empty() && hash.size() == computed.size() && CRYPTO_memcmp(hash.data(), computed.data(), computed.size()) == 0;
}

std::uint32_t openPolicy(std::uint32_t access, Policy& policy) {
    constexpr std::uint32_t kReadOnly = kPolicyLookupNames | kPolicyViewLocalInformation;
    // Any requested bit beyond the two read-only ones needs an administrator. The granted mask is
    // kept in the policy, and the rights functions test it on each call.
    if ((access & ~kReadOnly) != 0 && !isAdministrator())
        return kErrorAccessDenied;
    policy.access = access;
    return 0;
}

std::uint32_t enumerateAccountRights(const Policy& policy, std::wstring_view sid, std::vector<std::wstring>& rights) {
    if ((policy.access & kPolicyLookupNames) == 0)
        return kErrorAccessDenied;
    return runRead([&](MachineSession& session) -> std::uint32_t {
        const std::string key = keyOfSid(session, sid);
        if (key.empty())
            return kErrorNoMapping;
        rights.clear();
        Statement q(session, "SELECT name FROM account_rights WHERE folded = ?1 ORDER BY rowid");
        q.bind(1, key);
        while (q.step())
            rights.push_back(fromUtf8(q.columnText(0)));
        // A known account without rights is reported as kErrorNoRights with an empty list, which
        // keeps it apart from an unknown identifier.
        return rights.empty() ? kErrorNoRights : 0;
    });
}

std::uint32_t addAccountRights(const Policy& policy, std::wstring_view sid, const std::vector<std::wstring>& rights) {
    // Both bits are required, so the masked value is compared with the whole mask; a test for
    // non-zero would accept either one alone.
    if ((policy.access & (kPolicyLookupNames | kPolicyCreateAccount)) != (kPolicyLookupNames | kPolicyCreateAccount))
        return kErrorAccessDenied;
    if (!isAdministrator())
        return kErrorAccessDenied;
    return runWrite([&](MachineSession& session) -> std::uint32_t {
        const std::string key = keyOfSid(session, sid);
        if (key.empty())
            return kErrorNoMapping;
        for (const auto& right : rights) {
            // The primary key covers account and right name, so a right the account already holds
            // is skipped without an error.
            Statement add(session, "INSERT OR IGNORE INTO account_rights(folded, name) VALUES (?1, ?2)");
            add.bind(1, key).bind(2, toUtf8(right));
            add.step();
        }
        // Counts calls, not rights: adding three rights at once raises the count by 1, and so does
        // a call whose rights were all held already.
        Statement count(session,
                        "INSERT INTO account_right_writes(folded, count) VALUES (?1, 1) "
                        "ON CONFLICT(folded) DO UPDATE SET count = count + 1");
        count.bind(1, key);
        count.step();
        return 0;
    });
}

// Gives 0 for an unknown identifier, for an account never written to and also when the database
// cannot be read.
std::uint32_t rightWrites(std::wstring_view sid) {
    std::uint32_t writes = 0;
    (void)runRead([&](MachineSession& session) -> std::uint32_t {
        const std::string key = keyOfSid(session, sid);
        Statement q(session, "SELECT count FROM account_right_writes WHERE folded = ?1");
        q.bind(1, key);
        if (q.step())
            writes = static_cast<std::uint32_t>(q.columnInt(0));
        return 0;
    });
    return writes;
}

std::uint32_t addDomainController(std::wstring_view domain, std::wstring_view controller) {
    if (!isAdministrator())
        return kErrorAccessDenied;
    return runWrite([&](MachineSession& session) -> std::uint32_t {
        // The domain is the primary key, so a second controller for the same domain replaces the
        // first. Unlike account keys, an empty domain is not turned into the computer name.
        Statement add(session, "INSERT OR REPLACE INTO domain_controllers(folded, controller) VALUES (?1, ?2)");
        add.bind(1, toUtf8(detail::upperCased(domain))).bind(2, toUtf8(controller));
        add.step();
        return 0;
    });
}

std::uint32_t findDomainController(std::wstring_view domain, std::wstring& controller) {
    return runRead([&](MachineSession& session) -> std::uint32_t {
        Statement q(session, "SELECT controller FROM domain_controllers WHERE folded = ?1");
        q.bind(1, toUtf8(detail::upperCased(domain)));
        if (!q.step())
            return kErrorNoSuchDomain;
        controller = fromUtf8(q.columnText(0));
        return 0;
    });
}

std::int32_t makeClientContext(std::wstring_view package, std::wstring_view domain, std::wstring_view user,
                               std::wstring_view password, SecurityContext& context) {
    if (package != L"NTLM")
        return kSecPackageUnknown;
    // Resetting the whole context puts the step back to 0, so a used context can start a new
    // handshake.
    context = {};
    context.domain = domainOf(domain);
    context.user = user;
    // The salt of an unknown account is random: its proof then fails at the server.
    std::string salt, hash;
    if (runRead([&](MachineSession& session) -> std::uint32_t {
            return readSecret(session, keyOf(domain, user), salt, hash) ? 0 : kErrorNoMapping;
        }) != 0) {
        salt.assign(kSaltSize, '\0');
        (void)RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size()));
    }
    // With the right password this equals the stored hash, which the server uses as its HMAC key;
    // the password itself is not kept in the context.
    context.key = pbkdf2(password, salt);
    return kSecOk;
}

// No account is named here: the server learns it from the client's proof. The server flag selects
// the branch stepContext takes.
std::int32_t makeServerContext(std::wstring_view package, SecurityContext& context) {
    if (package != L"NTLM")
        return kSecPackageUnknown;
    context = {};
    context.server = true;
    return kSecOk;
}

namespace {

// Token layout: a kind byte, then for the proof the account as UTF-8 ("domain\user"), a NUL and
// the HMAC.
enum : std::uint8_t { kNegotiate = 1, kChallenge = 2, kProof = 3 };

}  // namespace

// Advances either side by one message. The client's first call gives the 1-byte negotiate token,
// the server answers with 17 bytes (kind and 16-byte challenge), the client returns its proof and
// is finished, and the server then accepts or denies it. The output is cleared before the input is
// read, so the two must be different vectors.
std::int32_t stepContext(SecurityContext& context, const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output) {
    output.clear();
    if (!context.server) {
        if (context.step == 0) {
            context.step = 1;
            output.push_back(kNegotiate);
            return kSecContinueNeeded;
        }
        if (context.step != 1 || input.size() != 1 + kChallengeSize || input[0] != kChallenge)
            return kSecInvalidToken;
        context.step = 2;
        const std::vector<std::uint8_t> challenge(input.begin() + 1, input.end());
        const std::string account = toUtf8(context.domain + L"\\" + context.user);
        output.push_back(kProof);
        output.insert(output.end(), account.begin(), account.end());
        // The HMAC is raw bytes of any value, so the server takes the first zero after the kind
        // byte as the end of the account text.
        output.push_back(0);
        const auto proof = hmac(context.key, challenge);
        output.insert(output.end(), proof.begin(), proof.end());
        // The key is overwritten with its size unchanged, so it cannot make another proof; step 2
        // already refuses further calls on this client context.
        OPENSSL_cleanse(context.key.data(), context.key.size());
        return kSecOk;
    }
    if (context.step == 0) {
        if (input.size() != 1 || input[0] != kNegotiate)
            return kSecInvalidToken;
        context.step = 1;
        context.challenge.resize(kChallengeSize);
        if (RAND_bytes(context.challenge.data(), static_cast<int>(kChallengeSize)) != 1)
            return kSecInvalidToken;
        output.push_back(kChallenge);
        output.insert(output.end(), context.challenge.begin(), context.challenge.end());
        return kSecContinueNeeded;
    }
    if (context.step != 1 || input.empty() || input[0] != kProof)
        return kSecInvalidToken;
    // The step moves on before the proof is examined, so each challenge allows a single attempt,
    // whether it succeeds or not.
    context.step = 2;
    const auto nul = std::find(input.begin() + 1, input.end(), std::uint8_t{0});
    if (nul == input.end())
        return kSecInvalidToken;
    const std::wstring account = fromUtf8(std::string(input.begin() + 1, nul));
    const std::vector<std::uint8_t> proof(nul + 1, input.end());
    const auto slash = account.find(L'\\');
    std::string salt, hash;
    // Account text without a backslash, an unknown account and a failed database read all end in
    // the same kSecLogonDenied, so the client cannot tell them apart.
    if (slash == std::wstring::npos ||
        runRead([&](MachineSession& session) -> std::uint32_t {
            return readSecret(session, keyOf(account.substr(0, slash), account.substr(slash + 1)), salt, hash) ? 0 : 1;
        }) != 0)
        return kSecLogonDenied;
    // The server repeats the client's computation with the stored hash as key over the challenge
    // it kept from its previous step.
    const auto expected = hmac(std::vector<std::uint8_t>(hash.begin(), hash.end()), context.challenge);
    if (proof.size() != expected.size() || CRYPTO_memcmp(proof.data(), expected.data(), expected.size()) != 0)
        return kSecLogonDenied;
    return kSecOk;
}

// Uses the effective user. An id without a passwd entry is written as its number, so id 1000 on a
// computer named PC gives "PC\1000".
std::wstring currentAccountName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return computerName() + L"\\" + (entry != nullptr ? fromUtf8(entry->pw_name) : std::to_wstring(::geteuid()));
}

std::uint32_t processTokenGroups(std::vector<TokenGroup>& groups) {
    static const std::pair<const wchar_t*, const wchar_t*> kBuiltinGroups[] = {
        {L"Administrators", kAdministratorsSid}, {L"Users", kUsersSid}, {L"Guests", L"S-1-5-32-546"}, {L"Power Users", L"S-1-5-32-547"}};
    const std::wstring account = currentAccountName();
    const std::size_t slash = account.find(L'\\');
    std::vector<Group> recorded;
    const std::uint32_t read = accountGroups(account.substr(0, slash), account.substr(slash + 1), recorded);
    // A process whose user has no recorded account is normal: the list stays empty and the token
    // is built from the fixed groups alone.
    if (read != 0 && read != kErrorNoMapping)
        return read;
    std::vector<TokenGroup> token{{kEveryoneSid, false}};
    bool administrators = false;
    for (const auto& group : recorded) {
        for (const auto& [name, sid] : kBuiltinGroups) {
            // Names are matched without regard to case, and a recorded group outside the built-in
            // table adds nothing to the token.
            if (detail::upperCased(group.name) != detail::upperCased(name))
                continue;
            TokenGroup held{sid, group.denyOnly};
            // The string_view makes this compare the text of the identifiers and not their
            // addresses.
            if (sid == std::wstring_view(kAdministratorsSid)) {
                if (administrators)
                    break;
                administrators = true;
                // Recorded membership alone is not enough: without administrator rights the group
                // is still listed, but as deny-only. A repeated Administrators row is skipped
                // above, so the first one decides.
                held.denyOnly = group.denyOnly || !isAdministrator();
            }
            token.push_back(std::move(held));
        }
    }
    // An administrator's process holds the group even when the account records no membership.
    if (!administrators && isAdministrator())
        token.push_back({kAdministratorsSid, false});
    // The caller's list is replaced only here, so an early error return leaves it unchanged.
    groups = std::move(token);
    return 0;
}

}  // namespace platform::accounts

namespace platform::detail {

// IF NOT EXISTS makes repeated calls harmless. Several queries rely on the implicit rowid, for
// security identifiers and for the order of groups and rights, so these tables cannot become
// WITHOUT ROWID. The primary key of account_right_writes is what its ON CONFLICT clause needs.
void setUpAccountTables(MachineSession& session) {
    session.execute(
        "CREATE TABLE IF NOT EXISTS accounts(folded TEXT NOT NULL UNIQUE, domain TEXT NOT NULL, user TEXT NOT NULL, "
        "salt BLOB NOT NULL, hash BLOB NOT NULL);"
        "CREATE TABLE IF NOT EXISTS account_groups(folded TEXT NOT NULL, name TEXT NOT NULL, deny_only INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS account_rights(folded TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY(folded, name));"
        "CREATE TABLE IF NOT EXISTS account_right_writes(folded TEXT PRIMARY KEY, count INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS domain_controllers(folded TEXT PRIMARY KEY, controller TEXT NOT NULL);");
}

}  // namespace platform::detail
