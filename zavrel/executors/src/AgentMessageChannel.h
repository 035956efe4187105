// AgentMessageChannel.h — one connection's framing: UTF-8 text ended by a zero byte, read
// through a 1024-byte buffer kept between messages (bytes after a zero byte start the next).
//
// Error contract: socket failures raise POCO's network exceptions; the end of the stream is a
// false result, never an exception.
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
    /// the connection first (`text` then holds the bytes read so far).
    bool readAgentMessage(std::wstring& text);
    /// Sends a message and its zero byte in one send; never raises SIGPIPE.
    void writeAgentMessage(const std::wstring& text);
    /// True while bytes received from the peer wait in the channel for the next read.
    bool holdsUnreadBytes() const { return readPosition_ < endPosition_; }
    /// Called before every receive of readAgentMessage: it returns once the socket is readable
    /// (true), or false to end the read as if the peer had closed the connection (the reader
    /// watches something beside the socket, such as the peer's process). None: receive at once.
    void setReceiveWait(std::function<bool()> wait) { receiveWait_ = std::move(wait); }

    Poco::Net::StreamSocket& socket() { return socket_; }

private:
    Poco::Net::StreamSocket socket_;
    std::array<char, kBufferSize> buffer_{};
    std::size_t readPosition_ = 0;
    std::size_t endPosition_ = 0;
    std::function<bool()> receiveWait_;
};
