// AgentProtocol.h — the wire form shared by the executor and the agent: names of messages,
// calls, replies, severities and results, and the count-lengths-texts marshalling of a list.
//
// A list of N texts is marshalled as "N", then " <length>" per element (in UTF-16 code units),
// then " <text>" per element; the empty list is "0". Wide strings hold code points here, so a
// character beyond the Basic Multilingual Plane counts two units.
//
// Error contract: unmarshalling never throws; malformed text yields an empty list (or the
// elements before the faulty one) and one line per fault at Error through the given logger.
#pragma once

#include <zavrel/shared/ILogger.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace AgentProtocol {

using Message = std::vector<std::wstring>;

inline const std::wstring kActionContextCall = L"ACTION_CONTEXT_CALL";
inline const std::wstring kActionContextReturn = L"ACTION_CONTEXT_RETURN";
inline const std::wstring kActionReturn = L"ACTION_RETURN";
/// In an agent session, the executor's request for the next action: the action id, source type,
/// library and entry point (what a single agent's command line carries), the executor's working
/// folder (as encodeHostText gives it), the values of the context arguments "$du.dir",
/// "$zavrel$folder" and "$du.actionsdir" (what the run reads first, read by the executor just
/// before), then the executor's environment entries at that moment, each as encodeHostText gives
/// it. The agent answers it as a single agent answers its connection: context calls, then one
/// ACTION_RETURN.
inline const std::wstring kActionRequest = L"ACTION_REQUEST";
/// The index of the first folder argument ("$du.dir") in an action request.
inline constexpr std::size_t kActionRequestFolderArguments = 6;
/// The elements of an action request before its environment entries.
inline constexpr std::size_t kActionRequestFixedElements = 9;
inline const std::wstring kMessageFormatError = L"MESSAGEFORMAT_ERROR";

inline const std::wstring kCallLogMessage = L"ActionContext_LogMessage";
inline const std::wstring kCallGetArgument = L"ActionContext_GetArgument";
inline const std::wstring kCallSetProperty = L"ActionContext_SetProperty";
inline const std::wstring kCallPercentComplete = L"ActionContext_PercentComplete";
inline const std::wstring kCallIsCanceled = L"ActionContext_IsCanceled";
inline const std::wstring kCallRaiseUserError = L"UserErrorHandler_RaiseUserError";
/// Asks for the values the engine's context hides in logs; answered with kReturnWstrings.
inline const std::wstring kCallGetSecretValues = L"SecretValues_GetSecretValues";

inline const std::wstring kReturnVoid = L"Return_void";
inline const std::wstring kReturnBool = L"Return_bool";
inline const std::wstring kReturnWstring = L"Return_wstring";
inline const std::wstring kReturnNull = L"Return_null";
/// A list of texts: the name, then each text as one element (none for the empty list).
inline const std::wstring kReturnWstrings = L"Return_wstrings";

/// Severity names in ILogger order (Trace ... Error).
inline const std::wstring kSeverityNames[] = {L"Severity_Trace", L"Severity_Debug", L"Severity_Info",
                                              L"Severity_Warning", L"Severity_Error"};
/// Action result names in ActionResult order (Success ... UnsupportedType).
inline const std::wstring kActionResultNames[] = {L"ACTION_RESULT_SUCCESS", L"ACTION_RESULT_FAILED",
                                                  L"ACTION_RESULT_ROLLBACK", L"ACTION_RESULT_UNSUPPORTEDTYPE"};
/// The name the agent sends for a result outside 0 to 3; the executor reads every unknown name
/// as "unsupported type".
inline const std::wstring kUnknownActionResultName = L"ACTION_RESULT_UNKNOWN";

/// The error value of unmarshalSizet.
inline constexpr std::size_t kBadSize = static_cast<std::size_t>(-1);

/// The length of a text in UTF-16 code units.
std::size_t utf16Length(const std::wstring& text);

/// The marshalled text of a list.
std::wstring marshalToString(const Message& message);

/// Reads the decimal number at `position`, leaving the position on the space after it;
/// kBadSize (with its log lines) when there is none.
std::size_t unmarshalSizet(std::size_t& position, const std::wstring& text, const std::shared_ptr<ILogger>& logger);

/// The list a marshalled text holds; empty when the count or a length cannot be read or the
/// count cannot fit the text; the elements before a length that points past the end.
Message unmarshalFromString(const std::wstring& text, const std::shared_ptr<ILogger>& logger);

/// A host text (bytes: a folder or an environment entry) as one element: the text itself when the
/// bytes are well-formed UTF-8 and do not begin with U+0001; else U+0001 followed by the bytes in
/// lower-case hexadecimal. Any bytes cross unchanged, and the usual case stays readable.
std::wstring encodeHostText(const std::string& bytes);
/// The bytes an element made by encodeHostText stands for; false for a malformed hexadecimal
/// form.
[[nodiscard]] bool decodeHostText(const std::wstring& element, std::string& bytes);

/// True when `actual` is `expected`; else logs the serialization line and returns false.
bool checkArgCount(std::size_t actual, std::size_t expected, const std::shared_ptr<ILogger>& logger);
/// True when `actual` is at least `expected`; else logs the serialization line.
bool checkMinArgCount(std::size_t actual, std::size_t expected, const std::shared_ptr<ILogger>& logger);

}  // namespace AgentProtocol
