// CSITcpSocket.h — a client TCP connection to one host and port, optionally over TLS, with an
// 8 KB receive buffer from which the caller takes lines or byte counts.
//
// TLS: the client speaks TLS 1.2 or later and accepts the server only when the certificate it
// presents equals the pinned file "certificate.crt" in the folder of the company key's BINDIR
// (the shared library folder). Time-outs are in seconds (-1: none). Every failure of Send,
// GetData (with abortOnTimeout), GetBuffer and GetLine closes the connection, so the next call
// fails at once. The caller starts the socket layer (CSISocket::initialize) first.
//
// Ownership: the object owns its buffer, socket, TLS context, TLS connection and the server's
// certificate; AbortSocket and the destructor release them. Objects are not copied (two objects
// would share one connection).
#pragma once

#include <corvak/SStringClasses.h>

#include <memory>

struct ssl_ctx_st;
struct ssl_st;

namespace CORVAK_NAMESPACE {

class CORVAK_API CSITcpSocket {
public:
    static constexpr unsigned int kBufferSize = 8192;
    // A line holds at most kMaxLine - 1 bytes before its line feed; out must hold kMaxLine.
    static constexpr unsigned int kMaxLine = 2048;

    CSITcpSocket(SAnsiString host, unsigned short port);
    ~CSITcpSocket();
    CSITcpSocket(const CSITcpSocket&) = delete;
    CSITcpSocket& operator=(const CSITcpSocket&) = delete;

    SAnsiString GetHost() const { return m_host; }
#if defined(CORVAK_WIDE_UNITS)
    void SetPortW(unsigned short port) { m_port = port; }
#else
    void SetPortA(unsigned short port) { m_port = port; }
#endif
    unsigned short GetPort() const { return m_port; }
    // true while a connection is open.
    bool IsOpen() const { return m_socket != -1; }

    // Connects to each resolved address in order; with ssl, runs the TLS handshake and checks the
    // pinned certificate (the traces name the failing step).
    [[nodiscard]] bool TcpOpen(bool ssl);
    // Port := the "tcp" port of the service; never TLS. False for an unknown service.
    [[nodiscard]] bool TcpOpen(const char* service);
    // A new TLS client context (TLS 1.2 at least), or null. The caller frees it (SSL_CTX_free).
    static ssl_ctx_st* InitCTX();

    [[nodiscard]] bool Send(const char* data, unsigned int length, int seconds);
    [[nodiscard]] bool SendString(const char* text, int seconds);
    // Makes sure received bytes are buffered.
    [[nodiscard]] bool GetData(int seconds, bool abortOnTimeout);
    // Takes exactly count bytes into out and writes a NUL after them (out holds count + 1).
    [[nodiscard]] bool GetBuffer(unsigned int count, void* out, int seconds);
    // Takes one line ending in CR LF: out gets the bytes before the LF (CR included) and a NUL.
    [[nodiscard]] bool GetLine(char* out, int seconds);
    // Closes the connection: TLS close, send side shut, a drain of at most a few seconds, close.
    void AbortSocket();

private:
    struct TlsState;
    void releaseTls() noexcept;
    int receive(char* into, int length);
    bool getTlsData(int seconds, bool abortOnTimeout);

    SAnsiString m_host;
    unsigned short m_port;
    int m_socket = -1;
    int m_available = 0;
    char* m_readPosition = nullptr;
    std::unique_ptr<char[]> m_buffer;
    bool m_ssl = false;
    std::unique_ptr<TlsState> m_tls;
};

} // namespace CORVAK_NAMESPACE
