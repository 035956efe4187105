// StringHelpers.h — escaping, trailing separators, path tests and parts, the temporary folder
// and short paths, date and time texts, the computer name, locale and system-message texts,
// initialisation-file values and the conversions between wide text and UTF-8.
//
// None keeps state. Failures are reported by the result (false, 0 or an empty text) as each
// function says; nothing throws.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <cstddef>
#include <cstdint>

/// Puts a backslash before every character that is not an ASCII letter or digit.
TIVOLT_API CString EscapeNonAlpha(CString text);
/// Deletes every backslash, keeping the character after it.
TIVOLT_API CString UnEscapeNonAlpha(CString text);

/// With `remove` non-zero, removes one trailing separator; with 0, appends one when the text
/// does not end with it. An empty path is left alone.
TIVOLT_API void HandleSlash(CString& path, wchar_t separator, int remove);
/// The same on a NUL-terminated text in a buffer of `size` characters; an append that does not
/// fit leaves the buffer unchanged.
TIVOLT_API void HandleSlash(wchar_t* buffer, std::size_t size, wchar_t separator, int remove);
TIVOLT_API void AddTrailingBackSlash(CString& path);
TIVOLT_API void AddTrailingBackSlash(wchar_t* buffer, std::size_t size);
TIVOLT_API void RemoveTrailingBackSlash(CString& path);
TIVOLT_API void RemoveTrailingBackSlash(wchar_t* buffer, std::size_t size);
TIVOLT_API void RemoveTrailingForwardSlash(CString& path);
TIVOLT_API void RemoveTrailingForwardSlash(wchar_t* buffer, std::size_t size);

/// True when the path is not empty and holds only ASCII letters, digits and "_-.\:() ".
TIVOLT_API bool PathIsAscii(const wchar_t* path);
/// The temporary folder with its trailing backslash; empty on failure.
TIVOLT_API CString myGetTempPath();
/// The short form of a path. `length` receives the system's result: 0 when the path names
/// nothing (the path is returned unchanged), the needed size when the short form does not fit
/// in 260 characters (an empty text is returned), else the short form's length.
TIVOLT_API CString myGetShortPath(CString path, int& length);
/// Composes drive, directory, file name and extension (each may be null) like _wmakepath_s.
TIVOLT_API void myMakePath(CString& result, const wchar_t* drive, const wchar_t* directory, const wchar_t* fileName,
                           const wchar_t* extension);
/// Splits a path like _wsplitpath_s; null parts are skipped.
TIVOLT_API void mySplitPath(const wchar_t* path, CString* drive, CString* directory, CString* fileName,
                            CString* extension);

/// The local time as "%I:%M:%S" (12-hour clock, no AM or PM mark).
TIVOLT_API CString GetTimeString();
/// The local date as "%Y/%m/%d".
TIVOLT_API CString GetDateString();
/// The computer's name; false on failure.
TIVOLT_API bool myGetComputerName(CString& name);
/// A locale text; returns its character count with the terminator, 0 on failure.
TIVOLT_API int GetLocaleInfoW(DWORD localeId, DWORD infoType, CString& text);
/// The system's message text for an id in a language; false (and an empty text) when none.
TIVOLT_API bool GetSystemMessage(DWORD messageId, CString& text, WORD languageId);
/// An initialisation-file value read in a buffer growing by 260 characters while the value
/// fills it and the buffer is not above `maxSize`; returns the count of the last read.
TIVOLT_API DWORD myGetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                           CString& value, const wchar_t* fileName, DWORD maxSize);

/// With encoding 1, the UTF-8 bytes of the text: a UTF-16 surrogate pair as one four-byte
/// sequence, an unpaired surrogate as the three-byte sequence of its own value; otherwise empty.
TIVOLT_API CStringA WideToAnsi(const wchar_t* text, DWORD encoding);
TIVOLT_API CStringA ToAnsi(const wchar_t* text, DWORD encoding);
/// With encoding 1, the text decoded from UTF-8 (ill-formed sequences become U+FFFD);
/// otherwise, or for a null or empty input, empty.
TIVOLT_API CString AnsiToWide(const char* text, DWORD encoding);
TIVOLT_API CString AnsiToText(const char* text, DWORD encoding);
/// A copy of the text; the encoding is ignored.
TIVOLT_API CString WideToText(const wchar_t* text, DWORD encoding);
