// ProxyActionContext.cpp — context calls over the agent's connection.
#include "ProxyActionContext.h"

#include "ConsoleLogger.h"

#include <algorithm>
#include <cwctype>
#include <set>

using namespace AgentProtocol;

namespace {

// Counts the faults of a reply without keeping their lines, which quote the reply.
struct FaultCounter final : ILogger {
    int faults = 0;
    void LogMessage(Severity, const std::wstring&) override { ++faults; }
};

}  // namespace

ProxyActionContext::ProxyActionContext(Poco::Net::StreamSocket socket, std::shared_ptr<ILogger> reportLogger)
    : channel_(std::move(socket)), reportLogger_(reportLogger ? std::move(reportLogger) : std::make_shared<ConsoleLogger>(0)) {}

std::shared_ptr<ILogger> ProxyActionContext::reporter() { return reportLogger_; }

void ProxyActionContext::sendCall(const std::wstring& call, Message arguments) {
    arguments.insert(arguments.begin(), {kActionContextCall, call});
    channel_.writeAgentMessage(marshalToString(arguments));
}

std::wstring ProxyActionContext::request(const std::wstring& call, Message arguments) {
    sendCall(call, std::move(arguments));
    // The replies to the reports sent before come first, in order; the call's own is the next.
    readPendingReplies();
    std::wstring reply;
    (void)channel_.readAgentMessage(reply);  // a closed connection leaves what was read
    return reply;
}

Message ProxyActionContext::exchange(const std::wstring& call, Message arguments) {
    return unmarshalFromString(request(call, std::move(arguments)), reporter());
}

void ProxyActionContext::checkVoidReply(const std::wstring& replyText) {
    const auto log = reporter();
    const Message reply = unmarshalFromString(replyText, log);
    (void)checkArgCount(reply.size(), 2, log);
    (void)expectElement(reply.at(0), kActionContextReturn, *log);
    (void)expectElement(reply.at(1), kReturnVoid, *log);
}

void ProxyActionContext::voidCall(const std::wstring& call, Message arguments) { checkVoidReply(request(call, std::move(arguments))); }

void ProxyActionContext::reportCall(const std::wstring& call, Message arguments) {
    if (holdingReports_) {
        // Sent with the next message, or before the next wait for a reply (the channel sends
        // what it holds before it waits).
        arguments.insert(arguments.begin(), {kActionContextCall, call});
        channel_.queueAgentMessage(marshalToString(arguments));
    } else {
        sendCall(call, std::move(arguments));
    }
    if (++unreadReplies_ >= kMaxUnreadReplies) readPendingReplies();
}

void ProxyActionContext::releaseReports() {
    holdingReports_ = false;
    channel_.flush();
}

void ProxyActionContext::readPendingReplies() {
    // Taken first: a reply that ends the reading (the connection's end) leaves none pending.
    const std::size_t pending = unreadReplies_;
    unreadReplies_ = 0;
    for (std::size_t i = 0; i < pending; ++i) {
        std::wstring reply;
        (void)channel_.readAgentMessage(reply);
        checkVoidReply(reply);
    }
}

void ProxyActionContext::LogMessage(Severity severity, const std::wstring& message) {
    reportCall(kCallLogMessage, {severityToName(static_cast<int>(severity), *reporter()), message});
}

std::shared_ptr<std::wstring> ProxyActionContext::GetArgument(const std::wstring& name) {
    return argumentFromReply(request(kCallGetArgument, {name}));
}

std::vector<std::shared_ptr<std::wstring>> ProxyActionContext::GetArguments(const std::vector<std::wstring>& names) {
    std::vector<std::shared_ptr<std::wstring>> values;
    if (names.empty()) return values;
    // Queued, then sent together by the first read that has to wait for the executor.
    for (const auto& name : names) channel_.queueAgentMessage(marshalToString({kActionContextCall, kCallGetArgument, name}));
    readPendingReplies();
    values.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::wstring reply;
        (void)channel_.readAgentMessage(reply);  // a closed connection leaves what was read
        values.push_back(argumentFromReply(reply));
    }
    return values;
}

