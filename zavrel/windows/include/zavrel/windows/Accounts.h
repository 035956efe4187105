// Accounts.h — account names, the logon check and logon rights and privileges, over the
// platform's accounts stand-in. Results are Windows error numbers (0 success), or for the logon
// check a security status; nothing is logged and no password is kept.
//
// A right is held only when a held name matches the wanted one in length and text. A check opens
// the policy with lookup access, a grant with lookup and create-account access, so a caller that
// is no administrator can check but not grant (5).
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

/// Splits at the first backslash; a backslash in last place leaves `user` as it was.
TIVOLT_API void ParseDomainUser(const CString& account, CString& domain, CString& user);
/// 0 when the user name and password are accepted; a domain other than this computer must have
/// a known domain controller (1355 otherwise); a wrong password gives the logon-denied status.
TIVOLT_API long ValidateDomainUserBySSPI(const wchar_t* domain, const wchar_t* user, const wchar_t* password);
/// 0 held, 1168 not held, 87 empty account, or the failing step's error (1332: no such account).
TIVOLT_API long HasRightLogonAsService(const wchar_t* account);
TIVOLT_API long AddRightLogonAsService(const wchar_t* account);
TIVOLT_API long HasPrivilege(const wchar_t* privilege, const wchar_t* account);
/// Grants unless held already (then nothing is written); 0 when held afterwards.
TIVOLT_API long AddPrivilege(const wchar_t* privilege, const wchar_t* account);
TIVOLT_API long HasPrivilegeOnCurrentUser(const wchar_t* privilege);
TIVOLT_API long AddPrivilegeOnCurrentUser(const wchar_t* privilege);
