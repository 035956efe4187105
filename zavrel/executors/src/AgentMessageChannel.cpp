// AgentMessageChannel.cpp — zero-terminated UTF-8 frames over a stream socket.
#include "AgentMessageChannel.h"

#include <algorithm>

#include <platform/Utf8.h>

#include <Poco/Net/NetException.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

// Splits a byte stream into zero-terminated messages and sends texts back in the same form. Reads
// scan a fixed buffer between two positions and refill it only once it is used up; a message that
// spans refills gathers in a side string. Writes collect in an output string that goes out on a
// flush, or just before a read has to receive. With a receive period set, the wait is cut into
// slices, and a callback decides between them whether to go on.
AgentMessageChannel::AgentMessageChannel(Poco::Net::StreamSocket socket) : socket_(std::move(socket)) {}

// Overwrites the buffer from its start, so anything still unread here is lost: call it before the
// first read. Too many bytes leave the channel as it was.
bool AgentMessageChannel::restoreUnreadBytes(const std::string& bytes) {
    if (bytes.size() > kBufferSize) return false;
    std::copy(bytes.begin(), bytes.end(), buffer_.begin());
    readPosition_ = 0;
    endPosition_ = bytes.size();
    return true;
}

bool AgentMessageChannel::hasBufferedMessage() const {
    return std::memchr(buffer_.data() + readPosition_, '\0', endPosition_ - readPosition_) != nullptr;
}

void AgentMessageChannel::setReceivePeriod(int periodMs, std::function<bool()> stillWaiting) {
    timeval period{};
    period.tv_sec = periodMs / 1000;
    // The remainder goes in as microseconds: 1500 ms becomes 1 s and 500000 us. A period of 0
    // would mean "no timeout" to the socket, and the callback would then not be asked.
    period.tv_usec = static_cast<suseconds_t>(periodMs % 1000) * 1000;
    periodInSocket_ = ::setsockopt(socket_.impl()->sockfd(), SOL_SOCKET, SO_RCVTIMEO, &period, sizeof period) == 0;
    periodMs_ = periodMs;
    stillWaiting_ = std::move(stillWaiting);
}

namespace {

[[noreturn]] void throwReceiveFailure(int error) {
    if (error == ECONNRESET) throw Poco::Net::ConnectionResetException("the action agent's peer reset the connection");
    throw Poco::Net::NetException(std::string("receive failed: ") + std::strerror(error));
}

}  // namespace

bool AgentMessageChannel::receive() {
    flush();  // never wait for the peer while it may be waiting for what is queued
    // Discards the buffer, so callers come here only when both positions have met.
    readPosition_ = endPosition_ = 0;
    ssize_t received = -1;
    if (stillWaiting_) {
        const int fd = socket_.impl()->sockfd();
        for (;;) {
            if (!periodInSocket_) {
                pollfd watched{fd, POLLIN, 0};
                const int ready = ::poll(&watched, 1, periodMs_);
                if (ready < 0 && errno == EINTR) continue;
                if (ready == 0) {
                    if (!stillWaiting_()) return false;  // a period passed without a byte
                    continue;
                }
                // Readable, ended or failed (or the poll failed): the receive tells.
            }
            received = ::recv(fd, buffer_.data(), buffer_.size(), 0);
            if (received >= 0) break;
            if (errno == EINTR) continue;
            // EAGAIN or EWOULDBLOCK is how an expired receive timeout shows itself; other errors
            // are real failures.
            if (errno != EAGAIN && errno != EWOULDBLOCK) throwReceiveFailure(errno);
            if (!stillWaiting_()) return false;  // a period passed without a byte
        }
    }
    // Still negative only when no callback is set, since the loop above ends with a count of 0 or
    // more.
    if (received < 0) received = socket_.receiveBytes(buffer_.data(), static_cast<int>(buffer_.size()));
    if (received <= 0) return false;
    endPosition_ = static_cast<std::size_t>(received);
    return true;
}

bool AgentMessageChannel::readAgentMessage(std::wstring& text) {
    partial_.clear();
    for (;;) {
        if (readPosition_ == endPosition_ && !receive()) {
            text = platform::fromUtf8(partial_);
            return false;
        }
        const char* start = buffer_.data() + readPosition_;
        const auto available = endPosition_ - readPosition_;
        const void* zero = std::memchr(start, '\0', available);
        if (zero != nullptr) {
            const auto taken = static_cast<std::size_t>(static_cast<const char*>(zero) - start);
            readPosition_ += taken + 1;
            text.clear();
            if (partial_.empty()) {
                // The usual case: the whole message is in the buffer, decoded in place.
                platform::appendFromUtf8(text, std::string_view(start, taken));
            } else {
                partial_.append(start, taken);
                platform::appendFromUtf8(text, partial_);
            }
            return true;
        }
        // Kept as bytes and decoded only when complete, because a receive may end inside a
        // multi-byte character. If "AB" arrives first and "C", zero, "D" next, the message is
        // "ABC" and "D" starts the following one.
        partial_.append(start, available);
        readPosition_ = endPosition_;
    }
}

void AgentMessageChannel::queueAgentMessage(const std::wstring& text) {
    output_ += platform::toUtf8(text);
    output_.push_back('\0');
}

void AgentMessageChannel::flush() {
    std::size_t sent = 0;
    try {
        while (sent < output_.size()) {
            const int n = socket_.sendBytes(output_.data() + sent, static_cast<int>(output_.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) throw Poco::Net::ConnectionResetException("the action agent's peer closed the connection");
            sent += static_cast<std::size_t>(n);
        }
    } catch (...) {
        // Part of the queue may already have gone out, so sending it again could repeat bytes in
        // mid-message.
        output_.clear();
        throw;
    }
    output_.clear();
}

void AgentMessageChannel::writeAgentMessage(const std::wstring& text) {
    queueAgentMessage(text);
    flush();
}
