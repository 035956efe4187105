// AgentMessageProcessor.h — turns one message of the agent into the reply to send back or the
// action's final result, performing context calls on the engine's real context.
//
// Error contract: every fault of form becomes a "MESSAGEFORMAT_ERROR" reply and the context is
// not called; exceptions thrown by the context pass through to the caller.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>
#include <string>

enum class ProcessingResultType { Reply = 0, ActionReturn = 1 };

struct ProcessingResult {
    ProcessingResultType type = ProcessingResultType::Reply;
    /// A marshalled reply, or the result name of an action return.
    std::wstring text;
};

class AgentMessageProcessor {
public:
    explicit AgentMessageProcessor(std::shared_ptr<IActionContext> context);

    /// Handles one received message; `logger` takes the serialization lines.
    ProcessingResult process(const std::shared_ptr<ILogger>& logger, const std::wstring& text);

private:
    std::shared_ptr<IActionContext> context_;
};

/// The severity an agent's log line gets in the engine (Trace and Debug become Info).
Severity severityFromName(const std::wstring& name, const std::shared_ptr<ILogger>& logger);
/// The action result of a result name; 3 (after an Error line) for any other name.
std::int32_t actionResultFromName(const std::wstring& name, const std::shared_ptr<ILogger>& logger);
/// The reply "MESSAGEFORMAT_ERROR" with `error`.
ProcessingResult makeFormatErrorMessage(const std::wstring& error);
