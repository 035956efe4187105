// The server framework with real server processes (the sample server) in a temporary system
// root: foreground runs with the pid file and the internal shutdown, the network console over
// IPv4 and IPv6 (loopback only by default), the local console on standard input, installation
// and removal, and service runs through the service control stand-in with controls, a restart
// request and a crash dump.
#include "CorvakTestSupport.h"
#include "NetTestSupport.h"

#include <corvak/SIServer.h>

#include <platform/Registry.h>
#include <platform/Services.h>
#include <platform/Utf8.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Starts the sample server as a program of its own and judges it from outside: by exit code,
// captured output, console answers, service status and the log of calls it writes. The ServerTest
// fixture gives each test a new system root. Spawned processes inherit this process's environment,
// so variables, registry values and folders have to be ready before the start. Comparing the whole
// call log also fixes the order of initServer, runServer, stopServer and uninitServer. Since the
// processes run at their own pace, conditions are polled up to a deadline.
extern char** environ;

using namespace corvaktest;
namespace svc = platform::services;

namespace {

using Clock = std::chrono::steady_clock;

// Each character build has its own sample program; a test runs the one built like itself.
std::filesystem::path sampleProgram() {
#if defined(CORVAK_WIDE_UNITS)
    return testprograms::buildFolder() / "corvakw_sample_server";
#else
    return testprograms::buildFolder() / "corvak_sample_server";
#endif
}

// A file that cannot be opened reads as empty, so callers can poll for content before the file
// exists.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Asks every 50 ms until done() holds or the time is up, then asks once more, so that a condition
// met during the last sleep still counts. done() is called repeatedly and may act as well as look:
// callers connect and collect exit codes in it.
template <class Predicate>
bool waitUntil(Predicate done, int timeoutMs = 20000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// A sample server process: arguments, standard input from a pipe, output to a file.
class ServerProcess {
public:
    // The write end of the input pipe stays here, while output and errors share one file. The file
    // is truncated at each start, so tests that reuse the path read the text of the latest
    // process.
    ServerProcess(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
        std::vector<std::string> texts{sampleProgram().string()};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers lead into texts, which must not grow any more from here on: a reallocation
        // would leave them dangling.
        for (auto& t : texts)
            argv.push_back(t.data());
        argv.push_back(nullptr);
        int in[2];
        // Close-on-exec keeps the pipe's own descriptors out of the server. If it inherited the
        // write end, it would hold its own input open and not see the end after closeInput. The
        // copy made by dup2 below does not carry the flag.
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in order, so descriptor 1 is already the output file when it is copied
        // to 2.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        EXPECT_EQ(::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        m_stdin = in[1];
    }
    // A process whose exit was already seen is left alone, because its pid is no longer ours to
    // signal. Otherwise it is killed, and the waitpid after that keeps it from staying behind as a
    // zombie.
    ~ServerProcess() {
        closeInput();
        if (m_exit == kRunning) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    void write(const std::string& text) { (void)!::write(m_stdin, text.data(), text.size()); }
    // Gives the server the end of its input. The descriptor is then marked closed, so the
    // destructor can call this again without closing a number that may belong to something else by
    // then.
    void closeInput() {
        if (m_stdin >= 0)
            ::close(m_stdin);
        m_stdin = -1;
    }
    // The exit code, or kRunning when it did not end in time.
    int wait(int timeoutMs = 20000) {
        waitUntil([this] {
            int status = 0;
            // A process can be collected just once, so waitpid is not asked again after the exit
            // is known. Death by a signal is reported the way a shell does it: signal 9 gives 137,
            // which no test takes for a regular exit.
            if (m_exit == kRunning && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_exit != kRunning;
        }, timeoutMs);
        return m_exit;
    }
    pid_t pid() const { return m_pid; }
    // Lies outside the range of exit codes (0 to 255), so it cannot be mistaken for one.
    static constexpr int kRunning = -1000;

private:
    pid_t m_pid = 0;
    int m_stdin = -1;
    int m_exit = kRunning;
};

// A line client of the network console.
class ConsoleClient {
public:
    // Tries again until the server listens, since the process has just been started and may not
    // have opened its port yet. When the time runs out m_fd stays -1 and connected() reports
    // false.
    ConsoleClient(const char* host, unsigned short port, int family) {
        waitUntil([&] {
            // Each try gets a new socket, because the state of a socket after a failed connect is
            // unspecified.
            m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Large enough for the addresses of both families; len tells connect how much of it is
            // in use.
            sockaddr_storage s{};
            socklen_t len;
            if (family == AF_INET6) {
                auto& a = reinterpret_cast<sockaddr_in6&>(s);
                a.sin6_family = AF_INET6;
                ::inet_pton(AF_INET6, host, &a.sin6_addr);
                a.sin6_port = htons(port);
                len = sizeof a;
            } else {
                auto& a = reinterpret_cast<sockaddr_in&>(s);
                a.sin_family = AF_INET;
                ::inet_pton(AF_INET, host, &a.sin_addr);
                a.sin_port = htons(port);
                len = sizeof a;
            }
            if (::connect(m_fd, reinterpret_cast<sockaddr*>(&s), len) == 0)
                return true;
            ::close(m_fd);
            m_fd = -1;
            return false;
        });
    }
    ~ConsoleClient() { close(); }
    bool connected() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    void send(const std::string& text) { nettest::sendAll(m_fd, text); }
    // Everything up to and including the next prompt.
    std::string untilPrompt(int timeoutMs = 15000) {
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // The blank before "@" belongs to the network prompt, which begins with the server's name.
        // On a timeout or a closed connection the text received so far is returned, so the caller
        // has to check its content.
        while (got.find(" @ your command: ") == std::string::npos && Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            // Waits in short steps, so that the deadline is checked even when the server sends
            // nothing.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char b[1024];
            const ssize_t n = ::recv(m_fd, b, sizeof b, 0);
            if (n <= 0)
                break;
            got.append(b, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int m_fd = -1;
};

// The listening address of a TCP port from /proc/net/tcp (IPv4): "0100007F" for 127.0.0.1.
std::string listeningAddress(unsigned short port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char wanted[8];
    // The file shows ports as four hexadecimal digits: 9000 becomes ":2328". With the closing zero
    // that is six bytes, which fits the buffer.
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is a listening socket; connections on the same port have other states and are
        // passed over. The last five characters are the colon and the port, so what remains is the
        // address. No listener gives an empty text.
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted)
            return local.substr(0, local.size() - 5);
    }
    return {};
}

class ServerTest : public ::testing::Test {
protected:
    // Has to stay the first member: the paths below are made from it, and members are initialized
    // in the order of declaration. In the reverse order of destruction the variable is restored
    // before the folder goes.
    testsupport::TempSystemRoot root;
    std::filesystem::path log = root.path() / "calls.txt";
    // Spawned servers inherit this variable and so learn where to write their calls.
    testsupport::ScopedEnvironmentVariable sampleLog{"CORVAK_SAMPLE_LOG", log.c_str()};
    std::filesystem::path output = root.path() / "out.txt";

    std::string calls() const { return readAll(log); }
    // The host path of a file on the server's drive C: "run/s.pid" is what the server calls
    // C:\run\s.pid.
    std::filesystem::path drive(const std::string& relative) const { return root.path() / "drives" / "c" / relative; }
};

} // namespace

TEST_F(ServerTest, ForegroundRunWithPidFileAndInternalShutdown) {
    std::filesystem::create_directories(drive("run"));
    std::ofstream(drive("run/s.pid")) << "99999999999999";
    ServerProcess server({"-fg", "-stopafter", "300", "-pidfile", "C:\\run\\s.pid"}, output);
    ASSERT_EQ(server.wait(), 0) << readAll(output);
    // runServer gets 1 here, where no console is open, and 0 in the console tests.
    EXPECT_EQ(calls(), "initServer CorvakSample info\nrunServer 1\nstopServer\nuninitServer\nexit 0\n");
    // The older, longer pid leaves no digits behind.
    EXPECT_EQ(readAll(drive("run/s.pid")), std::to_string(server.pid()));

    // A failing start: error log line, failure exit code, and uninitServer.
    std::filesystem::remove(log);
    // The folder has to exist before the server tries to write its error log there.
    std::filesystem::create_directories(drive("logs"));
    ServerProcess failing({"-fg", "-failinit", "-loggingPath", "C:\\logs\\", "-port", "6400"}, output);
    EXPECT_EQ(failing.wait(), 1);
    EXPECT_EQ(calls(), "initServer CorvakSample info\nuninitServer\nexit 1\n");
    // The name is made of "error_", the program's file name and the -port value, as in
    // error_corvak_sample_server6400.log.
    const std::string errorLog = readAll(drive("logs/error_" + sampleProgram().filename().string() + "6400.log"));
    // Without the language module the code text is the general fallback of the exception texts.
    EXPECT_EQ(errorLog, "35101\tThe root server reported an error Unknown exception caught in server.\n");
}

TEST_F(ServerTest, NetworkConsoleServesOneClientAtATimeOnLoopback) {
    struct Case {
        const char* name;
        int family;
        const char* host;
        const char* familyOption;
    };
    // The option takes "23" for IPv6. AF_INET6 has another value on Linux, so the constant used by
    // the client cannot simply be passed on.
    std::vector<Case> cases{{"IPv4", AF_INET, "127.0.0.1", "2"}};
    // A machine without an IPv6 loopback leaves this case out with a note instead of failing.
    if (nettest::haveIPv6Loopback())
        cases.push_back({"IPv6", AF_INET6, "::1", "23"});
    else
        std::cout << "[ SKIPPED  ] IPv6 console: this machine has no ::1\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        const unsigned short port = nettest::closedPort(c.family);
        ServerProcess server({"-fg", "-consoleport", std::to_string(port), "-consolefamily", c.familyOption}, output);
        {
            // The block ends the first client's connection. The console serves one client at a
            // time, so the second would otherwise wait for its banner in vain.
            ConsoleClient first(c.host, port, c.family);
            ASSERT_TRUE(first.connected());
            const std::string banner = first.untilPrompt();
            EXPECT_NE(banner.find("  WARNING ... WARNING ... WARNING\n"), std::string::npos) << banner;
            EXPECT_NE(banner.find("\nCorvakSample @ your command: "), std::string::npos);
            // listeningAddress reads the IPv4 table, so the check makes no sense for the other
            // family.
            if (c.family == AF_INET) {
                EXPECT_EQ(listeningAddress(port), "0100007F");  // not reachable from other hosts
            }
            first.send("echo hello\r\n");
            // The warning comes again before each prompt, not just in the banner.
            EXPECT_EQ(first.untilPrompt(),
                      "hello\n\nWarning: Any command entered may cause irreparable data corruption or data loss.\n"
                      "CorvakSample @ your command: ");
            first.send("\r\n");
            // A carriage return ends the command: the log below has "abc" and nothing of "def".
            // The empty line before it leaves no entry at all.
            first.send("abc\rdef\n");
            (void)first.untilPrompt();
            (void)first.untilPrompt();
            // Disconnecting without quit leaves the console to the next client.
        }
        ConsoleClient second(c.host, port, c.family);
        ASSERT_TRUE(second.connected());
        (void)second.untilPrompt();
        // Mixed case shows that the console compares the word without regard to case.
        second.send("QuIt\r\n");
        // The log is compared after the process has ended, when its last line is sure to be
        // written.
        ASSERT_EQ(server.wait(), 0) << readAll(output);
        // "quit" leaves the loop at once: uninitServer without stopServer, no empty command.
        EXPECT_EQ(calls(), "initServer CorvakSample info\nrunServer 0\ndoCommand echo hello\ndoCommand abc\n"
                           "uninitServer\nexit 0\n");
    }
}

TEST_F(ServerTest, ConsoleCommandEndsOrPortTakenRunsWithoutConsole) {
    const unsigned short port = nettest::closedPort();
    {
        ServerProcess server({"-fg", "-consoleport", std::to_string(port)}, output);
        ConsoleClient client("127.0.0.1", port, AF_INET);
        (void)client.untilPrompt();
        // The sample server answers this command with false, which ends the console. As with quit,
        // uninitServer follows without stopServer.
        client.send("false\r\n");
        EXPECT_EQ(server.wait(), 0);
        EXPECT_NE(calls().find("doCommand false\nuninitServer\n"), std::string::npos);
    }
    // An explicit option opens the console on every interface.
    {
        const unsigned short anyPort = nettest::closedPort();
        ServerProcess server({"-fg", "-consoleport", std::to_string(anyPort), "-consoleaddress", "any"}, output);
        ConsoleClient client("127.0.0.1", anyPort, AF_INET);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(listeningAddress(anyPort), "00000000");
        (void)client.untilPrompt();
        client.send("quit\r\n");
        EXPECT_EQ(server.wait(), 0);
    }
    std::filesystem::remove(log);
    // Holds the port for the rest of the test, so the server cannot open its console there.
    nettest::Listener taken;
    ServerProcess server({"-fg", "-consoleport", std::to_string(taken.port()), "-stopafter", "300"}, output);
    EXPECT_EQ(server.wait(), 0);
    // The server is first run for a console (0). When that cannot be opened it is run again
    // without one (1), until -stopafter ends it.
    EXPECT_EQ(calls(), "initServer CorvakSample info\nrunServer 0\nrunServer 1\nstopServer\nuninitServer\nexit 0\n");
}

// A line longer than the console's line buffer is dropped whole: no part of it reaches the
// server as a command of its own. A line that just fits is passed unchanged.
TEST_F(ServerTest, NetworkConsoleDropsALineLongerThanItsBuffer) {
    const unsigned short port = nettest::closedPort();
    ServerProcess server({"-fg", "-consoleport", std::to_string(port)}, output);
    ConsoleClient client("127.0.0.1", port, AF_INET);
    ASSERT_TRUE(client.connected());
    (void)client.untilPrompt();
    // 1023 bytes before the line feed (the carriage return included) fit.
    const std::string fits = "echo " + std::string(1017, 'y');
    // "echo " and 1017 letters are 1022 bytes; the carriage return makes 1023.
    client.send(fits + "\r\n");
    (void)client.untilPrompt();
    // One byte more: the tail "false" would otherwise end the console as a command.
    client.send("echo " + std::string(1018, 'x') + "false\r\n");
    // "echo " and 1018 letters already fill the 1023 bytes, so "false" would begin the next piece.
    // The dropped line is still answered with a prompt, which shows that the console goes on.
    EXPECT_NE(client.untilPrompt().find(" @ your command: "), std::string::npos);
    client.send("echo after\r\n");
    // rfind with position 0 tests for a beginning: the answer has to start with the echoed text.
    EXPECT_EQ(client.untilPrompt().rfind("after\n", 0), 0u);
    client.send("quit\r\n");
    ASSERT_EQ(server.wait(), 0);
    // Nothing of the long line appears in the log, neither its letters nor "false".
    EXPECT_EQ(calls(), "initServer CorvakSample info\nrunServer 0\ndoCommand " + fits +
                           "\ndoCommand echo after\nuninitServer\nexit 0\n");
}

// A client that stops in the middle of a line does not hold the console: the server's stop ends
// it within the console's poll, and the program ends.
TEST_F(ServerTest, NetworkConsoleEndsWithTheServerWhileALineIsUnfinished) {
    const unsigned short port = nettest::closedPort();
    // The delay leaves the client time to connect and send its half line before the stop comes.
    ServerProcess server({"-fg", "-consoleport", std::to_string(port), "-stopafter", "1000"}, output);
    ConsoleClient client("127.0.0.1", port, AF_INET);
    ASSERT_TRUE(client.connected());
    (void)client.untilPrompt();
    client.send("echo unfinis");
    // If the server hung, wait would return kRunning and the comparison would fail, so the test
    // itself cannot hang.
    EXPECT_EQ(server.wait(15000), 0);
    // The unfinished line was not passed on as a command: there is no doCommand entry.
    EXPECT_EQ(calls(), "initServer CorvakSample info\nrunServer 0\nstopServer\nuninitServer\nexit 0\n");
}

TEST_F(ServerTest, LocalConsoleOnStandardInput) {
    // "debug" and the empty line are dealt with by the console and leave no doCommand entry. The
    // end of input works like QUIT. Unlike quit on the network console, both lead to stopServer
    // before uninitServer.
    const struct {
        const char* name;
        const char* input;
        const char* expectedCalls;
    } cases[] = {
        {"commands then QUIT", "echo hi\ndebug\n\nQUIT\n",
         "initServer CorvakSample info\nrunServer 0\ndoCommand echo hi\nstopServer\nuninitServer\nexit 0\n"},
        {"end of input at once", "", "initServer CorvakSample info\nrunServer 0\nstopServer\nuninitServer\nexit 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        // The network console options do not apply in local console mode.
        ServerProcess server({"-serverconsole", "-fg", "-consoleport", "9000", "-pidfile", "C:\\local.pid"}, output);
        // The pipe keeps the text until the server reads it, so there is no need to wait for a
        // prompt.
        server.write(c.input);
        server.closeInput();
        ASSERT_EQ(server.wait(), 0);
        EXPECT_EQ(calls(), c.expectedCalls);
        const std::string printed = readAll(output);
        EXPECT_NE(printed.find("  Using these commands can cause irreparable data corruption or data loss.\n\n"),
                  std::string::npos) << printed;
        // The local prompt has no server name before the "@", unlike the network prompt.
        EXPECT_NE(printed.find("\n@ your command: "), std::string::npos);
        // The pid file option does apply in this mode, although the console port is ignored.
        EXPECT_EQ(readAll(drive("local.pid")), std::to_string(server.pid()));
        if (std::string(c.input).empty() == false) {
            EXPECT_NE(printed.find("hi\n"), std::string::npos);
        }
    }
}

TEST_F(ServerTest, LocalConsoleDebugOfferFollowsTheOptionsKey) {
    const std::filesystem::path tools = drive("tools");
    std::filesystem::create_directories(tools);
    const auto marker = root.path() / "debugger.txt";
    {
        // The block closes the script before anything runs it. Until then its text may still be
        // buffered, and Linux refuses to execute a file that is open for writing.
        std::ofstream script(tools / "dbg");
        script << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\n";
    }
    std::filesystem::permissions(tools / "dbg", std::filesystem::perms::owner_all);
    const std::wstring options = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Enterprise\\Options";
    // Writes one text value under the options key, where the server processes look for it. A
    // failed ASSERT in here leaves the lambda, not the whole test.
    auto put = [&](const std::wstring& name, const std::wstring& text) {
        platform::registry::Value v;
        v.type = platform::registry::ValueType::String;
        v.text = text;
        ASSERT_EQ(platform::registry::writeValue(platform::registry::Hive::LocalMachine, options, name, v), 0u);
    };
    // The value is the beginning of a command line. The server adds its pid, so the blank at the
    // end is needed to keep "-p" apart from the number.
    put(L"Debugger", L"C:\\tools\\dbg -p ");
    // The user answers the question with Yes (button 0).
    testsupport::ScopedEnvironmentVariable answer("ZAVREL_MESSAGE_BOX_ANSWER", "0");
    {
        // Without "DebugAgents" nothing is offered.
        ServerProcess server({"-serverconsole"}, output);
        server.write("DEBUG\nquit\n");
        server.closeInput();
        ASSERT_EQ(server.wait(), 0);
        EXPECT_EQ(readAll(output).find("Go debug process"), std::string::npos);
    }
    // The odd spelling shows that the value is compared without regard to case.
    put(L"DebugAgents", L"YeS");
    ServerProcess server({"-serverconsole"}, output);
    server.write("DEBUG\nquit\n");
    server.closeInput();
    ASSERT_EQ(server.wait(), 0);
    EXPECT_NE(readAll(output).find("Go debug process: " + std::to_string(server.pid()) + " ?"), std::string::npos)
        << readAll(output);
    // The debugger is a process of its own and need not have written its arguments by the time the
    // server ends.
    EXPECT_TRUE(waitUntil([&] { return !readAll(marker).empty(); }, 5000));
    EXPECT_EQ(readAll(marker), "-p " + std::to_string(server.pid()) + "\n");
    EXPECT_EQ(calls().find("doCommand"), std::string::npos);  // "debug" never reaches the server
}

TEST_F(ServerTest, InstallAndUninstall) {
    ServerProcess install({"-install", "-fg"}, output);
    ASSERT_EQ(install.wait(), 0);
    EXPECT_EQ(readAll(output), "Corvak Sample Server: installed.\n");
    // An installing run still writes its exit code to the log, which matters to tests that look
    // for "exit 0" later.
    EXPECT_EQ(calls(), "exit 0\n");  // no server call, no foreground run
    svc::Config config;
    ASSERT_EQ(svc::queryConfig(L"CorvakSample", config), 0u);
    EXPECT_EQ(config.displayName, L"Corvak Sample Server");
    EXPECT_EQ(config.startType, svc::kStartDemand);
    // The stored path is in quotes, so that blanks in it cannot split the command line. The -fg
    // given along with -install is not stored.
    EXPECT_EQ(config.commandLine, L"\"" + platform::fromUtf8(sampleProgram().string()) + L"\"");

    ServerProcess again({"-install"}, output);
    EXPECT_EQ(again.wait(), 1);
    // Just the beginning is compared, because the reason that follows is the system's own text.
    EXPECT_EQ(readAll(output).rfind("CreateService Failed: ", 0), 0u) << readAll(output);

    ServerProcess remove({"-uninstall"}, output);
    ASSERT_EQ(remove.wait(), 0);
    EXPECT_EQ(readAll(output), "Corvak Sample Server: removed.\n");  // stopped: nothing about stopping
    EXPECT_EQ(svc::queryConfig(L"CorvakSample", config), svc::kErrorServiceDoesNotExist);
}

TEST_F(ServerTest, ServiceStartsAcceptsStopAndStops) {
    // The service process traces into C:\traces.
    testsupport::ScopedEnvironmentVariable tracing("Brivo_LOGGER_ENVIRONMENT", "-trace -loggingPath C:\\traces\\");
    // Installing is a process of its own that ends at once; the service itself is started further
    // down through the service control.
    ServerProcess install({"-install"}, output);
    ASSERT_EQ(install.wait(), 0);
    std::filesystem::remove(log);
    // Looked up before the start, because the port travels to the service as a start argument.
    const unsigned short port = nettest::closedPort();
    ASSERT_EQ(svc::startService(L"CorvakSample", {L"-consoleport", std::to_wstring(port)}), 0u);
    svc::Status status;
    // A successful start does not yet mean a running service, so its status is polled. The last
    // answer stays in status for the checks that follow.
    ASSERT_TRUE(waitUntil([&] {
        return svc::queryStatus(L"CorvakSample", status) == 0 && status.currentState == svc::kStateRunning;
    }));
    EXPECT_EQ(status.controlsAccepted, svc::kAcceptStop | svc::kAcceptShutdown);
    EXPECT_EQ(svc::startService(L"CorvakSample", {}), svc::kErrorServiceAlreadyRunning);
    {
        // The block closes the client before the stop, so the console has no open connection when
        // the control arrives.
        ConsoleClient client("127.0.0.1", port, AF_INET);
        ASSERT_TRUE(client.connected());
        (void)client.untilPrompt();
        client.send("echo from service\r\n");
        EXPECT_EQ(client.untilPrompt().rfind("from service\n", 0), 0u);
    }
    ASSERT_EQ(svc::controlService(L"CorvakSample", svc::kControlStop, status), 0u);
    ASSERT_TRUE(waitUntil([&] {
        return svc::queryStatus(L"CorvakSample", status) == 0 && status.currentState == svc::kStateStopped;
    }));
    // The service reports itself stopped before its process has quite ended, so the log needs a
    // wait of its own. This relies on the log having been removed after the installation, whose
    // "exit 0" would satisfy it at once.
    EXPECT_TRUE(waitUntil([&] { return calls().find("exit 0") != std::string::npos; })) << calls();
    // The stop control stops the server, and so does the end of the console it ends.
    EXPECT_EQ(calls(), "initServer CorvakSample info\nrunServer 0\ndoCommand echo from service\nstopServer\n"
                       "stopServer\nuninitServer\nexit 0\n");
    // A stopped service takes no controls, so a second stop is refused with an error of its own.
    EXPECT_EQ(svc::controlService(L"CorvakSample", svc::kControlStop, status), svc::kErrorServiceNotActive);
    std::string traces;
    // The names of the trace files are not fixed here, so every file in the folder is read and the
    // texts are looked for in the whole.
    for (const auto& e : std::filesystem::directory_iterator(drive("traces")))
        traces += readAll(e.path());
    for (const char* text : {"SINTService::run enter", "In SINTService::main", "siserver is ready to server.",
                             "SINTService::control 1 enter", "SIServerController::uninitialize",
                             "Uninitialization completes", "SINTService::main exit"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(traces.find(text), std::string::npos);
    }

    // Started outside the service control, the program cannot reach a dispatcher: exit code 1.
    ServerProcess outside({}, output);
    EXPECT_EQ(outside.wait(), 1);
}

TEST_F(ServerTest, UninstallStopsARunningServiceFirst) {
    ServerProcess install({"-install"}, output);
    ASSERT_EQ(install.wait(), 0);
    ASSERT_EQ(svc::startService(L"CorvakSample", {}), 0u);
    svc::Status status;
    // The service has to be running before the removal begins; a stopped one would be removed
    // without the stopping messages checked below.
    ASSERT_TRUE(waitUntil([&] {
        return svc::queryStatus(L"CorvakSample", status) == 0 && status.currentState == svc::kStateRunning;
    }));
    ServerProcess remove({"-uninstall"}, output);
    ASSERT_EQ(remove.wait(), 0);
    const std::string printed = readAll(output);
    // The output has to begin with the stopping message; the checks after it expect "stopped"
    // directly followed by "removed". Text between the two parts is allowed.
    EXPECT_EQ(printed.rfind("Stopping: Corvak Sample Server\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("Corvak Sample Server: stopped.\nCorvak Sample Server: removed.\n"), std::string::npos)
        << printed;
    EXPECT_EQ(svc::queryStatus(L"CorvakSample", status), svc::kErrorServiceDoesNotExist);
}

TEST_F(ServerTest, CrashWritesAStackDumpAndStartsTheRestartProgram) {
    // The restart program is a stub script that records its arguments.
    const std::filesystem::path tools = drive("tools");
    std::filesystem::create_directories(tools);
    const auto marker = root.path() / "restarted.txt";
    {
        // Closed at the end of the block, for the same reason as the debugger script: it must be
        // complete and no longer open for writing when it is run.
        std::ofstream script(tools / "restartserver");
        script << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\n";
    }
    std::filesystem::permissions(tools / "restartserver", std::filesystem::perms::owner_all);
    const std::wstring options = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Enterprise\\Options";
    const std::wstring logging = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Logging";
    // Takes the key as well, since this test writes to two of them.
    auto put = [](const std::wstring& key, const std::wstring& name, const std::wstring& text) {
        platform::registry::Value v;
        v.type = platform::registry::ValueType::String;
        v.text = text;
        ASSERT_EQ(platform::registry::writeValue(platform::registry::Hive::LocalMachine, key, name, v), 0u);
    };
    // The two values belong together: the folder and the name of the program in it, which is the
    // script written above.
    put(options, L"CInfoDirectory", L"C:\\tools");
    put(options, L"restartserver", L"restartserver");
    put(logging, L"loggingPath", L"C:\\dumps");

    svc::Config config;
    config.name = L"CorvakSample";
    config.displayName = L"Corvak Sample Server";
    // The service is created directly and not with -install, because its command line has to carry
    // -restart after the quoted program path.
    config.commandLine = L"\"" + platform::fromUtf8(sampleProgram().string()) + L"\" -restart";
    ASSERT_EQ(svc::createService(config), 0u);
    const unsigned short port = nettest::closedPort();
    ASSERT_EQ(svc::startService(L"CorvakSample", {L"-consoleport", std::to_wstring(port)}), 0u);
    ConsoleClient client("127.0.0.1", port, AF_INET);
    ASSERT_TRUE(client.connected());
    (void)client.untilPrompt();
    // There is no wait for a prompt after this: the process goes down while handling the command.
    client.send("crash\r\n");
    // The dump file: <program>_yyyyMMdd_HHmmss<unique>.sw in the logging folder.
    std::filesystem::path dump;
    ASSERT_TRUE(waitUntil([&] {
        // The test does not create this folder, and directory_iterator would throw if it were not
        // there yet.
        if (!std::filesystem::exists(drive("dumps")))
            return false;
        for (const auto& e : std::filesystem::directory_iterator(drive("dumps")))
            if (e.path().extension() == ".sw")
                dump = e.path();
        // The crashing process creates the file before it writes the dump into it.
        return !dump.empty() && !readAll(dump).empty();
    }));
    const std::string stem = dump.filename().string();
    const std::string base = sampleProgram().filename().string() + "_";
    // Asserted and not just expected, since the checks below index the name from the end of this
    // beginning.
    ASSERT_EQ(stem.rfind(base, 0), 0u) << stem;
    // The eight characters after the program name are the date and have to be digits; the
    // underscore before the time comes next.
    EXPECT_TRUE(std::all_of(stem.begin() + base.size(), stem.begin() + base.size() + 8, ::isdigit)) << stem;
    EXPECT_EQ(stem[base.size() + 8], '_');
    EXPECT_FALSE(readAll(dump).empty());
    // Within one restart poll the restart program runs with the service name.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(marker) && !readAll(marker).empty(); }, 15000));
    // The exact text shows that the script got the option and the service name and nothing else.
    EXPECT_EQ(readAll(marker), "-restartservice CorvakSample\n");
    // The script restarts nothing, so a service process may still be there and must not outlive
    // the temporary root. The pid is checked first because kill with 0 would signal the test's own
    // process group.
    const int pid = svc::servicePid(L"CorvakSample");
    if (pid > 0)
        ::kill(pid, SIGKILL);
}
