// AgentAuthentication.cpp — secrets, nonces and the two proofs of the agent handshake.
#include "AgentAuthentication.h"

#include <platform/Utf8.h>

#include <Poco/DigestEngine.h>
#include <Poco/HMACEngine.h>
#include <Poco/RandomStream.h>
#include <Poco/SHA2Engine.h>

#include <Poco/Timespan.h>

#include <array>
#include <cstring>
#include <sys/socket.h>

namespace AgentAuthentication {
namespace {

// HMACEngine needs the block and digest sizes as members of the engine type.
class Sha256Engine : public Poco::SHA2Engine {
public:
    // SHA-256's block and digest lengths in bytes; they must match the algorithm the constructor
    // selects.
    enum { BLOCK_SIZE = 64, DIGEST_SIZE = 32 };
    Sha256Engine() : Poco::SHA2Engine(Poco::SHA2Engine::SHA_256) {}
};

// Gives two characters per byte, so 16 bytes become 32 digits.
std::string randomHex(std::size_t bytes) {
    Poco::RandomInputStream random;
    std::string raw(bytes, '\0');
    random.read(raw.data(), static_cast<std::streamsize>(bytes));
    return Poco::DigestEngine::digestToHex(Poco::DigestEngine::Digest(raw.begin(), raw.end()));
}

// The kind is part of the authenticated text, so a hello's proof cannot be sent back as a
// welcome's. Both sides must build this text identically, newlines included.
std::wstring proof(const std::string& secret, const std::wstring& kind, const std::wstring& nonce,
                   const std::wstring& endpoint) {
    // The key is the secret's hexadecimal text as it stands, not the bytes it encodes.
    Poco::HMACEngine<Sha256Engine> hmac(secret);
    hmac.update(platform::toUtf8(kind + L"\n" + nonce + L"\n" + endpoint));
    return platform::fromUtf8(Poco::DigestEngine::digestToHex(hmac.digest()));
}

// Compares without stopping at the first difference, so the time taken tells nothing.
bool sameProof(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    wchar_t difference = 0;
    // XOR leaves a bit set where two characters differ, and OR keeps it to the end: 'a' against
    // 'b' gives 3, which no later match clears.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
    return difference == 0;
}

// The length is that of makeNonce's 16 bytes in hexadecimal. Allowing only these digits also keeps
// newlines out of the text that proof joins with them.
bool isNonce(const std::wstring& text) {
    if (text.size() != 32) return false;
    for (const wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    return true;
}

}  // namespace

HandshakeFrame::Progress HandshakeFrame::add(const char* bytes, std::size_t count) {
    if (count == 0) return complete_ ? Progress::Complete : Progress::Incomplete;
    if (complete_) return Progress::Refused;
    const void* zero = std::memchr(bytes, '\0', count);
    const std::size_t taken = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : count;
    // The extra 1 keeps room for the zero byte even before it arrives: 511 bytes of text still
    // fit, 512 are refused.
    if (bytes_.size() + taken + 1 > kMaxHandshakeFrame) return Progress::Refused;
    bytes_.append(bytes, taken);
    if (zero == nullptr) return Progress::Incomplete;
    complete_ = true;
    // The zero byte must be the last one received: for "AB" and its zero byte, taken is 2 and
    // count 3.
    return taken + 1 == count ? Progress::Complete : Progress::Refused;
}

std::wstring HandshakeFrame::text() const { return platform::fromUtf8(bytes_); }

bool readHandshakeFrame(Poco::Net::StreamSocket& socket, std::chrono::steady_clock::time_point deadline,
                        std::wstring& text) {
    HandshakeFrame frame;
    char buffer[kMaxHandshakeFrame];
    for (;;) {
        // Worked out anew on each turn, so bytes that trickle in never extend the deadline. A
        // remainder below one microsecond is cut to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !socket.poll(Poco::Timespan(left.count()), Poco::Net::Socket::SELECT_READ)) return false;
        // Only the bytes up to the message's zero byte are taken: what follows it (an executor's
        // first request, sent right after its welcome) stays in the socket for the next reader.
        const int peeked = socket.receiveBytes(buffer, static_cast<int>(sizeof buffer), MSG_PEEK);
        if (peeked <= 0) return false;
        const void* zero = std::memchr(buffer, '\0', static_cast<std::size_t>(peeked));
        const int wanted = zero ? static_cast<int>(static_cast<const char*>(zero) - buffer) + 1 : peeked;
        // Removes what was only peeked at; otherwise the next poll would report the same bytes
        // again. Should fewer than wanted arrive, the loop fetches the rest.
        const int received = socket.receiveBytes(buffer, wanted);
        if (received <= 0) return false;
        // The read stops at the zero byte, so Refused can only mean a message that is too long.
        switch (frame.add(buffer, static_cast<std::size_t>(received))) {
            case HandshakeFrame::Progress::Incomplete: continue;
            case HandshakeFrame::Progress::Refused: return false;
            case HandshakeFrame::Progress::Complete: text = frame.text(); return true;
        }
    }
}

std::string makeSecret() { return randomHex(32); }

// isNonce expects exactly these 32 digits, so the two must change together.
std::wstring makeNonce() { return platform::fromUtf8(randomHex(16)); }

AgentProtocol::Message makeHello(const std::string& secret, const std::wstring& nonce, const std::wstring& endpoint) {
    return {kHello, nonce, proof(secret, kHello, nonce, endpoint)};
}

bool verifyHello(const AgentProtocol::Message& hello, const std::string& secret, const std::wstring& endpoint,
                 std::wstring& nonce) {
    // The size is tested before any element is used, and an empty secret is refused because anyone
    // could compute a proof keyed with it.
    if (secret.empty() || hello.size() != 3 || hello[0] != kHello || !isNonce(hello[1])) return false;
    if (!sameProof(hello[2], proof(secret, kHello, hello[1], endpoint))) return false;
    // Set only after the proof matched, so the caller's nonce is untouched on failure.
    nonce = hello[1];
    return true;
}

AgentProtocol::Message makeWelcome(const std::string& secret, const std::wstring& nonce, const std::wstring& endpoint) {
    return {kWelcome, proof(secret, kWelcome, nonce, endpoint)};
}

bool verifyWelcome(const AgentProtocol::Message& welcome, const std::string& secret, const std::wstring& nonce,
                   const std::wstring& endpoint) {
    // The nonce is the caller's own, not one from the message, so a welcome made for another hello
    // fails.
    return !secret.empty() && welcome.size() == 2 && welcome[0] == kWelcome &&
           sameProof(welcome[1], proof(secret, kWelcome, nonce, endpoint));
}

}  // namespace AgentAuthentication
