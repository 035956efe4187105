// AgentMain.cpp — the agent's one run.
//
// The action runs at most once per process: the agent moves on to ::1 only when nothing could
// be done over 127.0.0.1 (no connection, or no proven executor there), never after the action
// has started, whatever it returned.
#include "AgentMain.h"

#include "AgentAuthentication.h"
#include "AgentExecuteData.h"
#include "AgentSettings.h"
#include "InProcActionRunner.h"
#include "ProxyActionContext.h"

#include <platform/Utf8.h>

#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/NumberParser.h>
#include <chrono>
#include <istream>

using namespace AgentProtocol;

namespace {

const std::wstring kUnspecifiedError = L"An unspecified error occurred while connecting to the server or marshalling data";

void error(const std::shared_ptr<ILogger>& log, const std::wstring& text) { log->LogMessage(Severity::Error, text); }

// Connects to the executor at `host` and proves both sides within one handshake time; the
// socket is ready for context calls on success. Throws POCO's exceptions when the connection
// fails.
bool connectAndProve(const std::string& host, std::uint16_t port, const std::string& secret,
                     Poco::Net::StreamSocket& socket) {
    socket.connect(Poco::Net::SocketAddress(host, port));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AgentSettings::handshakeTimeoutMs());
    AgentMessageChannel channel(socket);
    const std::wstring endpoint = platform::fromUtf8(socket.peerAddress().toString());
    const std::wstring nonce = AgentAuthentication::makeNonce();
    channel.writeAgentMessage(marshalToString(AgentAuthentication::makeHello(secret, nonce, endpoint)));
    std::wstring text;
    return AgentAuthentication::readHandshakeFrame(socket, deadline, text) &&
           AgentAuthentication::verifyWelcome(unmarshalFromString(text, nullptr), secret, nonce, endpoint);
}

}  // namespace

std::wstring actionResultToName(std::int32_t result, const std::shared_ptr<ILogger>& log) {
    if (result >= 0 && result <= 3) return kActionResultNames[result];
    error(log, L"Unknown action result: " + std::to_wstring(result));
    return kUnknownActionResultName;
}

int agentMain(const std::vector<std::wstring>& args, std::istream& secretInput, const std::shared_ptr<ILogger>& log) {
    log->LogMessage(Severity::Info, L"Args to agent proc: ");
    for (const auto& arg : args) log->LogMessage(Severity::Info, L"  " + arg);
    if (args.size() != 6) {
        error(log, L"Expecting 6 args, got " + std::to_wstring(args.size()));
        return 1;
    }
    const std::wstring& connection = args[1];
    const auto colon = connection.find(L':');
    if (colon == std::wstring::npos) {
        error(log, L"First argument could not be parsed as a connection string: " + connection);
        return 1;
    }
    const std::wstring type = connection.substr(0, colon);
    const auto nextColon = connection.find(L':', colon + 1);
    const std::wstring portText = connection.substr(colon + 1, nextColon == std::wstring::npos ? std::wstring::npos : nextColon - colon - 1);
    if (type != L"socket") {
        error(log, L"Connection type was expecting socket, but instead got " + type);
        return 1;
    }
    int portNumber = 0;
    // A port outside 1 to 65535 is refused rather than cut to 16 bits, which would connect to
    // some other port.
    if (!Poco::NumberParser::tryParse(platform::toUtf8(portText), portNumber) || portNumber < 1 || portNumber > 65535) {
        error(log, L"First argument could not be parsed as a port number: " + portText);
        return 1;
    }
    const auto port = static_cast<std::uint16_t>(portNumber);

    std::string secret;
    std::getline(secretInput, secret);
    if (secret.empty()) {
        error(log, L"No connection secret on standard input; refusing to connect.");
        return 1;
    }

    auto data = std::make_shared<AgentExecuteData>(args[2], args[3], args[4], args[5], L"");
    std::shared_ptr<ProxyActionContext> context;
    std::int32_t result = 1;
    bool ran = false;
    for (const auto& [host, label] : {std::pair<std::string, std::wstring>{"127.0.0.1", L"Checking for IPV4 machine"},
                                      std::pair<std::string, std::wstring>{"0:0:0:0:0:0:0:1", L"Checking for IPV6 machine"}}) {
        try {
            Poco::Net::StreamSocket socket;
            if (!connectAndProve(host, port, secret, socket)) {
                error(log, L"The server did not prove the connection secret; nothing was run over this connection.");
                throw Poco::Net::NetException("unproven server");
            }
            context = std::make_shared<ProxyActionContext>(socket);
        } catch (const Poco::Exception&) {
            error(log, label);
            error(log, kUnspecifiedError);
            continue;
        }
        ran = true;
        try {
            InProcActionRunner runner(data);
            result = runner.runActionInProc(context);
        } catch (...) {
            error(log, label);
            error(log, kUnspecifiedError);
            result = 1;
        }
        break;
    }
    if (!ran) return 1;

    try {
        context->channel().writeAgentMessage(marshalToString({kActionReturn, actionResultToName(result, log)}));
        std::wstring ignored;
        (void)context->channel().readAgentMessage(ignored);  // until the executor closes
    } catch (const Poco::Exception&) {
        error(log, kUnspecifiedError);
        return 1;
    }
    return 0;
}
