// ProxyActionContext.h — the agent's action context: every call is one request to the
// executor and one reply, on one connection, in the agent's single thread.
//
// Error contract: a malformed reply is reported on standard error and the call returns its
// fallback (nothing, an empty text, false); a void call whose reply has fewer than two
// elements throws std::out_of_range after its report; socket errors raise POCO exceptions.
#pragma once

#include "AgentMessageChannel.h"
#include "AgentProtocol.h"

#include <zavrel/core/action/IActionContext.h>

#include <memory>

class ProxyActionContext final : public IActionContext, public IUserErrorHandler {
public:
    /// Over a connected (and proven) socket. `reportLogger` takes the reports of bad replies;
    /// null means a ConsoleLogger with minimum 0, so every report is written.
    explicit ProxyActionContext(Poco::Net::StreamSocket socket, std::shared_ptr<ILogger> reportLogger = nullptr);

    void LogMessage(Severity severity, const std::wstring& message) override;
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override;
    void SetProperty(const std::wstring& name, const std::wstring& value) override;
    void PercentComplete(std::int32_t percent) override;
    bool IsCanceled() override;
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts, std::int32_t flags) override;

    /// The connection's channel (the agent sends its result through it).
    AgentMessageChannel& channel() { return channel_; }

private:
    AgentProtocol::Message exchange(const std::wstring& call, AgentProtocol::Message arguments);
    void voidCall(const std::wstring& call, AgentProtocol::Message arguments);
    std::shared_ptr<ILogger> reporter();

    AgentMessageChannel channel_;
    std::shared_ptr<ILogger> reportLogger_;
};

/// The wire name of a severity; "Severity_Error" (after a report) for an unknown one.
std::wstring severityToName(int severity, ILogger& logger);
/// True when `element` is `expected`; else reports the serialization error.
bool expectElement(const std::wstring& element, const std::wstring& expected, ILogger& logger);
