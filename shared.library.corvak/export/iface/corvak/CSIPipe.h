// CSIPipe.h — framed text messages between a parent process and a child it starts, over two
// anonymous pipes.
//
// Frame: one upper-case hexadecimal digit giving the number of digits of the length, the
// length in upper-case hexadecimal without leading zeros ("0" for an empty text), then the
// text's bytes without a terminator. "OK" travels as the four bytes '1' '2' 'O' 'K'.
//
// Error contract: every failure of creation, reading and writing throws CSIPipeException with
// one of the codes below, after a trace; nothing is reported by a status. A frame announcing
// more than kMaxFrameLength bytes is refused before anything is allocated (code 2).
//
// Handles are the host's file descriptors. The three settings are atomic, so one thread may
// change the time-out while another reads; a pipe end is read by one thread and written by one
// thread at a time.
#pragma once

#include <corvak/SStringClasses.h>

#include <atomic>
#include <cstdint>

namespace CORVAK_NAMESPACE {

class CORVAK_API CSIPipeException {
public:
    enum Codes { timedOut = 0, outOfMemory = 1, failure = 2, interrupted = 3 };

    CSIPipeException(int code, const SLibString& message) : m_code(code), m_message(message) {}
    int getCode() const noexcept { return m_code; }
    const SLibString& getMessage() const noexcept { return m_message; }

private:
    int m_code;
    SLibString m_message;
};

class CORVAK_API CSIPipe {
public:
    // The longest text one frame may carry; longer announced lengths fail the read.
    static constexpr uint64_t kMaxFrameLength = 64u * 1024u * 1024u;

    // Read time-out 2 seconds, used; throwEintr off.
    CSIPipe() : CSIPipe(2, false, true) {}
    CSIPipe(unsigned short timeoutSeconds, bool throwEintr, bool useTimeout);
    CSIPipe(const CSIPipe& other);
    CSIPipe& operator=(const CSIPipe& other);
    virtual ~CSIPipe() = default;

    // One whole message; throws CSIPipeException.
    virtual SAnsiString ReadString() = 0;
    virtual void WriteString(const SAnsiString text) = 0;

    // The previous value.
    unsigned int setTimeout(unsigned int seconds);
    unsigned int getTimeout() const;
    void setUseTimeout(bool use);
    bool getUseTimeout() const;
    // Kept and reported; no read or write consults it.
    void setThrowEintr(bool value);
    bool getThrowEintr() const;

protected:
    // One message from fd: the time-out (when used) covers the whole message.
    SAnsiString ReadStringHelper(int fd);
    void WriteStringHelper(int fd, const SAnsiString text);

private:
    std::atomic<uint32_t> m_timeout;
    std::atomic<uint32_t> m_useTimeout;
    std::atomic<uint32_t> m_throwEintr;
};

// The parent's side: creates both pipes, all four ends inheritable; the child's ends become the
// child's standard input and output. The destructor closes all four ends.
class CORVAK_API CSIPipeServer : public CSIPipe {
public:
    CSIPipeServer() : CSIPipeServer(2, false, true) {}
    CSIPipeServer(unsigned short timeoutSeconds, bool throwEintr, bool useTimeout);
    ~CSIPipeServer() override;
    CSIPipeServer(const CSIPipeServer&) = delete;
    CSIPipeServer& operator=(const CSIPipeServer&) = delete;

    SAnsiString ReadString() override;
    void WriteString(const SAnsiString text) override;

    // The child's read end, resp. its write end, as upper-case hexadecimal text (the form the
    // child's text constructor takes).
    SLibString GetReadPipe() const;
    SLibString GetWritePipe() const;
    // Keeps later children from inheriting any of the four ends; a failure is reported and the
    // rest go on.
    void ClosePipesOnExec();

    // For the launcher: the ends the child gets as standard input and output.
    int theReadPipeHandle() const noexcept { return m_childRead; }
    int theWritePipeHandle() const noexcept { return m_childWrite; }

private:
    static int closePipeOnExec(int fd);
    static int close(int fd);

    int m_parentRead = -1;
    int m_childWrite = -1;
    int m_childRead = -1;
    int m_parentWrite = -1;
};

// The child's side: over its standard input and output, or over two ends whose numbers it was
// given as hexadecimal text. The destructor closes nothing.
class CORVAK_API CSIPipeClient : public CSIPipe {
public:
    CSIPipeClient() : CSIPipeClient(2, false, true) {}
    CSIPipeClient(unsigned short timeoutSeconds, bool throwEintr, bool useTimeout);
    // A text that is not a hexadecimal number is reported and leaves that end unset.
    CSIPipeClient(const SLibString readHandle, const SLibString writeHandle, unsigned short timeoutSeconds,
                  bool throwEintr, bool useTimeout);

    SAnsiString ReadString() override;
    void WriteString(const SAnsiString text) override;

private:
    int m_read = -1;
    int m_write = -1;
};

} // namespace CORVAK_NAMESPACE
