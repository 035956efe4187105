// CSIPipe.cpp — framed messages over a parent's and a child's anonymous pipes.
//
// Reads wait for data in steps of at most 10 ms (a poll that returns as soon as bytes arrive),
// so a reader notices its time-out within 10 ms and never spins. The time-out covers the whole
// message, from its first byte to its last. The end of the pipe (the writer closed it) is a
// failure, as a broken pipe is on the system the frame was designed on.
#include <corvak/CSIPipe.h>
#include <corvak/STrace.h>
#include <corvak/SystemErrors.h>

#include "HostText.h"
#include "LibAssert.h"
#include "NetText.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace CORVAK_NAMESPACE {
namespace {

constexpr const char* kSource = "csipipe";
constexpr int kPollStepMs = 10;

void traceText(int line, const char* format, const SLibString& text) {
    if (CORVAK_TRACE_ON(0, kSource, line))
        STraceObj(0, kSource, line, 0)(format, STraceParameter(text));
}

[[noreturn]] void fail(int line, int code, const char* traceFormat, const char* messageHead, int error) {
    const SLibString text = GetErrnoError(error);
    traceText(line, traceFormat, text);
    throw CSIPipeException(code, detail::libAscii(messageHead) + text);
}

// Holds SIGPIPE back on this thread while it writes to a pipe whose reader may have gone (the
// write then fails with EPIPE), and consumes a SIGPIPE raised meanwhile.
class SigpipeBlock {
public:
    // Pending signals are read before SIGPIPE is blocked: one that was already waiting, because
    // the thread had it blocked earlier, is not from these writes, and the destructor must leave
    // it in place.
    SigpipeBlock() {
        sigemptyset(&m_pipeOnly);
        sigaddset(&m_pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipeOnly, &m_previous);
    }
    // A SIGPIPE raised meanwhile has to be taken while it is still blocked; restoring the mask
    // first would deliver it, and its default action ends the process. With a zero time-out
    // sigtimedwait does not wait: it returns the signal number, or -1 once none is left, which
    // ends the loop.
    ~SigpipeBlock() {
        if (!m_wasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&m_pipeOnly, nullptr, &none) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_pipeOnly;
    sigset_t m_previous;
    bool m_wasPending = false;
};

// Writes every byte (waiting while a non-blocking end is full); false with errno set.
bool writeAll(int fd, const char* data, std::size_t count) {
    // write may take part of the data: with 10 bytes left and a result of 4, data moves on by 4
    // and count drops to 6. A count of 0 succeeds without a system call, as for the body of an
    // empty text.
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n > 0) {
            data += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            (void)::poll(&p, 1, kPollStepMs);
        } else {
            // errno still holds the reason from write here; a result of 0 sets none, so EIO is
            // supplied for the caller's message.
            if (n == 0)
                errno = EIO;
            return false;
        }
    }
    return true;
}

// The value of hexadecimal text (upper or lower case); false when a character is not a digit
// or the text is empty.
bool parseHex(const char* text, std::size_t n, uint64_t& value) {
    if (n == 0)
        return false;
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        // Four bits join per digit: "1F" gives 1, then 1 * 16 + 15 = 31. There is no overflow
        // test, so callers limit the length first: ReadStringHelper passes at most 15 digits (60
        // bits), CSIPipeClient at most 8 (32 bits).
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return true;
}

