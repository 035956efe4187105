// Interceptors.h — keeping one trace across processes: the calls around a remote call.
//
// The caller calls before_outgoing_call before sending (the request carries the call text)
// and after_outgoing_call with the reply's text; the callee calls before_incoming_call with
// the request's text and after_incoming_call before replying. Each side records the call as a
// call scope (START and END records). A call must end on the thread that began it. Texts from
// the other side are data: one that does not read fails the call, never the process.
#pragma once

#include <tralvo/Pemsa.h>
#include <tralvo/TralvoExport.h>
#include <tralvo/context/StepName.h>
#include <tralvo/interceptors/Call.h>
#include <tralvo/scope/Builder.h>

#include <string>

namespace Tralvo400::Interceptors {

/// Caller, before sending: opens the outgoing call scope and fills the request.
TRALVO_API void before_outgoing_call(Call& request, const Scope::Builder& builder);
TRALVO_API void before_outgoing_call(std::string& request, const Scope::Builder& builder);
/// Caller, before sending a call whose reply is not awaited: writes the call and leaves no scope.
TRALVO_API void before_outgoing_call_async(Call& request, const Scope::Builder& builder);
TRALVO_API void before_outgoing_call_async(std::string& request, const Scope::Builder& builder);
/// Callee, on receipt: takes the caller's context over and opens the incoming call scope of
/// the served step. The text form answers false (and does nothing) for a text that does not read.
TRALVO_API void before_incoming_call(const Call& request, const Context::StepName& served,
                                     const Scope::Builder& builder);
[[nodiscard]] TRALVO_API bool before_incoming_call(const std::string& request, const Context::StepName& served,
                                                   const Scope::Builder& builder);
/// Callee, before replying: closes the incoming call scope and fills the reply. A non-empty
/// error becomes the scope's error.
TRALVO_API void after_incoming_call(Call& reply, const std::string& error);
TRALVO_API void after_incoming_call(std::string& reply, const std::string& error);
/// Caller, on the reply: takes the reply's context over and closes the outgoing call scope.
TRALVO_API void after_outgoing_call(const Call& reply, const std::string& error);
[[nodiscard]] TRALVO_API bool after_outgoing_call(const std::string& reply, const std::string& error);
/// Caller, when no reply will come: closes the outgoing call scope marked "(NO RESPONSE)".
TRALVO_API void after_outgoing_call_no_response(const std::string& error);

}  // namespace Tralvo400::Interceptors

namespace Tralvo400 {

/// The remote-call client's start hook: writes the thread's passport (hexadecimal text) as
/// bytes into the buffer. 0 done (length set; 0 without passport), 20 no length pointer or no
/// buffer, 23 buffer too small, 21 the passport is not hexadecimal. Never writes past `length`.
TRALVO_API extern KaspClientCallback KaspClientStartCallback;

}  // namespace Tralvo400
