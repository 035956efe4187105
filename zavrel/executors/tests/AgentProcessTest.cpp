// AgentProcessTest.cpp — the agent's command line checks (the real program), its result names,
// its console logger and the proxy context against scripted executor replies (a reply that may
// hold hidden values is never quoted).
#include "AgentMain.h"
#include "AgentMessageChannel.h"
#include "ConsoleLogger.h"
#include "ExecutorTestSupport.h"
#include "ProxyActionContext.h"

#include <platform/PipedProcess.h>

#include <Poco/Net/ServerSocket.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace AgentProtocol;

namespace {

// Each row starts the program anew and expects exit code 1 and one exact line of output. The
// counts in the messages include the program's own name: four arguments are reported as 5, six as
// 7, and the five in the other rows make the expected 6.
TEST(AgentProcess, RefusesBadCommandLinesBeforeConnecting) {
    executortest::EngineFolder engine;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    };
    // The connection type is compared with case, so Socket is refused like pipe. For the port,
    // 70056 is 65536 + 4520: cut down to 16 bits it would pass as the ordinary port 4520, so the
    // range has to be checked before the value is narrowed. Zero parses as a number but is refused
    // as well.
    const Case cases[] = {
        {"five entries", {"socket:4520", "a", "b", "c"}, "Error: Expecting 6 args, got 5"},
        {"seven entries", {"socket:4520", "a", "b", "c", "d", "e"}, "Error: Expecting 6 args, got 7"},
        {"no colon", {"socket", "a", "b", "c", "d"}, "Error: First argument could not be parsed as a connection string: socket"},
        {"type with capital", {"Socket:4520", "a", "b", "c", "d"}, "Error: Connection type was expecting socket, but instead got Socket"},
        {"pipe type", {"pipe:4520", "a", "b", "c", "d"}, "Error: Connection type was expecting socket, but instead got pipe"},
        {"port not a number", {"socket:45x", "a", "b", "c", "d"}, "Error: First argument could not be parsed as a port number: 45x"},
        {"port beyond 16 bits", {"socket:70056", "a", "b", "c", "d"}, "Error: First argument could not be parsed as a port number: 70056"},
        {"port zero", {"socket:0", "a", "b", "c", "d"}, "Error: First argument could not be parsed as a port number: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t error = 0;
        auto agent = platform::PipedChildProcess::start(L"C:\\Zavrel\\Wendra.exe", c.args, error);
        // An assertion and not an expectation, because waiting for a process that did not start
        // would tell nothing about the row.
        ASSERT_TRUE(agent.valid());
        agent.closeInput();
        EXPECT_EQ(agent.wait(), 1u);
        // The table leaves out the line end, which is added here. Comparing the whole output also
        // shows that nothing else is printed before the program gives up.
        EXPECT_EQ(agent.output(), c.error + "\n");
    }
}

// The reverse of actionResultFromName: numbers become the names that travel in an action return. A
// number outside the known range, 7 here, gives the placeholder name and leaves an error line, so
// the caller still has a text to send.
TEST(AgentProcess, ResultNames) {
    std::ostringstream out, err;
    // The logger writes to the streams it is given, so a test can read back what would otherwise
    // go to the console. The threshold 0 lets every severity through.
    auto log = std::make_shared<ConsoleLogger>(0, out, err);
    EXPECT_EQ(actionResultToName(0, log), L"ACTION_RESULT_SUCCESS");
    EXPECT_EQ(actionResultToName(3, log), L"ACTION_RESULT_UNSUPPORTEDTYPE");
    EXPECT_EQ(actionResultToName(7, log), kUnknownActionResultName);
    EXPECT_EQ(err.str(), "Error: Unknown action result: 7\n");
}

TEST(ConsoleLogger, WritesEachSeverityToItsStream) {
    std::ostringstream out, err;
    ConsoleLogger log(3, out, err);
    log.LogMessage(Severity::Info, L"dropped");
    log.LogMessage(Severity::Warning, L"careful");
    log.LogMessage(Severity::Error, L"broken \u00e9");
    log.LogMessage(static_cast<Severity>(5), L"odd");
    EXPECT_EQ(out.str(), "Warning: careful\n");
    EXPECT_EQ(err.str(), "Error: broken \xc3\xa9\n****************************\nUnrecognized severity level.\n"
                         "****************************\nodd\n");
    std::ostringstream out0, err0;
    // Threshold 0 admits even Trace, which is written to the output stream without a prefix.
    ConsoleLogger all(0, out0, err0);
    all.LogMessage(Severity::Trace, L"t");
    EXPECT_EQ(out0.str(), "t\n");
}

// A scripted executor: answers each request with the next reply text (raw, unmarshalled by the
// context), and records the requests.
class ScriptedExecutor {
public:
    // The thread starts first and blocks in accept, then the constructor connects to it, so the
    // client end is ready for use on return. The thread works on members through this; it is
    // started in the body, when all of them are constructed, and must be joined before they go.
    explicit ScriptedExecutor(std::vector<std::wstring> replies) : replies_(std::move(replies)) {
        thread_ = std::thread([this] {
            // The peer socket belongs to the thread function, so the connection closes from this
            // side as soon as the function returns, whether after the last reply or earlier.
            Poco::Net::StreamSocket peer = listener_.acceptConnection();
            AgentMessageChannel channel(peer);
            for (const auto& reply : replies_) {
                std::wstring request;
                // No complete frame can follow once the client has closed, so the script ends here
                // instead of answering a request that was not made.
                if (!channel.readAgentMessage(request)) return;
                requests.push_back(unmarshalFromString(request, nullptr));
                // A marker, not a reply: the request has already been recorded, and then the
                // connection closes unanswered.
                if (reply == L"<close>") return;
                channel.writeAgentMessage(reply);
            }
        });
        socket_.connect(listener_.address());
    }
    // The thread uses the members, so it has to end before they are destroyed. A script must not
    // hold more replies than the test sends requests: the thread would wait for the next request
    // on an open connection, and join would wait with it.
    ~ScriptedExecutor() { join(); }
    // May be called early by a test that wants to read requests; the check makes the destructor's
    // second call do nothing.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    Poco::Net::StreamSocket& socket() { return socket_; }
    // Filled by the thread without a lock, so read it only after join().
    std::vector<Message> requests;

private:
    // Port 0 lets the system pick a free port, which the constructor then asks the listener for.
    // Tests running side by side do not collide that way.
    Poco::Net::ServerSocket listener_{Poco::Net::SocketAddress("127.0.0.1", 0)};
    Poco::Net::StreamSocket socket_;
    std::vector<std::wstring> replies_;
    std::thread thread_;
};

// Keeps the tables below readable: a reply is written as its elements, and the lengths are worked
// out by the marshalling itself.
std::wstring m(const Message& message) { return marshalToString(message); }

// A reply that does not fit must not stop the caller: GetArgument then gives an empty text and
// IsCanceled gives false, with the reason on the error stream.
TEST(ProxyActionContext, ChecksEveryReplyAndFallsBack) {
    const std::wstring ret = kActionContextReturn;
    struct Case {
        const char* name;
        std::wstring reply;
        // Calls of different result types share one signature by turning their result into text: a
        // bool becomes 1 or 0, and calls without a result return an empty string.
        std::function<std::wstring(ProxyActionContext&)> call;
        std::wstring result;
        std::string errors;
    };
    // A format error has two elements, and what is logged depends on the call. IsCanceled needs
    // three, so the count check stops it with one line. SetProperty needs two, so the count passes
    // and both elements are compared and reported, which gives two lines. The flag is read without
    // regard to case, so TRUE is true, while yes is false without any error.
    const Case cases[] = {
        {"argument", m({ret, kReturnWstring, L"v \u00e9"}), [](auto& c) { return *c.GetArgument(L"n"); }, L"v \u00e9", ""},
        {"argument without value", m({ret, kReturnNull}), [](auto& c) { return *c.GetArgument(L"n"); }, L"", ""},
        {"argument reply too short", m({ret, kReturnWstring}), [](auto& c) { return *c.GetArgument(L"n"); }, L"",
         "Error: Serialization error.  Expecting 3 args.  Got 2.\n"},
        {"argument reply of another type", m({ret, kReturnBool, L"true"}), [](auto& c) { return *c.GetArgument(L"n"); }, L"",
         "Error: Serialization error.  Expecting: Return_wstring or Return_null.  Got: Return_bool\n"},
        {"canceled TRUE", m({ret, kReturnBool, L"TRUE"}), [](auto& c) { return std::to_wstring(c.IsCanceled()); }, L"1", ""},
        {"canceled yes", m({ret, kReturnBool, L"yes"}), [](auto& c) { return std::to_wstring(c.IsCanceled()); }, L"0", ""},
        {"canceled answered by a format error", m({kMessageFormatError, L"x"}),
         [](auto& c) { return std::to_wstring(c.IsCanceled()); }, L"0", "Error: Serialization error.  Expecting 3 args.  Got 2.\n"},
        {"property answered by a format error", m({kMessageFormatError, L"bad"}),
         [](auto& c) { c.SetProperty(L"P", L"V"); return std::wstring(); }, L"",
         "Error: Serialization error.  Expecting: ACTION_CONTEXT_RETURN.  Got: MESSAGEFORMAT_ERROR\n"
         "Error: Serialization error.  Expecting: Return_void.  Got: bad\n"},
        {"percent", m({ret, kReturnVoid}), [](auto& c) { c.PercentComplete(50); return std::wstring(); }, L"", ""},
        {"unknown severity", m({ret, kReturnVoid}), [](auto& c) { c.LogMessage(static_cast<Severity>(9), L"t"); return std::wstring(); },
         L"", "Error: Unknown severity level: 9\n"},
        // A log line's reply is checked when it is read, after the call.
        {"log line answered by a format error", m({kMessageFormatError, L"bad"}),
         [](auto& c) {
             c.LogMessage(Severity::Info, L"t");
             // LogMessage returns without reading its reply, so the bad answer would go unnoticed
             // in this row if it were not fetched here.
             c.readPendingReplies();
             return std::wstring();
         },
         L"",
         "Error: Serialization error.  Expecting: ACTION_CONTEXT_RETURN.  Got: MESSAGEFORMAT_ERROR\n"
         "Error: Serialization error.  Expecting: Return_void.  Got: bad\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the context so that it is destroyed after it: the context works on this
        // object's socket.
        ScriptedExecutor executor({c.reply});
        std::ostringstream out, err;
        ProxyActionContext context(executor.socket(), std::make_shared<ConsoleLogger>(0, out, err));
        EXPECT_EQ(c.call(context), c.result);
        EXPECT_EQ(err.str(), c.errors);
    }
}

// Compares the requests as the executor received them. The flags come last in the RaiseUserError
// call but travel before the arguments, because the arguments are open in number. The severity
// goes out by name, and -5 is sent unchanged.
TEST(ProxyActionContext, SendsEachCallAsTheProtocolLists) {
    const std::wstring voidReply = m({kActionContextReturn, kReturnVoid});
    // One reply for each request, in the order of the calls. The last carries the type name and no
    // values, which stands for an empty list and not for an error.
    ScriptedExecutor executor({voidReply, voidReply, voidReply, m({kActionContextReturn, kReturnWstrings})});
    auto context = std::make_shared<ProxyActionContext>(executor.socket());
    context->RaiseUserError(L"M", std::make_shared<std::list<std::wstring>>(std::list<std::wstring>{L"A", L"B"}), 3);
    context->LogMessage(Severity::Debug, L"d");
    context->PercentComplete(-5);
    EXPECT_TRUE(context->GetSecretValues()->empty());
    // Ends the thread that fills requests before the list is read.
    executor.join();
    const std::wstring call = kActionContextCall;
    EXPECT_EQ(executor.requests, (std::vector<Message>{{call, kCallRaiseUserError, L"M", L"3", L"A", L"B"},
                                                       {call, kCallLogMessage, L"Severity_Debug", L"d"},
                                                       {call, kCallPercentComplete, L"-5"},
                                                       {call, kCallGetSecretValues}}));
}

// What is wrong with the reply decides what may be said about it. The tables elsewhere expect the
// faulty text in the error line, but here any element could be a hidden value, so a fixed text
// stands in for it.
TEST(ProxyActionContext, SecretValuesReplyIsCheckedAndNeverQuoted) {
    const std::wstring ret = kActionContextReturn;
    // Used where the names at the front are not the expected ones. Even those cannot be quoted,
    // since a value may stand in their place, as one row shows.
    const std::string notShown =
        "Error: Serialization error.  Expecting: ACTION_CONTEXT_RETURN Return_wstrings.  Got: a reply that is not shown\n";
    struct Case {
        const char* name;
        std::wstring reply;
        std::vector<std::wstring> values;
        std::string errors;
    };
    // In "4 21 15 6 6 ..." the fourth length asks for six more characters after S3cr3t, where the
    // text has ended. Unmarshalling with a logger would print the whole text in such a case, so
    // one general line replaces its lines. The executor's own format error is the exception and is
    // quoted in full. An empty value at the end of the list is dropped.
    const Case cases[] = {
        {"values", m({ret, kReturnWstrings, L"S3cr3t", L"a b;c"}), {L"S3cr3t", L"a b;c"}, ""},
        {"an empty value last", m({ret, kReturnWstrings, L"S3cr3t", L""}), {L"S3cr3t"}, ""},
        {"no values", m({ret, kReturnWstrings}), {}, ""},
        {"a length past the end", L"4 21 15 6 6 ACTION_CONTEXT_RETURN Return_wstrings S3cr3t", {},
         "Error: Serialization error in the reply to SecretValues_GetSecretValues; the reply is not shown, it may hold hidden "
         "values.\n"},
        {"a count that is no number", L"x3 21 15 6 ACTION_CONTEXT_RETURN Return_wstrings S3cr3t", {},
         "Error: Serialization error in the reply to SecretValues_GetSecretValues; the reply is not shown, it may hold hidden "
         "values.\n"},
        {"a single text", m({ret, kReturnWstring, L"S3cr3t"}), {}, notShown},
        {"values in the place of the names", m({L"S3cr3t", L"S3cr3t"}), {}, notShown},
        {"too short", m({ret}), {}, "Error: Serialization error.  Expecting at least 2 arg(s).  Got 1.\n"},
        {"the executor's format error", m({kMessageFormatError, L"Unknown action context call type: x"}), {},
         "Error: Serialization error.  Expecting: ACTION_CONTEXT_RETURN Return_wstrings.  Got: MESSAGEFORMAT_ERROR Unknown action "
         "context call type: x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedExecutor executor({c.reply});
        std::ostringstream out, err;
        ProxyActionContext context(executor.socket(), std::make_shared<ConsoleLogger>(0, out, err));
        const auto values = context.GetSecretValues();
        // The list itself is there even when the reply was refused, so callers can walk it without
        // a null check.
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(*values, c.values);
        EXPECT_EQ(err.str(), c.errors);
        EXPECT_EQ(out.str(), "");
        // Independent of the table: it still fails if a value ever finds its way into both the
        // message and the expected text.
        EXPECT_EQ(err.str().find("S3cr3t"), std::string::npos);
        executor.join();
        EXPECT_EQ(executor.requests, (std::vector<Message>{{kActionContextCall, kCallGetSecretValues}}));
    }
}

// A closed connection is not treated like a faulty reply. The text stays empty and unmarshals to
// no elements, the count check logs "Got 0", and the call then throws instead of falling back.
TEST(ProxyActionContext, VoidCallWithAnEmptyReplyThrows) {
    ScriptedExecutor executor({L"<close>"});
    std::ostringstream out, err;
    ProxyActionContext context(executor.socket(), std::make_shared<ConsoleLogger>(0, out, err));
    EXPECT_THROW(context.SetProperty(L"P", L"V"), std::out_of_range);
    // Searched for and not compared whole, because unmarshalling an empty text writes a line of
    // its own.
    EXPECT_NE(err.str().find("Error: Serialization error.  Expecting 2 args.  Got 0."), std::string::npos);
}

// A log line does not wait for its reply; the reply is read, in order, before the answer of the
// next call that answers something, and a missing one fails the call that reads it.
TEST(ProxyActionContext, LogLinesAreAnsweredInOrderBeforeTheNextAnswer) {
    const std::wstring voidReply = m({kActionContextReturn, kReturnVoid});
    {
        // The replies are matched to the calls by order alone. If the two void ones were left
        // unread, GetArgument would take the first of them for its answer.
        ScriptedExecutor executor({voidReply, voidReply, m({kActionContextReturn, kReturnWstring, L"value"}),
                                   m({kActionContextReturn, kReturnBool, L"true"})});
        std::ostringstream out, err;
        ProxyActionContext context(executor.socket(), std::make_shared<ConsoleLogger>(0, out, err));
        context.LogMessage(Severity::Info, L"one");
        context.PercentComplete(10);
        // Reads three replies: the two still owed to the calls above, then its own. Nothing is
        // pending after that, so IsCanceled reads just one.
        EXPECT_EQ(*context.GetArgument(L"n"), L"value");
        EXPECT_TRUE(context.IsCanceled());
        EXPECT_EQ(err.str(), "");
    }
    {
        ScriptedExecutor executor({voidReply, L"<close>"});
        std::ostringstream out, err;
        ProxyActionContext context(executor.socket(), std::make_shared<ConsoleLogger>(0, out, err));
        context.LogMessage(Severity::Info, L"one");
        context.LogMessage(Severity::Info, L"two");  // the executor closes after reading it
        // Waits until the executor has read both lines, answered the first and closed, so the
        // outcome below does not depend on timing.
        executor.join();
        // The first pending reply is in order; the second never came, and reading it throws.
        EXPECT_THROW(context.readPendingReplies(), std::out_of_range);
        EXPECT_NE(err.str().find("Error: Serialization error.  Expecting 2 args.  Got 0."), std::string::npos);
        // The failed reply no longer counts as pending, otherwise this call would throw again.
        context.readPendingReplies();  // nothing is left pending
    }
}

// The calls of an argument batch go out together, after the log lines sent before them, and
// need no reply before the last is sent: the executor here reads every call before it answers.
// Each reply is checked as GetArgument checks its own.
TEST(ProxyActionContext, ArgumentsAskedTogetherGoOutTogetherAndAreAnsweredInOrder) {
    const std::wstring ret = kActionContextReturn;
    // The first answers the log line, the others A, B and C. The last has the wrong type, so it
    // shows that one bad reply leaves the values before it intact.
    const std::vector<std::wstring> replies{m({ret, kReturnVoid}), m({ret, kReturnWstring, L"a \u00e9"}), m({ret, kReturnNull}),
                                            m({ret, kReturnBool, L"true"})};
    // A listener of its own, since ScriptedExecutor answers each request before it reads the next
    // and could not show that the calls go out together.
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    std::vector<Message> requests;
    std::thread executor([&] {
        Poco::Net::StreamSocket peer = listener.acceptConnection();
        AgentMessageChannel channel(peer);
        // Takes in one request for each reply, the log line and the three arguments, before
        // anything is sent back.
        for (std::size_t i = 0; i < replies.size(); ++i) {
            std::wstring request;
            if (!channel.readAgentMessage(request)) return;
            requests.push_back(unmarshalFromString(request, nullptr));
        }
        // Queued and flushed once, so the answers may arrive together and the context has to
        // separate them itself.
        for (const auto& reply : replies) channel.queueAgentMessage(reply);
        channel.flush();
    });
    Poco::Net::StreamSocket socket;
    socket.connect(listener.address());
    socket.setReceiveTimeout(Poco::Timespan(10, 0));  // a call that waited for its reply would time out here
    std::ostringstream out, err;
    ProxyActionContext context(socket, std::make_shared<ConsoleLogger>(0, out, err));
    context.LogMessage(Severity::Info, L"one");
    const auto values = context.GetArguments({L"A", L"B", L"C"});
    executor.join();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(*values[0], L"a \u00e9");
    EXPECT_EQ(*values[1], L"");
    EXPECT_EQ(*values[2], L"");
    // Only C is reported. B was answered with Return_null, a valid way to say that there is no
    // value, so it becomes an empty text without an error.
    EXPECT_EQ(err.str(), "Error: Serialization error.  Expecting: Return_wstring or Return_null.  Got: Return_bool\n");
    const std::wstring call = kActionContextCall;
    EXPECT_EQ(requests, (std::vector<Message>{{call, kCallLogMessage, L"Severity_Info", L"one"},
                                              {call, kCallGetArgument, L"A"},
                                              {call, kCallGetArgument, L"B"},
                                              {call, kCallGetArgument, L"C"}}));
    // The executor has finished by now, so an empty batch has to return without waiting for
    // anything.
    EXPECT_TRUE(context.GetArguments({}).empty());
}

}  // namespace
