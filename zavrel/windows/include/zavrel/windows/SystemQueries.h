// SystemQueries.h — version comparisons and small queries of the machine that actions test
// before they act.
//
// Version parts are read as 64-bit numbers: no part wraps into another's value.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <cstdint>

/// Compares the first `depth` dot-separated parts (argument-list escapes apply); the difference
/// of the first unequal parts (first minus second, held to the range of int), 0 when equal. A
/// depth below 1 sets the last error to 87 and throws a `long` holding 87.
TIVOLT_API int VersionCompare(const wchar_t* first, const wchar_t* second, int depth);
/// -1, 0 or 1 by tokens cut at any of ",.;:# "; the version with more tokens is the larger when
/// the shared ones are equal; two versions without tokens are equal.
TIVOLT_API int compareVersionStr(const CString& first, const CString& second);
/// True when the web server's MajorVersion is at least 7.
TIVOLT_API bool isIIS7OrHigher();
/// The quoted path of the recorded Java runtime's java program ("JREPath", else "JDKPath").
TIVOLT_API bool GetJavaFromReg(CString* command);
TIVOLT_API bool isStrongPassword(CString user, CString password);
/// Sets the language id from the user's default locale; always returns false.
TIVOLT_API bool GetSupportedLocale(std::uint16_t& languageId);
/// The supported language of a language id (Chinese kept as Simplified or Traditional).
TIVOLT_API std::uint16_t SupportedLanguageOf(std::uint16_t languageId);
