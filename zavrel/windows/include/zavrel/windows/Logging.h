// Logging.h — the logging wrappers, action arguments and escaped argument lists.
//
// Loggers and contexts are passed by value: a call holds its own reference for its duration.
// Nothing here throws of its own; a logger's exception passes through.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <memory>
#include <string>

/// Logs the text unchanged at Info (2), Warning (3) or Error (4).
TIVOLT_API void LogInfo(std::shared_ptr<ILogger> logger, const CString& text);
TIVOLT_API void LogWarning(std::shared_ptr<ILogger> logger, const CString& text);
TIVOLT_API void LogError(std::shared_ptr<ILogger> logger, const CString& text);

/// Logs "<date>, <time>: <text>" at Info: the local date as "%Y/%m/%d", the time of the
/// 12-hour clock as "%I:%M:%S" (no AM or PM mark). Error reports go through it at Info too.
TIVOLT_API void LogMessage(std::shared_ptr<ILogger> logger, const CString& text);

/// Logs the text through LogMessage with every secret hidden as "****": each occurrence of
/// `secret` (when not null or empty), of every value the logger gives as an ISecretValues (an
/// engine action context: the declared hidden and password properties), and the value of every
/// connection-string password entry ("PWD=" up to the next ";" or the end, any letter case),
/// whether or not the caller named it. Nothing switches the hiding off.
TIVOLT_API void WriteLog(std::shared_ptr<ILogger> logger, const wchar_t* text, const wchar_t* secret);

/// The formatted value of the action's argument `name`; empty when it has none.
TIVOLT_API CString GetCStringArg(std::shared_ptr<IActionContext> context, const std::wstring& name);

/// Argument lists: items separated by a one-character separator, escaped so that an item may
/// hold the separator and backslashes. A list written with WriteArg reads back item by item
/// with GetArg, whatever the items hold; the last item may lack its separator.

/// Doubles every backslash, then puts a backslash before every separator.
TIVOLT_API CString EscapeSeparator(CString text, const wchar_t* separator);
/// The reverse: every backslash pair becomes one, then every backslash-separator the separator.
TIVOLT_API CString UnescapeSeparator(CString text, const wchar_t* separator);
/// Appends the escaped item and the separator.
TIVOLT_API void WriteArg(CString& list, const wchar_t* item, const wchar_t* separator);
/// Puts the escaped item and the separator in front of the list.
TIVOLT_API void PrependArg(CString& list, const wchar_t* item, const wchar_t* separator);
/// Takes the first item off the list; false when the list is empty.
TIVOLT_API bool GetArg(CString& list, CString& item, const wchar_t* separator);
/// The first item, the list left unchanged.
TIVOLT_API bool PeekArg(const CString& list, CString& item, const wchar_t* separator);
