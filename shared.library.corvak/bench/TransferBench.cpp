// Mail, upload and pipe transfers beside the raw calls on the same data:
// - a mail with a 10 MB attachment through CSISMTPClient (message file, base64, DATA) beside
//   sending the same encoded message bytes over a raw loopback socket, and beside the same work
//   done with plain calls (file read, OpenSSL's base64, temporary file, raw socket);
// - CSIftp::PutFile of 10 MB (PORT, STOR, active data connection) and CSIsftp::PutFile of 10 MB
//   (to a test-run sshd; skipped without root) beside a raw loopback copy of the same bytes;
// - a framed pipe round trip through CSIPipeServer and CSIPipeClient beside a bare pipe echo of
//   the same frame.
// The peers are threads of this program that drain what they get and count it; a run whose
// peer counted other than the bytes sent is an error.
#include <corvak/CSIPipe.h>
#include <corvak/CSISMTPClient.h>
#include <corvak/CSISocket.h>
#include <corvak/CSIftp.h>
#include <corvak/CSIsftp.h>

#include "LoopbackServer.h"
#include "SshTestServer.h"
#include "TempSystemRoot.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace CORVAK_NAMESPACE;

// Decimal megabytes, 10,000,000 bytes and not 10 * 1024 * 1024; the upload checks compare against
// exactly this count.
constexpr std::size_t kTenMegabytes = 10 * 1000 * 1000;

#if defined(CORVAK_WIDE_UNITS)
// Each byte becomes one UTF-16 unit with no decoding, so this suits ASCII text such as the
// literals below. The text goes on as a null-terminated pointer and would end at an embedded null.
SLibString lib(const std::string& t) { return SLibString(std::u16string(t.begin(), t.end()).c_str()); }
#else
SLibString lib(const std::string& t) { return SLibString(t.c_str()); }
#endif

