// AgentProtocolTest.cpp — the list marshalling and the zero-byte framing over real loopback
// sockets.
#include "AgentMessageChannel.h"
#include "AgentProtocol.h"
#include "ExecutorTestSupport.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

using namespace AgentProtocol;
using executortest::CollectingLogger;

namespace {

// A list and its wire text, used in both directions: the text is the expected result of
// marshalling and then the input of unmarshalling.
struct RoundTripCase {
    const char* name;
    Message list;
    std::wstring text;
};

TEST(AgentProtocol, MarshalsAndUnmarshalsEveryShapeOfList) {
    const RoundTripCase cases[] = {
        {"empty list", {}, L"0"},
        {"reply", {L"ACTION_CONTEXT_RETURN", L"Return_void"}, L"2 21 11 ACTION_CONTEXT_RETURN Return_void"},
        {"empty last element", {L"a", L""}, L"2 1 0 a "},
        {"empty middle element", {L"a", L"", L"b"}, L"3 1 0 1 a  b"},
        {"spaces inside", {L"a b", L"c"}, L"2 3 1 a b c"},
        {"outside the BMP counts two units", {L"\U0001F600x", L"y"}, L"2 3 1 \U0001F600x y"},
        {"multi-byte UTF-8 counts one unit", {L"\u00e9\u4e2d", L"z"}, L"2 2 1 \u00e9\u4e2d z"},
        {"lengths of several digits", {std::wstring(1234, L'x'), L"", L"0123456789"},
         L"3 1234 0 10 " + std::wstring(1234, L'x') + L"  0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marshalToString(c.list), c.text);
        auto log = std::make_shared<CollectingLogger>();
        EXPECT_EQ(unmarshalFromString(c.text, log), c.list);
        EXPECT_TRUE(log->lines.empty());
    }
}

TEST(AgentProtocol, MalformedTextGivesEmptyListAndItsLines) {
    struct Case {
        const char* name;
        std::wstring text;
        Message expected;
        std::vector<std::wstring> lines;
    };
    // A number must be followed by a space, so "2 5" runs off the end while reading the 5. In "2 1
    // 5 a" the first element fits and is kept, the second would need five more characters. The
    // huge count is compared with the size of the text, 15 characters here: each element needs at
    // least a length of its own, so such a count cannot be true, and nothing is reserved for it.
    const Case cases[] = {
        {"length missing", L"2 5", {}, {L"unmarshalSizet: curPos past end of string"}},
        {"letter after count", L"3x", {},
         {L"unmarshalSizet: expecting a digit, got something else.", L"unmarshalSizet: position - 1",
          L"unmarshalSizet: string - \"3x\""}},
        {"space first", L" 1", {}, {L"unmarshalSizet: pointing at a space"}},
        {"empty text", L"", {}, {L"unmarshalSizet: curPos past end of string"}},
        {"lengths past the end keep earlier elements", L"2 1 5 a", {L"a"},
         {L"unmarshalFromString: string lengths point past end of string",
          L"unmarshalFromString: string to unmarshal: 2 1 5 a"}},
        {"huge count is refused before allocating", L"99999999999 1 a", {},
         {L"unmarshalFromString: element count 99999999999 does not fit a message of 15 characters"}},
        {"overlong number", L"99999999999999999999999 1", {}, {L"unmarshalSizet: number too large."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<CollectingLogger>();
        EXPECT_EQ(unmarshalFromString(c.text, log), c.expected);
        EXPECT_EQ(log->lines, c.lines);
    }
}

TEST(AgentProtocol, HostTextTravelsAsTextWhereItCanAndAsHexadecimalElse) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring element;
    };
    // Hexadecimal text is the mark followed by two lower-case digits for each original byte: "x="
    // and FF become 783dff. Bytes that start with the mark are encoded whole, the mark included,
    // giving 016162. That literal is written in two parts because \x would otherwise take the a
    // and b as further hexadecimal digits.
    const Case cases[] = {
        {"empty", "", L""},
        {"ASCII", "PATH=/usr/bin:/bin", L"PATH=/usr/bin:/bin"},
        {"ASCII with a zero byte", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"UTF-8", "HOME=/home/\xC3\xA9t\xC3\xA9", L"HOME=/home/\u00e9t\u00e9"},
        // A text that starts with the mark would be read back as hexadecimal.
        {"starts with the mark", "\x01" "ab", L"\x01" L"016162"},
        {"not UTF-8", "x=\xFF", L"\x01" L"783dff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeHostText(c.bytes), c.element);
        std::string decoded;
        ASSERT_TRUE(decodeHostText(c.element, decoded));
        EXPECT_EQ(decoded, c.bytes);
    }
}

// One check demands the exact count, the other a lower limit, so 5 passes where 4 are needed. Only
// the two failing calls leave a line.
TEST(AgentProtocol, CountChecksLogTheirLines) {
    auto log = std::make_shared<CollectingLogger>();
    EXPECT_TRUE(checkArgCount(2, 2, log));
    EXPECT_FALSE(checkArgCount(3, 2, log));
    EXPECT_TRUE(checkMinArgCount(5, 4, log));
    EXPECT_FALSE(checkMinArgCount(3, 4, log));
    EXPECT_EQ(log->lines, (std::vector<std::wstring>{L"Serialization error.  Expecting 2 args.  Got 3.",
                                                     L"Serialization error.  Expecting at least 4 arg(s).  Got 3."}));
}

// A connected pair of loopback sockets.
struct SocketPair {
    Poco::Net::ServerSocket listener{Poco::Net::SocketAddress("127.0.0.1", 0)};
    Poco::Net::StreamSocket client;
    Poco::Net::StreamSocket server;
    // One thread can do both steps because the listening socket queues the connection until it is
    // accepted.
    SocketPair() {
        client.connect(listener.address());
        server = listener.acceptConnection();
    }
};

TEST(AgentMessageChannel, SplitsCoalescedFramesAndJoinsSplitOnes) {
    SocketPair pair;
    AgentMessageChannel reader(pair.server);
    // Two frames in one send, then one frame of 5000 bytes (several buffers) sent in pieces.
    const std::string two = std::string("first") + '\0' + "second\xc3\xa9" + '\0';
    pair.client.sendBytes(two.data(), static_cast<int>(two.size()));
    std::wstring text;
    ASSERT_TRUE(reader.readAgentMessage(text));
    EXPECT_EQ(text, L"first");
    // Nothing more has been sent, so if the first receive brought both frames, this one has to
    // come from what the channel kept.
    ASSERT_TRUE(reader.readAgentMessage(text));
    EXPECT_EQ(text, L"second\u00e9");

    const std::string big(5000, 'b');
    pair.client.sendBytes(big.data(), 3000);
    pair.client.sendBytes(big.data() + 3000, 2000);
    // Sends the terminating zero of the empty literal, which completes the frame of 3000 + 2000
    // bytes.
    pair.client.sendBytes("", 1);
    ASSERT_TRUE(reader.readAgentMessage(text));
    EXPECT_EQ(text, std::wstring(5000, L'b'));

    // Bytes without a zero byte before the peer closes: false, with what was read.
    pair.client.sendBytes("tail", 4);
    // Ends the stream for the reader; without it the read would go on waiting for a zero byte.
    pair.client.shutdownSend();
    EXPECT_FALSE(reader.readAgentMessage(text));
    EXPECT_EQ(text, L"tail");
}

// A channel that ends hands the bytes it received and did not read to its successor on the same
// connection (an agent renewing its program image): the successor reads on where it stopped.
TEST(AgentMessageChannel, ASuccessorReadsOnFromTheBytesHandedOver) {
    SocketPair pair;
    const std::string frames = std::string("first") + '\0' + "sec";
    pair.client.sendBytes(frames.data(), static_cast<int>(frames.size()));
    std::string unread;
    {
        AgentMessageChannel ending(pair.server);
        std::wstring text;
        ASSERT_TRUE(ending.readAgentMessage(text));
        EXPECT_EQ(text, L"first");
        // Taken after the last read: the channel may have received more than the frame it
        // returned, and those bytes can no longer be read from the socket.
        unread = ending.unreadBytes();
    }
    EXPECT_EQ(unread, "sec");
    AgentMessageChannel successor(pair.server);
    // Has to come before the first read, so that "sec" stands in front of the bytes still to
    // arrive.
    ASSERT_TRUE(successor.restoreUnreadBytes(unread));
    pair.client.sendBytes("ond", 4);  // the rest of the frame and its zero byte
    std::wstring text;
    ASSERT_TRUE(successor.readAgentMessage(text));
    EXPECT_EQ(text, L"second");
    // The bytes go back into a buffer of fixed size, so one byte more than it holds is refused.
    EXPECT_FALSE(successor.restoreUnreadBytes(std::string(AgentMessageChannel::kBufferSize + 1, 'x')));
}

TEST(AgentMessageChannel, WritesUtf8AndOneZeroByte) {
    SocketPair pair;
    AgentMessageChannel writer(pair.client);
    writer.writeAgentMessage(L"2 1 1 \u00e9 x");
    // Makes receiveBytes return 0 after the last byte, which ends the loop below.
    pair.client.shutdownSend();
    std::string bytes(64, '\0');
    std::string received;
    for (int n; (n = pair.server.receiveBytes(bytes.data(), static_cast<int>(bytes.size()))) > 0;) received.append(bytes, 0, n);
    EXPECT_EQ(received, std::string("2 1 1 \xc3\xa9 x") + '\0');
}

}  // namespace
