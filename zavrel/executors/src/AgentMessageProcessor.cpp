// AgentMessageProcessor.cpp — the executor's side of each context call.
#include "AgentMessageProcessor.h"

#include "AgentProtocol.h"

#include <platform/Utf8.h>
#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/NumberParser.h>

#include <list>

using namespace AgentProtocol;

namespace {

// Carries out the agent's context calls on the real context and turns each outcome into a
// marshalled reply. The first element of a decoded message separates a final action result from a
// call, and the second names the call. Each branch checks the element count before it reads
// further elements, then calls the context and answers with a return kind and its values. A
// malformed call gets a format error as its reply, so the exchange can continue. The name lookups
// at the end fall back to the error side for names they don't know.
ProcessingResult reply(Message elements) {
    elements.insert(elements.begin(), kActionContextReturn);
    return {ProcessingResultType::Reply, marshalToString(elements)};
}

bool parseInt(const std::wstring& text, int& value) { return Poco::NumberParser::tryParse(platform::toUtf8(text), value); }

}  // namespace

AgentMessageProcessor::AgentMessageProcessor(std::shared_ptr<IActionContext> context) : context_(std::move(context)) {}

ProcessingResult AgentMessageProcessor::process(const std::shared_ptr<ILogger>& logger, const std::wstring& text) {
    const Message message = unmarshalFromString(text, logger);
    // Covers the valid empty list "0" as well as unreadable text. Unmarshalling can also return a
    // shortened list, which the count checks below have to catch.
    if (message.empty()) return makeFormatErrorMessage(L"Empty vector.");
    const std::size_t count = message.size();

    // A result message with the wrong count still ends the action, as unsupported type, instead of
    // drawing a format error reply.
    if (message[0] == kActionReturn) {
        if (count == 2) return {ProcessingResultType::ActionReturn, message[1]};
        InstallLog::Error(L"Expecting two vector elements to action return.");
        return {ProcessingResultType::ActionReturn, kActionResultNames[3]};
    }
    if (message[0] != kActionContextCall) return makeFormatErrorMessage(L"Unknown first element: " + message[0]);
    if (!checkMinArgCount(count, 2, logger))
        return makeFormatErrorMessage(L"Expecting at least two vector elements to action context call.");

    const std::wstring& call = message[1];
    if (call == kCallGetArgument) {
        if (!checkArgCount(count, 3, logger)) return makeFormatErrorMessage(L"Expecting three vector elements to GetArgument.");
        // An argument without a value crosses as an empty text, the one answer both sides use.
        const auto value = context_->GetArgument(message[2]);
        return reply({kReturnWstring, value ? *value : std::wstring()});
    }
    if (call == kCallSetProperty) {
        if (!checkArgCount(count, 4, logger)) return makeFormatErrorMessage(L"Expecting four vector elements to SetProperty.");
        context_->SetProperty(message[2], message[3]);
        return reply({kReturnVoid});
    }
    if (call == kCallPercentComplete) {
        if (!checkArgCount(count, 3, logger))
            return makeFormatErrorMessage(L"Expecting three vector elements to PercentComplete.");
        int percent = 0;
        // Parsed before the context is touched, so an unreadable number changes nothing there. The
        // range is not checked: 150 or -5 reaches the context as it stands.
        if (!parseInt(message[2], percent))
            return makeFormatErrorMessage(L"Couldn't parse number for PercentComplete.  Number string: " + message[2]);
        context_->PercentComplete(percent);
        return reply({kReturnVoid});
    }
    if (call == kCallIsCanceled) {
        if (!checkArgCount(count, 2, logger)) return makeFormatErrorMessage(L"Expecting two vector elements to IsCanceled.");
        return reply({kReturnBool, context_->IsCanceled() ? L"true" : L"false"});
    }
    if (call == kCallLogMessage) {
        if (!checkArgCount(count, 4, logger)) return makeFormatErrorMessage(L"Expecting four vector elements to LogMessage.");
        context_->LogMessage(severityFromName(message[2], logger), message[3]);
        return reply({kReturnVoid});
    }
    if (call == kCallRaiseUserError) {
        // Element 2 is the message, 3 the flags, and those from 4 on are the arguments. Exactly
        // four elements therefore give an empty argument list, not an error.
        if (!checkMinArgCount(count, 4, logger))
            return makeFormatErrorMessage(L"Expecting at least four vector elements to RaiseUserError.");
        int flags = 0;
        if (!parseInt(message[3], flags))
            return makeFormatErrorMessage(L"Couldn't parse number for flags.  Number string: " + message[3]);
        auto arguments = std::make_shared<std::list<std::wstring>>(message.begin() + 4, message.end());
        // Handling user errors is an optional interface of the context, looked up at run time.
        // Without it the agent still gets its void return, because it would otherwise be left
        // without an answer to its call.
        if (auto handler = std::dynamic_pointer_cast<IUserErrorHandler>(context_)) {
            handler->RaiseUserError(message[2], arguments, flags);
        } else {
            InstallLog::Error(L"The action context has no user error handler; user error dropped: " + message[2]);
        }
        return reply({kReturnVoid});
    }
    if (call == kCallGetSecretValues) {
        if (!checkArgCount(count, 2, logger))
            return makeFormatErrorMessage(L"Expecting two vector elements to GetSecretValues.");
        // Asked afresh on every call: a value may be set or declared while the action runs.
        // The values go into the reply only, never into a line of the log.
        Message answer{kReturnWstrings};
        // When the context offers no values, the reply holds just the return kind, the same as for
        // an empty list.
        if (const auto values = SecretValuesOf(context_.get())) answer.insert(answer.end(), values->begin(), values->end());
        return reply(std::move(answer));
    }
    return makeFormatErrorMessage(L"Unknown action context call type: " + call);
}

Severity severityFromName(const std::wstring& name, const std::shared_ptr<ILogger>& logger) {
    if (name == kSeverityNames[0] || name == kSeverityNames[1] || name == kSeverityNames[2]) return Severity::Info;
    if (name == kSeverityNames[3]) return Severity::Warning;
    if (name == kSeverityNames[4]) return Severity::Error;
    // An unknown name is reported and then treated as Error, so the agent's line is not played
    // down.
    if (logger) logger->LogMessage(Severity::Error, L"Unknown severity identifier: " + name);
    return Severity::Error;
}

std::int32_t actionResultFromName(const std::wstring& name, const std::shared_ptr<ILogger>& logger) {
    // The index in the name table is the result number itself, so "ACTION_RESULT_ROLLBACK" gives
    // 2. Reordering the table would change the results.
    for (std::int32_t result = 0; result < 4; ++result)
        if (name == kActionResultNames[result]) return result;
    if (logger) logger->LogMessage(Severity::Error, L"Unknown action result identifier: " + name);
    return 3;
}

// Unlike reply(), this puts no "ACTION_CONTEXT_RETURN" in front, so the first element alone tells
// a format error from a call's return.
ProcessingResult makeFormatErrorMessage(const std::wstring& error) {
    return {ProcessingResultType::Reply, marshalToString({kMessageFormatError, error})};
}