// The same bytes on every call, so the in-memory copy of BM_RawLoopbackCopy10MB equals the payload
// file that the uploads send. Each byte is taken from bits 13 to 20 of the product: i = 1 gives
// 2654435761 >> 13 = 324027, whose low byte is 187.
std::string payload() {
    std::string bytes(kTenMegabytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

using Peer = benchsupport::LoopbackServer;

// Takes the port in host byte order and returns a connected socket that the caller must close, or
// -1. When socket() itself fails, connect() fails on the -1 as well, so the single check below
// covers both cases.
int dial(unsigned short port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Returns true only once all n bytes were handed to the socket; n = 0 succeeds without a call. A
// false result may come after part of the data has gone out.
bool sendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would by default end the whole benchmark process.
        const ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        // send() may take fewer bytes than asked, so the loop goes on from the first unsent byte.
        data += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}
bool sendAll(int fd, const std::string& s) { return sendAll(fd, s.data(), s.size()); }

// Blocks until the sender shuts down its side or the connection fails. Both end the loop alike, so
// the returned total is what shows an incomplete transfer.
std::size_t drain(int fd) {
    std::size_t total = 0;
    char b[65536];
    for (ssize_t n; (n = ::recv(fd, b, sizeof b, 0)) > 0;)
        total += static_cast<std::size_t>(n);
    return total;
}

// Reads one CR LF line; false at the end of the connection.
bool readLine(int fd, std::string& buffer, std::string& line) {
    // The buffer belongs to the caller and carries bytes received past the line into the next
    // call. With "USER u\r\nPA" in it, the line becomes "USER u" and "PA" stays until more
    // arrives. The socket is read only while the buffer holds no complete line.
    for (;;) {
        const std::size_t lf = buffer.find("\r\n");
        if (lf != std::string::npos) {
            line = buffer.substr(0, lf);
            // Removes the line together with its two end characters, which are not part of the
            // result.
            buffer.erase(0, lf + 2);
            return true;
        }
        char b[65536];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0)
            return false;
        buffer.append(b, static_cast<std::size_t>(n));
    }
}

// The reference of the transfers: each iteration sends bytes over a new raw loopback connection
// to a peer that drains and counts them.
void rawSendLoop(benchmark::State& state, const std::string& bytes) {
    std::atomic<std::size_t> received{0};
    // The peer's thread writes the count and this thread reads it, hence the atomic. The count is
    // assigned, not added up, so after the loop it holds one connection's bytes and is compared
    // with the size of a single copy.
    Peer peer([&](int fd) { received = drain(fd); });
    for (auto _ : state) {
        const int s = dial(peer.port());
        if (s < 0 || !sendAll(s, bytes)) {
            state.SkipWithError("raw send failed");
            break;
        }
        ::shutdown(s, SHUT_WR);
        // The shutdown above gives the peer's drain its end of stream. Without it the peer would
        // wait for more data while this side waits in recv() for the peer to close. Waiting here
        // also puts the peer's reading inside the timed iteration.
        char b;
        (void)::recv(s, &b, 1, 0);  // the peer has counted everything when it closes
        ::close(s);
    }
    if (received != bytes.size())
        state.SkipWithError("the peer did not get every byte");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The machine of the mail and upload benchmarks: a temporary system root with the payload file.
struct Machine {
    // The member root is constructed before this body runs, so its path can be used here although
    // it is declared below. The folder drives/c under it is where the library finds paths that
    // begin with C:\.
    Machine() {
        std::filesystem::create_directories(root.path() / "drives" / "c" / "data");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when the constructor returns.
        std::ofstream(root.path() / "drives" / "c" / "data" / "payload.bin", std::ios::binary) << payload();
    }
    // Benchmarks declare their Machine ahead of the peers, clients and messages that use it, so it
    // is destroyed after them.
    testsupport::TempSystemRoot root;
};

// ---- mail ----

// A mail sink: SMTP replies for one transaction; counts the DATA bytes up to the final dot.
void smtpSink(int fd, std::atomic<std::size_t>& dataBytes) {
    // In SMTP the server speaks first, so the greeting goes out before any command is read.
    sendAll(fd, "220 sink\r\n");
    std::string buffer, line;
    while (readLine(fd, buffer, line)) {
        if (line == "DATA") {
            sendAll(fd, "354 go\r\n");
            // The first line end in this sequence closes the last message line; the count below
            // leaves out the whole five-byte sequence.
            const std::string end = "\r\n.\r\n";
            std::size_t counted = 0;
            for (;;) {
                // Searched before anything is received, because readLine may already have put the
                // start of the message into the buffer behind the DATA line.
                const std::size_t at = buffer.find(end);
                if (at != std::string::npos) {
                    counted += at;
                    buffer.erase(0, at + end.size());
                    break;
                }
                // Keeps the last five bytes, since the end sequence may be split between two
                // reads. From 65536 bytes without an end, 65531 are counted and dropped, and 5
                // stay to be joined with the next block. The kept bytes are not counted yet, so
                // none counts twice.
                if (buffer.size() > end.size()) {
                    counted += buffer.size() - end.size();
                    buffer.erase(0, buffer.size() - end.size());
                }
                char b[65536];
                const ssize_t n = ::recv(fd, b, sizeof b, 0);
                // A connection that ends inside the message leaves dataBytes as it was; only a
                // complete message sets it.
                if (n <= 0)
                    return;
                buffer.append(b, static_cast<std::size_t>(n));
            }
            // Stored before the reply goes out, so the count is in place when the client reads the
            // 250.
            dataBytes = counted;
            sendAll(fd, "250 queued\r\n");
        } else if (line == "QUIT") {
            sendAll(fd, "221 bye\r\n");
            return;
        } else {
            // Accepts every other command, among them the greeting, sender and recipient commands.
            // A one-line reply to EHLO offers no extensions.
            sendAll(fd, "250 ok\r\n");
        }
    }
}

// The mail benchmarks share this message, so the raw sides work on the same content as the client.
// A Machine must exist while it is used, as the attachment path leads to the payload file that
// Machine writes.
CSISMTPMessage mailWithAttachment() {
    CSISMTPMessage message(lib("sender@example.org"));
    (void)message.AddToAddress(lib("to@example.org"), lib(""));
    (void)message.SetSubject(lib("payload"));
    (void)message.SetMessage(lib("ten megabytes attached"));
    (void)message.AddAttachment(lib("C:\\data\\payload.bin"), lib(""), lib(""));
    return message;
}

// Encodes the mail once before the timing, so the iterations measure only the sending of the
// finished bytes.
void BM_RawSendEncodedMail(benchmark::State& state) {
    Machine machine;
    // The bytes the client sends: the message as written for DATA.
    std::string encoded;
    {
        // The block ends the SFile's life before the file is opened again below for reading.
        SFile file(lib("C:\\data\\message.eml"), SFile::create | SFile::truncate | SFile::readAndWrite);
        (void)mailWithAttachment().EncodeSMTPMailMessage(file, false);
    }
    {
        std::ifstream in(machine.root.path() / "drives" / "c" / "data" / "message.eml", std::ios::binary);
        encoded.assign(std::istreambuf_iterator<char>(in), {});
    }
    rawSendLoop(state, encoded);
}

// The work the mail client must do, with plain calls: the payload read from its file, base64 in
// 1026-byte pieces at 96 characters a line (OpenSSL's block encoder), the message written to a
// temporary file of mode 0600, read back in 64 KB blocks and sent over a raw loopback socket.
// Its message is checked against the client's before the runs.
void BM_RawEncodeFileAndSendMail(benchmark::State& state) {
    Machine machine;
    std::string expected;
    {
        // The client's own encoding, made once, is both the source of the headers and the text the
        // finished message must equal.
        SFile file(lib("C:\\data\\message.eml"), SFile::create | SFile::truncate | SFile::readAndWrite);
        (void)mailWithAttachment().EncodeSMTPMailMessage(file, false);
    }
    {
        std::ifstream in(machine.root.path() / "drives" / "c" / "data" / "message.eml", std::ios::binary);
        expected.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string marker = "filename=\"payload.bin\"\r\n\r\n";
    // Everything up to and including the blank line after the attachment's headers is copied from
    // the client's message. Only the base64 lines and the closing boundary are produced here.
    const std::string head = expected.substr(0, expected.find(marker) + marker.size());
    const std::string tail = "------_=_next_enterprise_message--\r\n";
    const std::string payloadPath = (machine.root.path() / "drives" / "c" / "data" / "payload.bin").string();
    const std::string tempPath = (machine.root.path() / "raw-message.tmp").string();

    std::atomic<std::size_t> received{0};
    Peer peer([&](int fd) { received = drain(fd); });
    // Declared outside the loop so that later iterations reuse the storage, and so that the last
    // message is still there for the comparison after it.
    std::string bytes, message, block(65536, '\0');
    for (auto _ : state) {
        // One byte more than the payload: after 10,000,000 bytes the next read still asks for one
        // and gets 0 at the end of the file. A longer file would show up as a larger count.
        bytes.assign(kTenMegabytes + 1, '\0');
        const int in = ::open(payloadPath.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t have = 0;
        for (ssize_t n; (n = ::read(in, bytes.data() + have, bytes.size() - have)) > 0;)
            have += static_cast<std::size_t>(n);
        ::close(in);
        bytes.resize(have);
        message.assign(head);
        // An upper bound: four characters per three bytes, two for the line end of every 72 bytes,
        // and eight per piece for its short last line. For 10,000,000 bytes it allows 13,689,141
        // characters beyond the head, while 13,625,734 are written.
        message.resize(head.size() + have / 3 * 4 + have / 36 + have / 1026 * 8 + 64);
        auto* o = reinterpret_cast<unsigned char*>(message.data() + head.size());
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        // 1026 is divisible by 3, so a full piece encodes without padding. The payload makes 9746
        // full pieces and a last one of 604 bytes, and only that one can end in "=".
        for (std::size_t at = 0; at < have; at += 1026) {
            const std::size_t n = std::min<std::size_t>(1026, have - at);
            std::size_t off = 0;
            // 72 bytes give one line of 96 characters. A full piece has 14 such lines, which cover
            // 1008 bytes, and 18 bytes left over.
            for (; off + 72 <= n; off += 72) {
                // EVP_EncodeBlock returns the length without the null it writes behind the text;
                // the line end that follows overwrites that null.
                o += EVP_EncodeBlock(o, p + at + off, 72);
                *o++ = '\r';
                *o++ = '\n';
            }
            // The rest of the piece becomes a shorter line, 24 characters for the 18 bytes of a
            // full piece. Lines therefore never run on from one piece into the next.
            if (off < n)
                o += EVP_EncodeBlock(o, p + at + off, static_cast<int>(n - off));
            *o++ = '\r';
            *o++ = '\n';
        }
        // Cuts the estimate down to what was written; the tail must follow the last line end
        // directly.
        message.resize(static_cast<std::size_t>(reinterpret_cast<char*>(o) - message.data()));
        message += tail;

        // O_EXCL refuses an existing file, so each iteration depends on the unlink of the one
        // before.
        const int temp = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int s = dial(peer.port());
        // The message must go out in one complete write. The seek is needed because writing leaves
        // the offset at the end of the file, where the read loop would find nothing.
        bool sent = temp >= 0 && s >= 0 && ::write(temp, message.data(), message.size()) == static_cast<ssize_t>(message.size()) &&
                    ::lseek(temp, 0, SEEK_SET) == 0;
        for (ssize_t n; sent && (n = ::read(temp, block.data(), block.size())) > 0;)
            sent = sendAll(s, block.data(), static_cast<std::size_t>(n));
        ::close(temp);
        ::unlink(tempPath.c_str());
        // Tested only after the temporary file is closed and removed, so a failed run leaves no
        // file behind.
        if (!sent) {
            state.SkipWithError("raw send failed");
            break;
        }
        ::shutdown(s, SHUT_WR);
        char b;
        (void)::recv(s, &b, 1, 0);  // the peer has counted everything when it closes
        ::close(s);
    }
    // Compares the last iteration's text byte for byte with the client's and the peer's last count
    // with its length, which shows that both sides did the same work.
    if (message != expected || received != expected.size())
        state.SkipWithError("the raw message differs from the client's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected.size()));
}

void BM_SmtpSendMailWith10MBAttachment(benchmark::State& state) {
    Machine machine;
    std::atomic<std::size_t> dataBytes{0};
    Peer peer([&](int fd) { smtpSink(fd, dataBytes); });
    // Built once outside the timing; the iterations cover the connection, the transaction and the
    // disconnect.
    const CSISMTPMessage message = mailWithAttachment();
    for (auto _ : state) {
        // A new client for each iteration, so every mail has its own connection, like the raw
        // runs.
        CSISMTPClient client(lib("bench"), lib("127.0.0.1"), peer.port());
        (void)client.SetAuthenticationType(CSISMTPClient::AuthNone);
        try {
            (void)client.Connect();
            (void)client.SendSMTPMessage(message, false);
            (void)client.Disconnect();
        } catch (const CSISMTPMailException&) {
            state.SkipWithError("the mail was not sent");
            break;
        }
    }
    // A lower bound, not an exact count: base64 alone turns the payload into more than 13 million
    // characters. If no message was completed, the count is still 0.
    if (dataBytes < kTenMegabytes)
        state.SkipWithError("the peer did not get the message");
    // The rate is based on the encoded size the peer counted, as in the raw mail runs, and not on
    // the size of the attachment.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dataBytes.load()));
}

// ---- FTP ----

// An FTP peer for uploads: logs in anyone, opens the data connection PORT names, drains it.
void ftpPeer(int fd, std::atomic<std::size_t>& stored) {
    sendAll(fd, "220 ftp\r\n");
    std::string buffer, line;
    // Set by PORT and used by the STOR that follows, so the client must send them in this order.
    unsigned short dataPort = 0;
    while (readLine(fd, buffer, line)) {
        if (line.rfind("USER", 0) == 0) {
            sendAll(fd, "331 pw\r\n");
        } else if (line.rfind("PASS", 0) == 0) {
            sendAll(fd, "230 in\r\n");
        } else if (line.rfind("PORT ", 0) == 0) {
            int a, b, c, d, hi, lo;
            // The argument is four address numbers and two port numbers; "127,0,0,1,195,80" means
            // port 195 * 256 + 80 = 50000. The address is not used, because dial goes to the
            // loopback address anyway.
            std::sscanf(line.c_str() + 5, "%d,%d,%d,%d,%d,%d", &a, &b, &c, &d, &hi, &lo);
            dataPort = static_cast<unsigned short>(hi * 256 + lo);
            sendAll(fd, "200 port\r\n");
        } else if (line.rfind("STOR", 0) == 0) {
            sendAll(fd, "150 go\r\n");
            // In active mode the server opens the data connection to the port on which the client
            // listens.
            const int data = dial(dataPort);
            // The client marks the end of the file by closing the data connection, which ends the
            // drain. The count is stored before the 226 reply, and a failed connection stores 0,
            // which the check in BM_FtpPutFile10MB reports.
            stored = data < 0 ? 0 : drain(data);
            if (data >= 0)
                ::close(data);
            sendAll(fd, "226 done\r\n");
        } else if (line == "QUIT") {
            sendAll(fd, "221 bye\r\n");
            return;
        } else {
            sendAll(fd, "200 ok\r\n");
        }
    }
}

// Sends from memory, so the uploads are compared with a copy that includes neither file reading
// nor protocol.
void BM_RawLoopbackCopy10MB(benchmark::State& state) {
    const std::string bytes = payload();
    rawSendLoop(state, bytes);
}

void BM_FtpPutFile10MB(benchmark::State& state) {
    Machine machine;
    std::atomic<std::size_t> stored{0};
    Peer peer([&](int fd) { ftpPeer(fd, stored); });
    // The peer listens on a port chosen at run time, so the port has to be set before Connect.
    CSIftp ftp;
    (void)corvaktest::setServerPort(ftp, peer.port());
    try {
        (void)ftp.Connect(lib("127.0.0.1"), 10);
        (void)ftp.Login(lib("u"), lib("p"), lib(""));
        // Connection and login happen once, outside the timing. Each iteration is one upload over
        // the same control connection.
        for (auto _ : state)
            (void)ftp.PutFile(lib("C:\\data\\payload.bin"), lib("payload.bin"));
        (void)ftp.Disconnect();
    } catch (const CSIftpException&) {
        state.SkipWithError("the upload failed");
        return;
    }
    if (stored != kTenMegabytes)
        state.SkipWithError("the peer did not get every byte");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTenMegabytes));
}

// ---- SFTP ----

void BM_SftpPutFile10MB(benchmark::State& state) {
    // Static, so one server serves every call; the benchmark library may call this function
    // several times while it looks for an iteration count.
    static corvaktest::SshServer ssh;
    if (!ssh.ready()) {
        state.SkipWithError(("no local sshd: " + ssh.why()).c_str());
        return;
    }
    Machine machine;
    CSIsftp sftp;
    (void)corvaktest::setServerPort(sftp, ssh.port());
    const std::string target = (ssh.uploads() / "payload.bin").string();
    try {
        (void)sftp.Connect(lib("127.0.0.1"), lib(ssh.fingerprint()), 30, true);
        (void)sftp.PasswordAuthentication(lib(corvaktest::SshServer::kAccount), lib(ssh.password()), lib(""));
        (void)sftp.InitializeSftpSession();
        for (auto _ : state)
            (void)sftp.PutFile(lib("C:\\data\\payload.bin"), lib(target), false);
        (void)sftp.Disconnect();
    } catch (const CSIsftpException&) {
        state.SkipWithError("the upload failed");
        return;
    }
    if (std::filesystem::file_size(target) != kTenMegabytes)
        state.SkipWithError("the server did not get every byte");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTenMegabytes));
}

// ---- pipes ----

// The same frame for both: "OK" and 100 bytes of text.
const std::string kPipeText = "OK" + std::string(98, 'p');

void BM_BarePipeEcho(benchmark::State& state) {
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const std::string frame = "264" + kPipeText;
    // The thread collects a whole frame before it answers, since a pipe read may return only part
    // of one.
    std::thread echo([&] {
        std::string got(frame.size(), '\0');
        for (;;) {
            std::size_t have = 0;
            while (have < got.size()) {
                const ssize_t n = ::read(toChild[0], got.data() + have, got.size() - have);
                // A read of 0 means that the write end was closed, which is how the benchmark
                // stops this thread.
                if (n <= 0)
                    return;
                have += static_cast<std::size_t>(n);
            }
            if (::write(toParent[1], got.data(), got.size()) != static_cast<ssize_t>(got.size()))
                return;
        }
    });
    std::string back(frame.size(), '\0');
    for (auto _ : state) {
        if (::write(toChild[1], frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            break;
        std::size_t have = 0;
        while (have < back.size()) {
            const ssize_t n = ::read(toParent[0], back.data() + have, back.size() - have);
            if (n <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(back.data());
    }
    ::close(toChild[1]);
    // The write end of toChild is closed just above, so the thread's read returns 0 and it ends;
    // without that the join would wait forever.
    echo.join();
    if (back != frame)
        state.SkipWithError("the echo differs");
    // The thread uses toChild[0] and toParent[1], so these are closed only after the join.
    for (const int fd : {toChild[0], toParent[0], toParent[1]})
        ::close(fd);
}

void BM_PipeRoundTrip(benchmark::State& state) {
    CSIPipeServer server(10, false, true);
    std::thread child([&] {
        // The client works on pipe ends owned by the server object, which therefore has to outlive
        // this thread; the join below sees to that.
        CSIPipeClient client(server.GetReadPipe(), server.GetWritePipe(), 10, false, true);
        // An exception leaving a thread function would end the program, so a pipe error just ends
        // the echo.
        try {
            for (;;) {
                const SAnsiString text = client.ReadString();
                // The text being measured begins with "OK", so it cannot be taken for this stop
                // word.
                if (std::strcmp(text, "quit") == 0)
                    return;
                client.WriteString(text);
            }
        } catch (const CSIPipeException&) {
        }
    });
    const SAnsiString text(kPipeText.c_str());
    SAnsiString back;
    for (auto _ : state) {
        // Write and read strictly alternate, so at most one frame is under way and each iteration
        // is a full round trip.
        server.WriteString(text);
        back = server.ReadString();
        benchmark::DoNotOptimize(static_cast<const char*>(back));
    }
    // Without this message the child would stay in ReadString and the join would not return.
    server.WriteString(SAnsiString("quit"));
    child.join();
    if (std::string(static_cast<const char*>(back)) != kPipeText)
        state.SkipWithError("the echo differs");
}

} // namespace

// Benchmarks run in the order of registration, so in each group the raw reference is reported
// before the library's own run.
BENCHMARK(BM_RawSendEncodedMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawEncodeFileAndSendMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmtpSendMailWith10MBAttachment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLoopbackCopy10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpPutFile10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SftpPutFile10MB)->Unit(benchmark::kMillisecond);
// Pipe round trips carry about a hundred bytes instead of megabytes, hence the finer unit.
BENCHMARK(BM_BarePipeEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipeRoundTrip)->Unit(benchmark::kMicrosecond);
