// AgentMessageChannel.cpp — zero-terminated UTF-8 frames over a stream socket.
#include "AgentMessageChannel.h"

#include <platform/Utf8.h>

#include <Poco/Net/NetException.h>

#include <cstring>
#include <sys/socket.h>

AgentMessageChannel::AgentMessageChannel(Poco::Net::StreamSocket socket) : socket_(std::move(socket)) {}

bool AgentMessageChannel::readAgentMessage(std::wstring& text) {
    std::string bytes;
    for (;;) {
        if (readPosition_ == endPosition_) {
            if (receiveWait_ && !receiveWait_()) {
                readPosition_ = endPosition_ = 0;
                text = platform::fromUtf8(bytes);
                return false;
            }
            const int received = socket_.receiveBytes(buffer_.data(), static_cast<int>(buffer_.size()));
            readPosition_ = endPosition_ = 0;
            if (received <= 0) {
                text = platform::fromUtf8(bytes);
                return false;
            }
            endPosition_ = static_cast<std::size_t>(received);
        }
        const char* start = buffer_.data() + readPosition_;
        const auto available = endPosition_ - readPosition_;
        const void* zero = std::memchr(start, '\0', available);
        if (zero != nullptr) {
            const auto taken = static_cast<std::size_t>(static_cast<const char*>(zero) - start);
            bytes.append(start, taken);
            readPosition_ += taken + 1;
            text = platform::fromUtf8(bytes);
            return true;
        }
        bytes.append(start, available);
        readPosition_ = endPosition_;
    }
}

void AgentMessageChannel::writeAgentMessage(const std::wstring& text) {
    std::string bytes = platform::toUtf8(text);
    bytes.push_back('\0');
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = socket_.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) throw Poco::Net::ConnectionResetException("the action agent's peer closed the connection");
        sent += static_cast<std::size_t>(n);
    }
}