std::shared_ptr<std::wstring> ProxyActionContext::argumentFromReply(const std::wstring& replyText) {
    const Message reply = unmarshalFromString(replyText, reporter());
    const auto log = reporter();
    auto empty = std::make_shared<std::wstring>();
    if (!checkMinArgCount(reply.size(), 2, log) || !expectElement(reply[0], kActionContextReturn, *log)) return empty;
    if (reply[1] == kReturnWstring) {
        if (!checkArgCount(reply.size(), 3, log)) return empty;
        return std::make_shared<std::wstring>(reply[2]);
    }
    if (reply[1] == kReturnNull) {
        (void)checkArgCount(reply.size(), 2, log);
        return empty;
    }
    log->LogMessage(Severity::Error, L"Serialization error.  Expecting: " + kReturnWstring + L" or " + kReturnNull +
                                         L".  Got: " + reply[1]);
    return empty;
}

void ProxyActionContext::SetProperty(const std::wstring& name, const std::wstring& value) {
    voidCall(kCallSetProperty, {name, value});
}

void ProxyActionContext::PercentComplete(std::int32_t percent) { reportCall(kCallPercentComplete, {std::to_wstring(percent)}); }

bool ProxyActionContext::IsCanceled() {
    const Message reply = exchange(kCallIsCanceled, {});
    const auto log = reporter();
    if (!checkArgCount(reply.size(), 3, log) || !expectElement(reply[0], kActionContextReturn, *log) ||
        !expectElement(reply[1], kReturnBool, *log))
        return false;
    std::wstring answer = reply[2];
    std::transform(answer.begin(), answer.end(), answer.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return answer == L"true";
}

void ProxyActionContext::RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                                        std::int32_t flags) {
    Message arguments = {text, std::to_wstring(flags)};
    if (texts) arguments.insert(arguments.end(), texts->begin(), texts->end());
    voidCall(kCallRaiseUserError, std::move(arguments));
}

std::shared_ptr<std::vector<std::wstring>> ProxyActionContext::GetSecretValues() {
    auto values = std::make_shared<std::vector<std::wstring>>();
    // The reply carries the values themselves: its faults are counted, never quoted.
    const auto counter = std::make_shared<FaultCounter>();
    const Message reply = unmarshalFromString(request(kCallGetSecretValues, {}), counter);
    const auto log = reporter();
    if (counter->faults > 0) {
        log->LogMessage(Severity::Error, L"Serialization error in the reply to " + kCallGetSecretValues +
                                             L"; the reply is not shown, it may hold hidden values.");
        return values;
    }
    if (!checkMinArgCount(reply.size(), 2, log)) return values;
    if (reply[0] != kActionContextReturn || reply[1] != kReturnWstrings) {
        // The executor's own format error names no value; any other reply might.
        const std::wstring got = reply[0] == kMessageFormatError ? reply[0] + L" " + reply[1] : L"a reply that is not shown";
        log->LogMessage(Severity::Error, L"Serialization error.  Expecting: " + kActionContextReturn + L" " + kReturnWstrings +
                                             L".  Got: " + got);
        return values;
    }
    // The promise of ISecretValues holds whatever the engine's context gave: no empty value
    // (it would hide nothing and stall a search), each once, the longest first (so a value
    // that holds another is hidden whole).
    std::set<std::wstring> seen;
    for (auto value = reply.begin() + 2; value != reply.end(); ++value)
        if (!value->empty() && seen.insert(*value).second) values->push_back(*value);
    // Ties in text order, as the engine's contexts give them.
    std::sort(values->begin(), values->end(), [](const std::wstring& a, const std::wstring& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return values;
}

std::wstring severityToName(int severity, ILogger& logger) {
    if (severity >= 0 && severity <= 4) return kSeverityNames[severity];
    logger.LogMessage(Severity::Error, L"Unknown severity level: " + std::to_wstring(severity));
    return kSeverityNames[4];
}

bool expectElement(const std::wstring& element, const std::wstring& expected, ILogger& logger) {
    if (element == expected) return true;
    logger.LogMessage(Severity::Error, L"Serialization error.  Expecting: " + expected + L".  Got: " + element);
    return false;
}
