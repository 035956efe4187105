// AgentMessageChannel.h — one connection's framing: UTF-8 text ended by a zero byte, read
// through a 1024-byte buffer kept between messages (bytes after a zero byte start the next).
//
// Messages can be queued and sent together: a side that answers several messages that arrived
// at once sends its answers in one send. Invariant: the channel never waits for the peer while
// it holds queued bytes (a read that must receive sends them first), so queueing can delay a
// message but never hold up a peer that waits for it.
//
// Error contract: socket failures raise POCO's network exceptions; the end of the stream is a
// false result, never an exception. A failed send drops what was queued.
#pragma once

#include <Poco/Net/StreamSocket.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

class AgentMessageChannel {
public:
    static constexpr std::size_t kBufferSize = 1024;

    explicit AgentMessageChannel(Poco::Net::StreamSocket socket);

    /// Reads the next message into `text`: true at its zero byte, false when the peer closed
    /// the connection first (`text` then holds the bytes read so far). Queued messages are sent
    /// before the read waits for bytes.
    bool readAgentMessage(std::wstring& text);
    /// Sends a message and its zero byte, after whatever was queued, in one send; never raises
    /// SIGPIPE.
    void writeAgentMessage(const std::wstring& text);
    /// True while messages wait in the channel to be sent.
    bool holdsUnsentMessages() const { return !output_.empty(); }
    /// The bytes received from the peer that no read has taken yet.
    std::string unreadBytes() const { return std::string(buffer_.data() + readPosition_, endPosition_ - readPosition_); }
    /// Makes `bytes` (at most kBufferSize) the first the next read takes, as a channel on the
    /// same connection that received them and ended handed them over; false when too many.
    bool restoreUnreadBytes(const std::string& bytes);
    /// Adds a message to those the next write, flush or waiting read sends.
    void queueAgentMessage(const std::wstring& text);
    /// Sends the queued messages in one send (nothing when none are queued).
    void flush();
    /// Forgets the queued messages unsent (the peer can no longer take them).
    void dropQueued() { output_.clear(); }
    /// True when a whole message is already buffered: the next read needs no receive.
    [[nodiscard]] bool hasBufferedMessage() const;
    /// Watches something beside the socket (such as the peer's process): each receive waits for
    /// at most `periodMs` at a time, and `stillWaiting` is asked after each period that brought
    /// nothing; false ends the read as if the peer had closed the connection. The wait is the
    /// blocking receive itself (the socket's receive timeout: one system call per receive), or a
    /// poll before it where the socket takes no receive timeout. None set: receive at once.
    void setReceivePeriod(int periodMs, std::function<bool()> stillWaiting);

    Poco::Net::StreamSocket& socket() { return socket_; }

private:
    /// Refills the buffer; false at the end of the stream (or when the wait gave up).
    bool receive();

    Poco::Net::StreamSocket socket_;
    std::array<char, kBufferSize> buffer_{};
    std::size_t readPosition_ = 0;
    std::size_t endPosition_ = 0;
    std::string partial_;  // the bytes of a message that spans receives (kept for its capacity)
    std::string output_;   // queued messages, zero bytes included
    std::function<bool()> stillWaiting_;  // set with a receive period
    int periodMs_ = 0;
    bool periodInSocket_ = false;  // the socket's receive timeout is the period
};