std::string upperHex(uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Digits are found from the lowest up and put in front: 300 gives C, then 2C, then 12C. The
    // body runs before the test, so 0 becomes "0" and not an empty text, which parseHex would
    // refuse.
    do {
        out.insert(out.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

// Reads exactly count bytes into out within the message's deadline.
class FrameReader {
public:
    // The deadline starts here, so one reader must serve exactly one message: its digit count,
    // length and bytes then share the same limit.
    FrameReader(int fd, bool useTimeout, unsigned timeoutSeconds)
        : m_fd(fd), m_useTimeout(useTimeout),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds)) {}

    void readExactly(char* out, std::size_t count) {
        while (count > 0) {
            pollfd p{m_fd, POLLIN, 0};
            // A result of 0 and an interrupted wait both fall through to the deadline test below.
            // A positive result may also mean that the writer closed its end, which read then
            // shows by returning 0.
            const int ready = ::poll(&p, 1, kPollStepMs);
            if (ready < 0 && errno != EINTR)
                fail(__LINE__, CSIPipeException::failure, "PipeListener: ReadString(1) failed: %1",
                     "PipeListener: failed reading from pipe: ", EIO);
            if (ready > 0) {
                const ssize_t n = ::read(m_fd, out, count);
                if (n > 0) {
                    out += n;
                    count -= static_cast<std::size_t>(n);
                    continue;
                }
                // A non-blocking end may have nothing to give although poll reported it ready, for
                // example when another reader took the bytes; that is a reason to wait again,
                // unlike a result of 0.
                const bool nothingYet = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
                if (!nothingYet)  // the end of the pipe or a read error
                    fail(__LINE__, CSIPipeException::failure, "PipeListener: ReadString(1) failed: %1",
                         "PipeListener: failed reading from pipe: ", EIO);
            }
            if (m_useTimeout && std::chrono::steady_clock::now() > m_deadline)
                fail(__LINE__, CSIPipeException::timedOut, "PipeListener: ReadString(1) timed out: %1",
                     "PipeListener: timed out reading from pipe: ", ETIMEDOUT);
        }
    }

private:
    int m_fd;
    bool m_useTimeout;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace

CSIPipe::CSIPipe(unsigned short timeoutSeconds, bool throwEintr, bool useTimeout)
    : m_timeout(timeoutSeconds), m_useTimeout(useTimeout ? 1 : 0), m_throwEintr(throwEintr ? 1 : 0) {}

CSIPipe::CSIPipe(const CSIPipe& other)
    : m_timeout(other.m_timeout.load()), m_useTimeout(other.m_useTimeout.load()),
      m_throwEintr(other.m_throwEintr.load()) {}

CSIPipe& CSIPipe::operator=(const CSIPipe& other) {
    m_timeout.store(other.m_timeout.load());
    m_useTimeout.store(other.m_useTimeout.load());
    m_throwEintr.store(other.m_throwEintr.load());
    return *this;
}

// Returns the value that was replaced. A read already under way keeps its old limit, because
// ReadStringHelper takes the time-out once, when it builds its FrameReader.
unsigned int CSIPipe::setTimeout(unsigned int seconds) { return m_timeout.exchange(seconds); }
unsigned int CSIPipe::getTimeout() const { return m_timeout.load(); }
void CSIPipe::setUseTimeout(bool use) { m_useTimeout.exchange(use ? 1 : 0); }
bool CSIPipe::getUseTimeout() const { return m_useTimeout.load() != 0; }
void CSIPipe::setThrowEintr(bool value) { m_throwEintr.exchange(value ? 1 : 0); }
bool CSIPipe::getThrowEintr() const { return m_throwEintr.load() != 0; }

// A frame is one hexadecimal digit that tells how many length digits follow, the length itself in
// hexadecimal, then the bytes: "hello" travels as "15hello", and a text of 300 bytes starts with
// "312C". WriteStringHelper builds the same layout, so the two have to change together.
SAnsiString CSIPipe::ReadStringHelper(int fd) {
    FrameReader reader(fd, m_useTimeout.load() != 0, m_timeout.load());
    char digitCount = 0;
    reader.readExactly(&digitCount, 1);
    uint64_t digits = 0;
    if (!parseHex(&digitCount, 1, digits) || digits == 0)
        throw CSIPipeException(CSIPipeException::failure, SLibString());
    // One hexadecimal digit is at most 15, so the count just checked fits this buffer.
    char lengthText[16];
    reader.readExactly(lengthText, static_cast<std::size_t>(digits));
    uint64_t length = 0;
    if (!parseHex(lengthText, static_cast<std::size_t>(digits), length))
        throw CSIPipeException(CSIPipeException::failure, SLibString());
    if (length == 0) {
        if (CORVAK_TRACE_ON(0, kSource, __LINE__))
            STraceObj(0, kSource, __LINE__, 0)("PipeListener: ReadString(1) numberOfChars is zero?");
        return SAnsiString();
    }
    // The length comes from the peer: it is checked before it becomes an allocation.
    if (length > kMaxFrameLength) {
        traceText(__LINE__, "PipeListener: ReadString(1) failed: %1",
                  detail::libAscii(std::string("frame of ") + std::to_string(length) + " bytes is over the limit"));
        throw CSIPipeException(CSIPipeException::failure,
                               detail::libAscii("PipeListener: failed reading from pipe: frame length " +
                                                std::to_string(length) + " is over the limit of " +
                                                std::to_string(kMaxFrameLength) + " bytes"));
    }
    std::string text;
    try {
        // Lack of memory gets its own exception code, so a caller can tell it from a broken frame.
        text.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        traceText(__LINE__, "PipeListener: ReadString() memory allocation failure: %1", GetErrnoError(ENOMEM));
        throw CSIPipeException(CSIPipeException::outOfMemory,
                               detail::libAscii("PipeListener: memory allocation failure: ") + GetErrnoError(ENOMEM));
    }
    reader.readExactly(text.data(), text.size());
    return SAnsiString(text.c_str());
}

void CSIPipe::WriteStringHelper(int fd, const SAnsiString text) {
    const uint64_t n = text.getTotalBytes() - 1;
    // Checked before the first byte goes out, so a refused text leaves no half frame in the pipe.
    // The reader has the same limit, so a frame that passes here is not refused there for its
    // length.
    if (n > kMaxFrameLength)
        throw CSIPipeException(CSIPipeException::failure, detail::libAscii("CSIPipe::WriteString(): string is too large"));
    const std::string length = upperHex(n);
    // Only the first character of this text is sent, so the length must have at most 15 digits and
    // kMaxFrameLength has to stay below 16 to the power of 15. For 300 bytes the length is "12C"
    // and the count "3".
    const std::string digitCount = upperHex(length.size());
    SigpipeBlock noSigpipe;
    const char* bytes = text;
    // The frame leaves in separate writes, so threads sharing one end must take turns or their
    // frames mix. The first failure stops the chain, and errno is read for fail before noSigpipe
    // ends, so sigtimedwait cannot replace it.
    if (!writeAll(fd, digitCount.data(), 1) || !writeAll(fd, length.data(), length.size()) ||
        !writeAll(fd, bytes, static_cast<std::size_t>(n)))
        fail(__LINE__, CSIPipeException::failure, "%1", "CSIPipe::WriteString(): failed writing to pipe: ", errno);
}

// ---- the parent's side ----

CSIPipeServer::CSIPipeServer(unsigned short timeoutSeconds, bool throwEintr, bool useTimeout)
    : CSIPipe(timeoutSeconds, throwEintr, useTimeout) {
    int first[2];
    if (::pipe(first) != 0)
        fail(__LINE__, CSIPipeException::failure, "%1", "System call 'CreatePipe()' failed (server). Errno is ", errno);
    int second[2];
    if (::pipe(second) != 0) {
        // Saved because close may change errno. The first pipe is closed by hand, since a
        // constructor that throws gets no call of its own destructor.
        const int error = errno;
        ::close(first[0]);
        ::close(first[1]);
        fail(__LINE__, CSIPipeException::failure, "%1", "System call 'CreatePipe()' failed (client). Errno is ", error);
    }
    m_parentRead = first[0];
    m_childWrite = first[1];
    m_childRead = second[0];
    m_parentWrite = second[1];
    // Both read ends return at once when the pipe is empty.
    for (const int fd : {m_parentRead, m_childRead})
        (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

CSIPipeServer::~CSIPipeServer() {
    for (const int fd : {m_parentRead, m_childWrite, m_childRead, m_parentWrite})
        if (close(fd) != 0)
            CORVAK_REPORT("0 == closeRetVal");
}

SAnsiString CSIPipeServer::ReadString() { return ReadStringHelper(m_parentRead); }
void CSIPipeServer::WriteString(const SAnsiString text) { WriteStringHelper(m_parentWrite, text); }

// Gives the descriptor in the form the CSIPipeClient constructor parses, such as "C" for
// descriptor 12. It is the end that the parent's WriteString feeds.
SLibString CSIPipeServer::GetReadPipe() const { return detail::libAscii(upperHex(static_cast<uint64_t>(m_childRead))); }
SLibString CSIPipeServer::GetWritePipe() const { return detail::libAscii(upperHex(static_cast<uint64_t>(m_childWrite))); }

// Covers the child's two ends as well: a program started with exec after this call loses them. A
// child that is to use the numbers from GetReadPipe and GetWritePipe must therefore be forked
// first, or be given duplicates, which do not carry the flag.
void CSIPipeServer::ClosePipesOnExec() {
    for (const int fd : {m_parentRead, m_childWrite, m_childRead, m_parentWrite})
        if (closePipeOnExec(fd) != 0)
            CORVAK_REPORT_MSG("0 == closeRetVal", detail::utf8Text(GetErrnoError(errno)).c_str());
}

int CSIPipeServer::closePipeOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0 ? -1 : 0;
}

int CSIPipeServer::close(int fd) { return fd < 0 || ::close(fd) != 0 ? -1 : 0; }

// ---- the child's side ----

CSIPipeClient::CSIPipeClient(unsigned short timeoutSeconds, bool throwEintr, bool useTimeout)
    : CSIPipe(timeoutSeconds, throwEintr, useTimeout), m_read(STDIN_FILENO), m_write(STDOUT_FILENO) {}

CSIPipeClient::CSIPipeClient(const SLibString readHandle, const SLibString writeHandle, unsigned short timeoutSeconds,
                             bool throwEintr, bool useTimeout)
    : CSIPipe(timeoutSeconds, throwEintr, useTimeout) {
    // A refused handle is reported and leaves fd as it was. Eight digits fill 32 bits, but a
    // descriptor has to fit a positive int: "7FFFFFFF" passes, "80000000" does not. The length is
    // tested first, so parseHex cannot shift digits out.
    const auto parse = [](const SLibString& text, int& fd) {
        const std::string bytes = detail::hostBytes(text);
        uint64_t value = 0;
        if (bytes.size() > 8 || !parseHex(bytes.data(), bytes.size(), value) || value > 0x7FFFFFFF) {
            CORVAK_REPORT("b");
            return;
        }
        fd = static_cast<int>(value);
    };
    parse(readHandle, m_read);
    parse(writeHandle, m_write);
}

SAnsiString CSIPipeClient::ReadString() { return ReadStringHelper(m_read); }
void CSIPipeClient::WriteString(const SAnsiString text) { WriteStringHelper(m_write, text); }

} // namespace CORVAK_NAMESPACE
