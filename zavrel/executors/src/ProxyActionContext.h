// ProxyActionContext.h — the agent's action context: every call is one request to the
// executor and one reply, on one connection, in the agent's single thread. It is also the
// ISecretValues of the engine's context, so that helpers hide the same values in the agent as
// in the engine, and an IArgumentBatch: the calls of a batch go out in one send and the executor
// answers calls that arrive together in one send, so a batch costs one exchange.
//
// Reports (LogMessage, PercentComplete) do not wait for their reply, which carries nothing: the
// request is sent at once (so the line is in the executor's hands even if the action crashes
// right after) and its reply is read later, in order: before the reply of the next call that
// answers something, when kMaxUnreadReplies are pending, and when the agent calls
// readPendingReplies (after the action's result). Every call still gets its reply, in order; at
// most kMaxUnreadReplies short replies wait in the socket, so neither side blocks on a full one.
// The other calls wait for their reply: SetProperty and RaiseUserError change the engine's state
// or ask the user, and the action must not go on before that is done.
//
// Error contract: a malformed reply is reported on standard error and the call returns its
// fallback (nothing, an empty text, false, no hidden values); a void call whose reply has fewer
// than two elements throws std::out_of_range after its report (for a report: the call that
// reads that reply); socket errors raise POCO exceptions. A report about the reply of
// GetSecretValues never shows that reply.
#pragma once

#include "AgentMessageChannel.h"
#include "AgentProtocol.h"

#include <zavrel/core/action/IActionContext.h>
#include <zavrel/core/action/IArgumentBatch.h>
#include <zavrel/core/action/ISecretValues.h>

#include <memory>
#include <string>
#include <vector>

class ProxyActionContext final : public IActionContext, public IUserErrorHandler, public ISecretValues, public IArgumentBatch {
public:
    /// Over a connected (and proven) socket. `reportLogger` takes the reports of bad replies;
    /// null means a ConsoleLogger with minimum 0, so every report is written.
    explicit ProxyActionContext(Poco::Net::StreamSocket socket, std::shared_ptr<ILogger> reportLogger = nullptr);

    void LogMessage(Severity severity, const std::wstring& message) override;
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override;
    /// One GetArgument call per name, sent together; the replies are read in order.
    std::vector<std::shared_ptr<std::wstring>> GetArguments(const std::vector<std::wstring>& names) override;
    void SetProperty(const std::wstring& name, const std::wstring& value) override;
    void PercentComplete(std::int32_t percent) override;
    bool IsCanceled() override;
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts, std::int32_t flags) override;
    /// The engine context's hidden values, asked on every call (they change while the action
    /// runs): non-empty, each once, the longest first; empty when the engine's context has none
    /// or the reply is malformed.
    std::shared_ptr<std::vector<std::wstring>> GetSecretValues() override;

    /// Reads and checks the replies of the reports sent since the last reply was read. The agent
    /// calls it after the action's result, before it waits for anything else or ends, so that no
    /// reply is left unread in the socket (an agent that ends with unread bytes resets its
    /// connection). Throws as a void call does when a reply is missing.
    void readPendingReplies();

    /// From now on reports are kept unsent until releaseReports, the next call that waits for an
    /// answer, or the next message sent (the action's result): the agent's own lines around the
    /// action go out in one send. Only for the agent's own code, never while the action runs: a
    /// kept line is lost if the process ends.
    void holdReports() { holdingReports_ = true; }
    /// Sends the reports kept by holdReports and sends reports at once again.
    void releaseReports();

    /// The connection's channel (the agent sends its result through it).
    AgentMessageChannel& channel() { return channel_; }

    /// Reports whose replies may wait unread at once.
    static constexpr std::size_t kMaxUnreadReplies = 64;

private:
    void sendCall(const std::wstring& call, AgentProtocol::Message arguments);
    /// Sends the call and returns the reply's text as received (pending replies read first).
    std::wstring request(const std::wstring& call, AgentProtocol::Message arguments);
    AgentProtocol::Message exchange(const std::wstring& call, AgentProtocol::Message arguments);
    void voidCall(const std::wstring& call, AgentProtocol::Message arguments);
    /// Sends a report; its reply is read later.
    void reportCall(const std::wstring& call, AgentProtocol::Message arguments);
    void checkVoidReply(const std::wstring& replyText);
    /// The value a GetArgument reply carries (an empty text after a report of a malformed one).
    std::shared_ptr<std::wstring> argumentFromReply(const std::wstring& replyText);
    std::shared_ptr<ILogger> reporter();

    AgentMessageChannel channel_;
    std::shared_ptr<ILogger> reportLogger_;
    std::size_t unreadReplies_ = 0;
    bool holdingReports_ = false;
};

/// The wire name of a severity; "Severity_Error" (after a report) for an unknown one.
std::wstring severityToName(int severity, ILogger& logger);
/// True when `element` is `expected`; else reports the serialization error.
bool expectElement(const std::wstring& element, const std::wstring& expected, ILogger& logger);
