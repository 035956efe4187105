// Framed messages between parent and child: the bytes of the frame, a real child answering over
// its standard handles or over handle numbers passed as text, time-outs, malformed and oversized
// frames, and a writer that goes away in the middle of a message.
#include "CorvakTestSupport.h"
#include "TestPrograms.h"

#include <corvak/CSIPipe.h>

#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace corvaktest;

namespace {

std::string text(const SAnsiString& s) { return static_cast<const char*>(s); }

std::filesystem::path pipeChild() {
#if defined(CORVAK_WIDE_UNITS)
    return testprograms::buildFolder() / "corvakw_pipe_child";
#else
    return testprograms::buildFolder() / "corvak_pipe_child";
#endif
}

// Reads what is in the pipe now (the read end is non-blocking).
std::string drain(int fd) {
    std::string out;
    char b[4096];
    for (;;) {
        const ssize_t n = ::read(fd, b, sizeof b);
        if (n <= 0)
            return out;
        out.append(b, static_cast<std::size_t>(n));
    }
}

void writeRaw(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

// Starts the child as the launcher does: the child's ends as its standard input and output, or
// (withHandleTexts) as two numbers on its command line.
pid_t startChild(CSIPipeServer& server, bool withHandleTexts) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string program = pipeChild().string();
    std::string readText = narrow(server.GetReadPipe()), writeText = narrow(server.GetWritePipe());
    std::vector<char*> argv{program.data()};
    if (withHandleTexts) {
        argv.push_back(readText.data());
        argv.push_back(writeText.data());
    } else {
        posix_spawn_file_actions_adddup2(&actions, server.theReadPipeHandle(), 0);
        posix_spawn_file_actions_adddup2(&actions, server.theWritePipeHandle(), 1);
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << program;
    return pid;
}

int waitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(PipeTest, FramesCarryDigitCountHexLengthAndBytes) {
    const struct {
        const char* name;
        std::string text;
        std::string head;
    } cases[] = {
        {"empty", "", "10"},
        {"OK", "OK", "12"},
        {"15 bytes", std::string(15, 'a'), "1F"},
        {"16 bytes", std::string(16, 'b'), "210"},
        {"300 bytes", std::string(300, 'c'), "312C"},
        {"UTF-8 text", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "1B"},
    };
    CSIPipeServer server;
    // A client in this process over the child's ends, as the child would make it.
    CSIPipeClient client(server.GetReadPipe(), server.GetWritePipe(), 2, false, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.WriteString(SAnsiString(c.text.c_str()));
        EXPECT_EQ(drain(server.theReadPipeHandle()), c.head + c.text);
        server.WriteString(SAnsiString(c.text.c_str()));
        EXPECT_EQ(text(client.ReadString()), c.text);
        client.WriteString(SAnsiString(c.text.c_str()));
        EXPECT_EQ(text(server.ReadString()), c.text);
    }
}

TEST(PipeTest, ParentAndChildExchangeOverStandardHandlesAndHandleTexts) {
    for (const bool withHandleTexts : {false, true}) {
        SCOPED_TRACE(withHandleTexts ? "handle texts" : "standard handles");
        CSIPipeServer server(10, false, true);
        const pid_t child = startChild(server, withHandleTexts);
        ASSERT_GT(child, 0);
        server.ClosePipesOnExec();
        // Larger than the pipe's buffer in both directions.
        for (const std::string& t : {std::string("hello"), std::string("\xE2\x82\xAC uro"), std::string(200000, 'z')}) {
            server.WriteString(SAnsiString(t.c_str()));
            EXPECT_EQ(text(server.ReadString()), "echo:" + t);
        }
        server.WriteString(SAnsiString("quit"));
        EXPECT_EQ(waitChild(child), 0);
    }
}

TEST(PipeTest, TimeOutCoversTheMessageUnlessSwitchedOff) {
    CSIPipeServer server(1, false, true);
    EXPECT_EQ(server.getTimeout(), 1u);
    const auto start = std::chrono::steady_clock::now();
    try {
        (void)server.ReadString();
        ADD_FAILURE() << "no time-out";
    } catch (const CSIPipeException& e) {
        EXPECT_EQ(e.getCode(), CSIPipeException::timedOut);
        EXPECT_EQ(narrow(e.getMessage()).rfind("PipeListener: timed out reading from pipe: ", 0), 0u);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    // A frame whose text stalls halfway still times out.
    writeRaw(server.theWritePipeHandle(), "15ab");
    EXPECT_THROW((void)server.ReadString(), CSIPipeException);
    (void)drain(server.theReadPipeHandle());

    // Without the time-out the reader waits for the late writer.
    server.setUseTimeout(false);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        writeRaw(server.theWritePipeHandle(), "14late");
    });
    EXPECT_EQ(text(server.ReadString()), "late");
    late.join();
    EXPECT_EQ(server.setTimeout(7), 1u);
    EXPECT_EQ(server.getTimeout(), 7u);
}

TEST(PipeTest, MalformedAndOversizedFramesFail) {
    const struct {
        const char* name;
        std::string bytes;
        bool emptyMessage;
    } cases[] = {
        {"digit count not hexadecimal", "G", true},
        {"digit count zero", "0", true},
        {"length not hexadecimal", "2ZZ", true},
        // Fifteen digits of F: far beyond any sane message; nothing may be allocated for it.
        {"length over the limit", "F" + std::string(15, 'F'), false},
        {"length just over the limit", "74000001", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSIPipeServer server(2, false, true);
        writeRaw(server.theWritePipeHandle(), c.bytes);
        try {
            (void)server.ReadString();
            ADD_FAILURE() << "frame accepted";
        } catch (const CSIPipeException& e) {
            EXPECT_EQ(e.getCode(), CSIPipeException::failure);
            EXPECT_EQ(e.getMessage().isEmpty(), c.emptyMessage) << narrow(e.getMessage());
        }
    }
}

TEST(PipeTest, WriterGoneAndBadHandleTextsFail) {
    {
        // The child's write end closes in the middle of a message.
        CSIPipeServer server(5, false, true);
        CSIPipeClient client(server.GetReadPipe(), server.GetWritePipe(), 5, false, true);
        writeRaw(server.theWritePipeHandle(), "15ab");
        ::close(server.theWritePipeHandle());
        try {
            (void)server.ReadString();
            ADD_FAILURE() << "read from a closed pipe";
        } catch (const CSIPipeException& e) {
            EXPECT_EQ(e.getCode(), CSIPipeException::failure);
            EXPECT_EQ(narrow(e.getMessage()).rfind("PipeListener: failed reading from pipe: ", 0), 0u);
        }
        // Writing to a pipe whose reader is gone fails instead of ending the process.
        ::close(server.theReadPipeHandle());
        try {
            server.WriteString(SAnsiString("nobody"));
            ADD_FAILURE() << "write to a pipe without reader";
        } catch (const CSIPipeException& e) {
            EXPECT_EQ(e.getCode(), CSIPipeException::failure);
            EXPECT_EQ(narrow(e.getMessage()).rfind("CSIPipe::WriteString(): failed writing to pipe: ", 0), 0u);
        }
    }
    AssertCapture asserts;
    CSIPipeClient client(LT("xyz"), LT("1"), 1, false, true);
    EXPECT_TRUE(asserts.reported("b"));
    EXPECT_THROW((void)client.ReadString(), CSIPipeException);
}
