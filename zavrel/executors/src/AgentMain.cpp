// AgentMain.cpp — the agent's runs: one action ("socket:<port>" and the action's four
// arguments, as started by hand), or a session of the engine's actions ("session:<port>").
//
// A single run runs its action at most once: the agent moves on to ::1 only when nothing could
// be done over 127.0.0.1 (no connection, or no proven executor there), never after the action
// has started, whatever it returned. A session connects the same way and then runs one action
// per request of the executor until the executor closes the connection; between two actions it
// may renew its program image on the same connection ("renewed:<descriptor>").
#include "AgentMain.h"

#include "AgentAuthentication.h"
#include "AgentExecuteData.h"
#include "AgentSettings.h"
#include "InProcActionRunner.h"
#include "ProxyActionContext.h"

#include <platform/CurrentFolder.h>
#include <platform/Environment.h>
#include <platform/Msi.h>
#include <platform/PipedProcess.h>
#include <platform/Utf8.h>

#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/NumberParser.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <istream>
#include <linux/close_range.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AgentProtocol;

namespace {

const std::wstring kUnspecifiedError = L"An unspecified error occurred while connecting to the server or marshalling data";
const std::wstring kSessionType = L"session";
// "renewed:<descriptor>", the start folder and the memory file of the bytes received and not read
// yet: the agent's program image started anew by itself on the session's connection
// (renewProcess).
const std::wstring kRenewedType = L"renewed";
const std::wstring kIpv4Label = L"Checking for IPV4 machine";
const std::wstring kIpv6Label = L"Checking for IPV6 machine";

void error(const std::shared_ptr<ILogger>& log, const std::wstring& text) { log->LogMessage(Severity::Error, text); }

// Reads "<type>:<port>" (further ":" parts ignored) with a port from 1 to 65535; logs the
// reason and returns false otherwise.
bool parseConnection(const std::wstring& connection, const std::wstring& expectedType, const std::shared_ptr<ILogger>& log,
                     std::uint16_t& port) {
    const auto colon = connection.find(L':');
    if (colon == std::wstring::npos) {
        error(log, L"First argument could not be parsed as a connection string: " + connection);
        return false;
    }
    const std::wstring type = connection.substr(0, colon);
    const auto nextColon = connection.find(L':', colon + 1);
    const std::wstring portText = connection.substr(colon + 1, nextColon == std::wstring::npos ? std::wstring::npos : nextColon - colon - 1);
    if (type != expectedType) {
        error(log, L"Connection type was expecting " + expectedType + L", but instead got " + type);
        return false;
    }
    int portNumber = 0;
    // A port outside 1 to 65535 is refused rather than cut to 16 bits, which would connect to
    // some other port.
    if (!Poco::NumberParser::tryParse(platform::toUtf8(portText), portNumber) || portNumber < 1 || portNumber > 65535) {
        error(log, L"First argument could not be parsed as a port number: " + portText);
        return false;
    }
    port = static_cast<std::uint16_t>(portNumber);
    return true;
}

bool readSecret(std::istream& secretInput, const std::shared_ptr<ILogger>& log, std::string& secret) {
    std::getline(secretInput, secret);
    if (!secret.empty()) return true;
    error(log, L"No connection secret on standard input; refusing to connect.");
    return false;
}

// Connects to the executor at `host` and proves both sides within one handshake time; the
// socket is ready for context calls on success. Throws POCO's exceptions when the connection
// fails.
bool connectAndProve(const std::string& host, std::uint16_t port, const std::string& secret,
                     Poco::Net::StreamSocket& socket) {
    socket.connect(Poco::Net::SocketAddress(host, port));
    // Programs an action starts must not hold the connection: the executor tells the agent's
    // end by the connection's end.
    (void)::fcntl(socket.impl()->sockfd(), F_SETFD, FD_CLOEXEC);
    // Log lines go out without waiting for their replies: each must leave at once, not wait for
    // the acknowledgement of the one before (it would be lost with the agent if it crashed).
    socket.setNoDelay(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AgentSettings::handshakeTimeoutMs());
    AgentMessageChannel channel(socket);
    const std::wstring endpoint = platform::fromUtf8(socket.peerAddress().toString());
    const std::wstring nonce = AgentAuthentication::makeNonce();
    channel.writeAgentMessage(marshalToString(AgentAuthentication::makeHello(secret, nonce, endpoint)));
    std::wstring text;
    return AgentAuthentication::readHandshakeFrame(socket, deadline, text) &&
           AgentAuthentication::verifyWelcome(unmarshalFromString(text, nullptr), secret, nonce, endpoint);
}

// A proven connection to the executor, over 127.0.0.1 or, when that could not be had, ::1; each
// failed address is logged with its label. `label` names the address of the connection.
bool connectToExecutor(std::uint16_t port, const std::string& secret, const std::shared_ptr<ILogger>& log,
                       Poco::Net::StreamSocket& connection, std::wstring& label) {
    for (const auto& [host, hostLabel] : {std::pair<std::string, std::wstring>{"127.0.0.1", kIpv4Label},
                                          std::pair<std::string, std::wstring>{"0:0:0:0:0:0:0:1", kIpv6Label}}) {
        try {
            Poco::Net::StreamSocket socket;
            if (!connectAndProve(host, port, secret, socket)) {
                error(log, L"The server did not prove the connection secret; nothing was run over this connection.");
                throw Poco::Net::NetException("unproven server");
            }
            connection = socket;
            label = hostLabel;
            return true;
        } catch (const Poco::Exception&) {
            error(log, hostLabel);
            error(log, kUnspecifiedError);
        }
    }
    return false;
}

// Runs the action through the in-process runner (with the folder arguments when they came with
// the request; else the run asks for them); an exception out of the run or the action is result
// 1, reported under the connection's label.
std::int32_t runAction(const std::shared_ptr<AgentExecuteData>& data, const std::shared_ptr<ProxyActionContext>& context,
                       const std::shared_ptr<ILogger>& log, const std::wstring& label,
                       const ActionFolderArguments* folders = nullptr) {
    try {
        InProcActionRunner runner(data);
        if (!folders) return runner.runActionInProc(context);
        // The run's own lines before the library's load go out in one send, before the load (a
        // library that crashes while it loads leaves them in the log); those after the entry
        // point returned go out with the result. The action's own lines are sent one by one.
        context->holdReports();
        const EntryPointHooks hooks{[&context] { context->releaseReports(); }, [&context] { context->holdReports(); }};
        return runner.runActionInProc(context, *folders, hooks);
    } catch (...) {
        error(log, label);
        error(log, kUnspecifiedError);
        return 1;
    }
}

// Sends the result, then reads the replies to the action's last log lines (they were sent
// without waiting), so the agent waits for its next request, or ends, with nothing unread: an
// agent that ends with unread bytes resets its connection. Reading them after the result, not
// before, spares the action's end one wait for the executor. False (after the line) when the
// connection failed.
bool sendResult(ProxyActionContext& context, std::int32_t result, const std::shared_ptr<ILogger>& log) {
    try {
        context.channel().writeAgentMessage(marshalToString({kActionReturn, actionResultToName(result, log)}));
        context.releaseReports();  // sent with the result
        context.readPendingReplies();
        return true;
    } catch (...) {
        error(log, kUnspecifiedError);
        return false;
    }
}

// Makes the engine's working folder and environment of the request this process's own, so
// nothing an earlier action changed reaches this one. A folder that cannot be entered (removed
// meanwhile) leaves the agent in the folder it started in; both failures are told to the
// engine's log.
void takeOverEngineState(IActionContext& context, const std::vector<std::string>& environment, const std::string& folder,
                         const std::string& startFolder) {
    if (const int failure = platform::replaceHostEnvironment(environment); failure != 0)
        context.LogMessage(Severity::Warning, L"The action agent could not take over the engine's environment (system error " +
                                                  std::to_wstring(failure) + L").");
    if (const std::uint32_t failure = platform::setHostCurrentFolder(folder); failure != 0) {
        (void)platform::setHostCurrentFolder(startFolder);
        context.LogMessage(Severity::Warning, L"The action agent could not enter the engine's working folder '" +
                                                  platform::fromUtf8(folder) + L"' (error " + std::to_wstring(failure) +
                                                  L"); the action runs in the folder the agent started in, '" +
                                                  platform::fromUtf8(startFolder) + L"'.");
    }
}

// Everything the action wrote to the standard streams is in the pipe before its result is sent,
// so the engine logs it with this action.
void flushStandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

// The limit on packages the agent opens through the database library before it renews itself:
// half the descriptors it may hold, at most 512 (about 13 MB that the library never gives back),
// at least 16; ZAVREL_AGENT_PACKAGE_OPENS sets it (0: renew after every action).
std::uint64_t packageOpenLimit() {
    if (const char* text = std::getenv("ZAVREL_AGENT_PACKAGE_OPENS")) {
        Poco::UInt64 value = 0;
        if (Poco::NumberParser::tryParseUnsigned64(text, value)) return value;
    }
    rlimit descriptors{};
    std::uint64_t limit = 512;
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
        limit = std::min<std::uint64_t>(limit, descriptors.rlim_cur / 2);
    return std::max<std::uint64_t>(limit, 16);
}

// Replaces the agent's program image with a fresh one of the same program that serves the same
// connection, between two actions: what the database library kept of the packages it opened
// (their files and memory) goes with the old image, and the engine sees the same process and
// connection. Returns only when the program could not be started again; the agent then serves
// on as it is.
void renewProcess(const std::wstring& program, const Poco::Net::StreamSocket& connection, const std::string& startFolder,
                  const std::string& unread, const std::shared_ptr<ILogger>& log) {
    const int descriptor = connection.impl()->sockfd();
    // The bytes received and not read yet (the engine's next request, with its environment)
    // cross in an anonymous memory file, never on the command line, which others may read.
    const int received = ::memfd_create("zavrel-agent-unread", MFD_CLOEXEC);
    std::size_t written = 0;
    while (received >= 0 && written < unread.size()) {
        const ssize_t n = ::write(received, unread.data() + written, unread.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const auto giveUp = [&](int failure) {
        if (received >= 0) ::close(received);
        (void)::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        log->LogMessage(Severity::Warning, L"The action agent could not renew itself (system error " +
                                               std::to_wstring(failure) + L"); it serves on as it is.");
    };
    if (received < 0 || written != unread.size() || ::lseek(received, 0, SEEK_SET) != 0) return giveUp(errno);
    // Nothing but the connection, the received bytes and the standard streams crosses into the
    // new image.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0 || ::fcntl(descriptor, F_SETFD, 0) != 0 ||
        ::fcntl(received, F_SETFD, 0) != 0)
        return giveUp(errno);
    const std::string name = platform::toUtf8(program);
    const std::string session = platform::toUtf8(kRenewedType) + ":" + std::to_string(descriptor);
    const std::string folder = platform::toUtf8(encodeHostText(startFolder));
    const std::string bytes = std::to_string(received);
    char* const argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(session.c_str()), const_cast<char*>(folder.c_str()),
                          const_cast<char*>(bytes.c_str()), nullptr};
    // The program's own file by its name (so the process keeps its name), or the file the
    // process runs when that name is gone.
    std::error_code ignored;
    std::filesystem::path image = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (image.empty() || !std::filesystem::is_regular_file(image, ignored)) image = "/proc/self/exe";
    ::execv(image.c_str(), argv);
    giveUp(errno);
}

// The bytes a renewed agent's old image handed over in the memory file `descriptor` (closed
// here); false when it cannot be read or holds more than one buffer.
bool takeHandedOverBytes(int descriptor, std::string& bytes) {
    char buffer[AgentMessageChannel::kBufferSize + 1];
    std::size_t held = 0;
    for (;;) {
        const ssize_t n = ::read(descriptor, buffer + held, sizeof buffer - held);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        held += static_cast<std::size_t>(n);
        if (held == sizeof buffer) break;
    }
    ::close(descriptor);
    if (held > AgentMessageChannel::kBufferSize) return false;
    bytes.assign(buffer, held);
    return true;
}

// Serves the engine's action requests over the proven connection until the engine closes it.
int serveSession(const std::wstring& program, Poco::Net::StreamSocket& connection, const std::wstring& label,
                 const std::string& startFolder, const std::string& unread, const std::shared_ptr<ILogger>& log) {
    auto context = std::make_shared<ProxyActionContext>(connection);
    // Read once per image: the bound, and whether a renewal already failed (it is not tried
    // again after every action).
    const std::uint64_t openLimit = packageOpenLimit();
    bool renewable = true;
    if (!context->channel().restoreUnreadBytes(unread)) {
        error(log, L"A renewed agent was handed more unread bytes than its channel holds.");
        return 1;
    }
    for (;;) {
        std::wstring text;
        try {
            if (!context->channel().readAgentMessage(text)) {
                if (text.empty()) return 0;  // the engine ended the session
                error(log, L"The executor's connection ended in the middle of a message.");
                return 1;
            }
        } catch (const Poco::Exception&) {
            error(log, kUnspecifiedError);
            return 1;
        }
        const Message request = unmarshalFromString(text, log);
        if (request.size() < kActionRequestFixedElements || request[0] != kActionRequest) {
            error(log, L"Expecting an action request from the executor; the session ends.");
            return 1;
        }
        std::string folder;
        std::vector<std::string> environment(request.size() - kActionRequestFixedElements);
        bool wellFormed = decodeHostText(request[5], folder);
        for (std::size_t i = 0; i < environment.size() && wellFormed; ++i)
            wellFormed = decodeHostText(request[kActionRequestFixedElements + i], environment[i]);
        if (!wellFormed) {
            error(log, L"The executor's action request holds a malformed folder or environment entry; the session ends.");
            return 1;
        }
        try {
            takeOverEngineState(*context, environment, folder, startFolder);
        } catch (...) {
            error(log, kUnspecifiedError);  // the connection failed while the lines went out
            return 1;
        }
        const auto data = std::make_shared<AgentExecuteData>(request[1], request[2], request[3], request[4], L"");
        const ActionFolderArguments folders{request[kActionRequestFolderArguments], request[kActionRequestFolderArguments + 1],
                                            request[kActionRequestFolderArguments + 2]};
        const std::int32_t result = runAction(data, context, log, label, &folders);
        flushStandardStreams();
        if (!sendResult(*context, result, log)) return 1;
        // Between messages (none waits to be sent): the new image reads the connection from where
        // this one stopped, the bytes received and not read yet first.
        if (renewable && platform::msiPackageOpens() >= openLimit && !context->channel().holdsUnsentMessages()) {
            renewProcess(program, connection, startFolder, context->channel().unreadBytes(), log);
            renewable = false;  // only reached when the renewal failed
        }
    }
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
    if (args.size() == 2 && args[1].rfind(kSessionType + L":", 0) == 0) return agentSessionMain(args, secretInput, log);
    if (args.size() == 4 && args[1].rfind(kRenewedType + L":", 0) == 0) return renewedSessionMain(args, log);
    if (args.size() != 6) {
        error(log, L"Expecting 6 args, got " + std::to_wstring(args.size()));
        return 1;
    }
    std::uint16_t port = 0;
    std::string secret;
    if (!parseConnection(args[1], L"socket", log, port) || !readSecret(secretInput, log, secret)) return 1;

    Poco::Net::StreamSocket connection;
    std::wstring label;
    if (!connectToExecutor(port, secret, log, connection, label)) return 1;
    auto context = std::make_shared<ProxyActionContext>(connection);
    const auto data = std::make_shared<AgentExecuteData>(args[2], args[3], args[4], args[5], L"");
    const std::int32_t result = runAction(data, context, log, label);
    if (!sendResult(*context, result, log)) return 1;
    try {
        std::wstring ignored;
        (void)context->channel().readAgentMessage(ignored);  // until the executor closes
    } catch (const Poco::Exception&) {
        error(log, kUnspecifiedError);
        return 1;
    }
    return 0;
}

int agentSessionMain(const std::vector<std::wstring>& args, std::istream& secretInput, const std::shared_ptr<ILogger>& log) {
    std::uint16_t port = 0;
    if (args.size() != 2 || !parseConnection(args[1], kSessionType, log, port)) return 1;
    // The agent never outlives the engine, even in the middle of an action that does not end.
    platform::endWithParent();
    std::string secret;
    if (!readSecret(secretInput, log, secret)) return 1;

    Poco::Net::StreamSocket connection;
    std::wstring label;
    if (!connectToExecutor(port, secret, log, connection, label)) return 1;
    return serveSession(args[0], connection, label, platform::hostCurrentFolder(), {}, log);
}

int renewedSessionMain(const std::vector<std::wstring>& args, const std::shared_ptr<ILogger>& log) {
    const auto colon = args.size() == 4 ? args[1].find(L':') : std::wstring::npos;
    int descriptor = -1;
    std::string startFolder;
    std::string unread;
    struct stat status {};
    int received = -1;
    if (colon == std::wstring::npos || !Poco::NumberParser::tryParse(platform::toUtf8(args[1].substr(colon + 1)), descriptor) ||
        descriptor < 3 || !decodeHostText(args[2], startFolder) ||
        !Poco::NumberParser::tryParse(platform::toUtf8(args[3]), received) || received < 3 || received == descriptor ||
        !takeHandedOverBytes(received, unread) || ::fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        error(log, L"A renewed agent needs the descriptor of its session's connection, the folder it started in and the "
                   L"bytes received and not read yet.");
        return 1;
    }
    platform::endWithParent();
    (void)::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    Poco::Net::StreamSocket connection(new Poco::Net::StreamSocketImpl(descriptor));
    const std::wstring label =
        connection.address().family() == Poco::Net::AddressFamily::IPv6 ? kIpv6Label : kIpv4Label;
    return serveSession(args[0], connection, label, startFolder, unread, log);
}
