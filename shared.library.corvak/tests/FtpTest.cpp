// The FTP upload client against a real server (pyftpdlib on 127.0.0.1 and ::1, active mode) and
// against scripted peers: uploads arriving intact, folder trees, the error codes, refused line
// breaks in arguments, login variants, reply time-outs, and data connections from a stranger.
#include "CorvakTestSupport.h"
#include "MailText.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TempSystemRoot.h"

#include <corvak/CSISocket.h>
#include <corvak/CSIftp.h>

#include <random>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// Drives the client through whole sessions and compares what it reports with what the other side
// saw. With the real server, the proof lies in the files under its root folder; with a scripted
// peer, it lies in the list of commands received. In both cases the client is pointed at the port
// the peer listens on, then connects, logs in and works, and failures arrive as exceptions whose
// code and message start are checked. Tests that need the real server are skipped where it cannot
// run.
constexpr const char* kUser = "uploader";
constexpr const char* kPassword = "Ftp-s3cret";

class FtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data());
        fs::create_directories(remote());
    }
    fs::path data() const { return root.path() / "drives" / "c" / "data"; }
    // The server's root lies outside the drives folder, so uploads are looked up here by host path
    // and never through C:.
    fs::path remote() const { return root.path() / "ftproot"; }

    // The server on host; 0 (the test skips) when it cannot run here.
    unsigned short startServer(const char* host) {
        server = std::make_unique<ServerProcess>(std::vector<std::string>{kSystemPython, testScript("ftp_server.py").string(),
                                                                          "--host", host, "--root", remote().string(), "--user",
                                                                          kUser, "--password", kPassword});
        // atoi gives 0 for text that is not a number, and the tests take 0 as the sign to skip.
        return static_cast<unsigned short>(std::atoi(server->announced("PORT").c_str()));
    }
    // The port must be set before Connect. A failed ASSERT here ends only this helper, not the
    // test that called it.
    void connect(CSIftp& ftp, const char* host, unsigned short port) {
        ASSERT_TRUE(corvaktest::setServerPort(ftp, port));
        ASSERT_TRUE(ftp.Connect(lib(host), 10));
    }

    testsupport::TempSystemRoot root;
    // Declared after root, so it is destroyed first, while the folder it serves still exists.
    std::unique_ptr<ServerProcess> server;
};

// Passes only when the call throws a CSIftpException with this code. The message is compared by
// its start alone, so a path or reply text may follow; the empty default accepts any message.
void expectCode(const std::function<void()>& call, int code, const std::string& messageStart = {}) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const CSIftpException& e) {
        EXPECT_EQ(e.getCode(), code) << narrow(e.getMessage());
        EXPECT_EQ(narrow(e.getMessage()).rfind(messageStart, 0), 0u) << narrow(e.getMessage());
    }
}

// The fixed seed gives the same bytes in each run. They are spread over all byte values, including
// CR, LF and zero, so a transfer that altered line ends or stopped at a zero byte would show.
std::string randomBytes(std::size_t n) {
    std::mt19937 random(42);
    std::string out(n, '\0');
    for (auto& c : out)
        c = static_cast<char>(random());
    return out;
}

} // namespace

TEST_F(FtpTest, UploadsArriveIntactOverIPv4AndIPv6) {
    // 1 MiB plus 5 bytes: the size is no multiple of a usual buffer size, so the last block is a
    // partial one.
    const std::string payload = randomBytes(1024 * 1024 + 5);
    testsupport::writeFile(data() / "payload.bin", payload);
    testsupport::writeFile(data() / "empty.bin", "");
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        if (std::string(host) == "::1" && !nettest::haveIPv6Loopback())
            continue;
        // The second pass starts from the same state as the first; leftovers of the IPv4 pass
        // could hide a folder or file that was not created.
        fs::remove_all(remote());
        fs::create_directories(remote() / "a");
        const unsigned short port = startServer(host);
        if (port == 0)
            GTEST_SKIP() << "the FTP server (python3-pyftpdlib) cannot run here";
        CSIftp ftp;
        connect(ftp, host, port);
        ASSERT_TRUE(ftp.Login(lib(kUser), lib(kPassword), lib("")));
        EXPECT_EQ(narrow(ftp.GetWorkingDir()), "/");
        EXPECT_TRUE(ftp.IsDirExist(lib("a")));
        EXPECT_FALSE(ftp.IsDirExist(lib("a/b")));
        // The check for "a" and "a/b" must leave the session in the folder where it was.
        EXPECT_EQ(narrow(ftp.GetWorkingDir()), "/");
        // Only the first level exists: the rest is made one level at a time.
        ASSERT_TRUE(ftp.CreateDirs(lib("/a\\b/c")));
        EXPECT_TRUE(fs::is_directory(remote() / "a" / "b" / "c"));
        EXPECT_EQ(narrow(ftp.GetWorkingDir()), "/");
        // Both sides accept mixed separators: the local path uses forward slashes, and the remote
        // one arrives as a/b/c/payload.bin.
        ASSERT_TRUE(ftp.PutFile(lib("C:/data/payload.bin"), lib("a\\b/c/payload.bin")));
        ASSERT_TRUE(ftp.PutFile(lib("C:\\data\\empty.bin"), lib("empty.bin")));
        EXPECT_EQ(testsupport::readFile(remote() / "a" / "b" / "c" / "payload.bin"), payload);
        EXPECT_TRUE(fs::exists(remote() / "empty.bin"));
        // An empty file still has to open and close a data connection, so that the server creates
        // it with size 0.
        EXPECT_EQ(fs::file_size(remote() / "empty.bin"), 0u);
        ASSERT_TRUE(ftp.ChangeWorkingDir(lib("a/b")));
        ASSERT_TRUE(ftp.ChangeToParentDir());
        EXPECT_EQ(narrow(ftp.GetWorkingDir()), "/a");
        // The file goes first, since the server removes only empty folders.
        ASSERT_TRUE(ftp.RemoveFile(lib("/a/b/c/payload.bin")));
        ASSERT_TRUE(ftp.RemoveDir(lib("/a/b/c")));
        EXPECT_FALSE(fs::exists(remote() / "a" / "b" / "c"));
        EXPECT_TRUE(ftp.CheckAliveness());
        EXPECT_TRUE(ftp.Disconnect());
        EXPECT_FALSE(ftp.Connected());
        server.reset();
    }
}

// The codes checked here fall into groups: 0 for arguments refused by the client, 1 for the state
// of the connection, 2 for a refusal by the server, whose reply then starts the message, and 4 for
// trouble with the local file.
TEST_F(FtpTest, ErrorsAndRefusedLineBreaks) {
    testsupport::writeFile(remote() / "keep.txt", "keep");
    const unsigned short port = startServer("127.0.0.1");
    if (port == 0)
        GTEST_SKIP() << "the FTP server (python3-pyftpdlib) cannot run here";
    CSIftp ftp;
    expectCode([&] { (void)ftp.Connect(lib(""), 5); }, 0, "Please specify a ftp server.");
    expectCode([&] { (void)ftp.CreateDir(lib("x")); }, 1, "A valid control connection does not exist");
    EXPECT_FALSE(ftp.CheckAliveness());
    connect(ftp, "127.0.0.1", port);
    // The refused second Connect must not harm the open session, which the logins below go on
    // using.
    expectCode([&] { (void)ftp.Connect(lib("127.0.0.1"), 5); }, 1, "Already connected to a server, disconnect first.");
    try {
        (void)ftp.Login(lib(kUser), lib("wrong-password"), lib(""));
        ADD_FAILURE() << "logged in with a wrong password";
    } catch (const CSIftpException& e) {
        EXPECT_EQ(e.getCode(), 2);
        EXPECT_EQ(narrow(e.getMessage()).rfind("530", 0), 0u);
        EXPECT_EQ(narrow(e.getMessage()).find("wrong-password"), std::string::npos);
    }
    ASSERT_TRUE(ftp.Login(lib(kUser), lib(kPassword), lib("")));
    // Already logged in, yet the empty password is refused by the client itself with code 0.
    expectCode([&] { (void)ftp.Login(lib(kUser), lib(""), lib("")); }, 0, "Please specify user name and password");
    expectCode([&] { (void)ftp.PutFile(lib("C:\\data\\missing.bin"), lib("x.bin")); }, 4, "Failed to open the file for transfer: ");
    // A local file that opens but cannot be read (a folder) fails with the client's own error,
    // and the session goes on.
    fs::create_directories(data() / "folder");
    expectCode([&] { (void)ftp.PutFile(lib("C:\\data\\folder"), lib("folder.bin")); }, 4, "Failed to read the file for transfer: ");
    EXPECT_TRUE(ftp.CheckAliveness());
    fs::remove(remote() / "folder.bin");  // what the server took before the data connection closed
    expectCode([&] { (void)ftp.RemoveFile(lib("missing.txt")); }, 2, "550");
    expectCode([&] { (void)ftp.ChangeWorkingDir(lib("missing")); }, 2, "550");
    expectCode([&] { (void)ftp.CreateDirs(lib("")); }, 0, "Please directory name cannot be empty");
    // A line break would end the command and start another: refused before anything is sent.
    const char* injected[] = {"x\r\nDELE keep.txt", "x\nDELE keep.txt", "x\rDELE keep.txt"};
    for (const char* arg : injected) {
        SCOPED_TRACE(arg);
        expectCode([&] { (void)ftp.CreateDir(lib(arg)); }, 0);
        expectCode([&] { (void)ftp.RemoveFile(lib(arg)); }, 0);
        expectCode([&] { (void)ftp.ChangeWorkingDir(lib(arg)); }, 0);
        // The local file must exist; otherwise PutFile could fail with code 4 and the check would
        // say nothing about the remote name.
        testsupport::writeFile(data() / "one.txt", "1");
        expectCode([&] { (void)ftp.PutFile(lib("C:\\data\\one.txt"), lib(arg)); }, 0);
        expectCode([&] { (void)ftp.SendAcct(lib(arg)); }, 0);
    }
    // A command smuggled in would have drawn an extra reply and left the client one reply behind;
    // the session still answering in step speaks against that.
    EXPECT_TRUE(ftp.CheckAliveness());
    EXPECT_EQ(testsupport::readFile(remote() / "keep.txt"), "keep");
    EXPECT_TRUE(fs::directory_iterator(remote()) != fs::directory_iterator());
    // keep.txt must be the only entry, so no file or folder was made from the part before the line
    // break either. This is why folder.bin had to be removed earlier.
    EXPECT_EQ(std::distance(fs::directory_iterator(remote()), fs::directory_iterator()), 1);
}

// A scripted FTP peer: the greeting, then one reply per command; the commands are collected.
// A reply "<stall>" sends the text after it and then waits for the client to give up.
struct FtpScript {
    explicit FtpScript(std::vector<std::string> r) : replies(std::move(r)) {}
    void operator()(int fd) {
        std::size_t next = 0;
        // Returns false when the session should end, which happens after a stall. The marker is 7
        // characters long, hence the substr(7).
        const auto reply = [&] {
            const std::string r = replies[next++];
            if (r.rfind("<stall>", 0) == 0) {
                nettest::sendAll(fd, r.substr(7));
                // Blocks until the client sends something or closes its end, so the unfinished
                // reply stays unfinished.
                char b;
                (void)::recv(fd, &b, 1, 0);
                return false;
            }
            nettest::sendAll(fd, r);
            return true;
        };
        if (!reply())
            return;
        std::string buffer;
        char b[1024];
        // Ends once the last reply is sent, so the list must include one for QUIT if that command
        // is to be recorded.
        while (next < replies.size()) {
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0)
                return;
            buffer.append(b, static_cast<std::size_t>(n));
            // One read may hold several commands; the index is tested before each one, so the
            // replies are never read past their end.
            for (std::size_t lf; next < replies.size() && (lf = buffer.find("\r\n")) != std::string::npos;) {
                commands.push_back(buffer.substr(0, lf));
                buffer.erase(0, lf + 2);
                // The hook runs before the reply to the same command goes out, so it must return
                // for the client to go on.
                if (onCommand)
                    onCommand(fd, commands.back());
                if (!reply())
                    return;
            }
        }
    }
    std::vector<std::string> replies;
    std::vector<std::string> commands;
    std::function<void(int, const std::string&)> onCommand;
};

TEST_F(FtpTest, ScriptedLoginsGreetingsAndTimeOuts) {
    ASSERT_TRUE(CSISocket::initialize());
    // The script is passed by reference, so its commands can be read after the run. The steps do
    // not call Disconnect, yet QUIT is expected: destroying the client sends it, and being
    // declared last it goes before the peer.
    const auto run = [&](FtpScript& script, const std::function<void(CSIftp&)>& steps) {
        nettest::Listener listener;
        nettest::OneConnectionServer peer(listener, std::ref(script));
        CSIftp ftp;
        (void)corvaktest::setServerPort(ftp, listener.port());
        steps(ftp);
    };
    {
        // The greeting spans several lines and ends with "220 " and a space. The 230 reply to USER
        // already completes the logon, so no PASS may follow.
        FtpScript s({"220-Welcome\r\n220-second line\r\n220 ready\r\n", "230 no password needed\r\n", "200 binary\r\n", "221 bye\r\n"});
        run(s, [](CSIftp& ftp) {
            ASSERT_TRUE(ftp.Connect(lib("127.0.0.1"), 5));
            ASSERT_TRUE(ftp.Login(lib("anon"), lib("pw"), lib("")));
        });
        EXPECT_EQ(s.commands, (std::vector<std::string>{"USER anon", "TYPE I", "QUIT"}));
    }
    {
        // Here each reply asks for the next step: 331 brings PASS, 332 brings ACCT, and 230 ends
        // the logon before the switch to binary.
        FtpScript s({"220 ready\r\n", "331 password\r\n", "332 account\r\n", "230 in\r\n", "200 binary\r\n", "221 bye\r\n"});
        run(s, [](CSIftp& ftp) {
            ASSERT_TRUE(ftp.Connect(lib("127.0.0.1"), 5));
            ASSERT_TRUE(ftp.Login(lib("u"), lib("pw"), lib("acct")));
        });
        EXPECT_EQ(s.commands, (std::vector<std::string>{"USER u", "PASS pw", "ACCT acct", "TYPE I", "QUIT"}));
    }
    {
        FtpScript s({"421 too many users\r\n"});
        run(s, [](CSIftp& ftp) {
            expectCode([&] { (void)ftp.Connect(lib("127.0.0.1"), 5); }, 1, "421 too many users");
            EXPECT_FALSE(ftp.Connected());
        });
    }
    {
        // A greeting that never ends: the client gives up once the reply is too long.
        nettest::Listener listener;
        nettest::OneConnectionServer peer(listener, [](int fd) {
            const std::string line = "220-" + std::string(96, 'w') + "\r\n";
            // Each line has 4 + 96 + 2 = 102 bytes, so at most about 2 MB are sent; the loop ends
            // early once sending fails because the client has closed.
            for (int i = 0; i < 20000 && nettest::sendAll(fd, line); ++i) {
            }
        });
        CSIftp ftp;
        (void)corvaktest::setServerPort(ftp, listener.port());
        expectCode([&] { (void)ftp.Connect(lib("127.0.0.1"), 5); }, 1, "The reply of the ftp server is too long");
        EXPECT_FALSE(ftp.Connected());
    }
    {
        // The text has no line end, so bytes do arrive but no full reply does; the time-out has to
        // cover the whole reply.
        FtpScript s({"<stall>220 hal"});
        run(s, [](CSIftp& ftp) {
            const auto start = std::chrono::steady_clock::now();
            expectCode([&] { (void)ftp.Connect(lib("127.0.0.1"), 1); }, 1, "Timed out reading data from FTP server.");
            // Only the lower bound is checked: the client must wait out its second, while a busy
            // machine may take longer.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        });
    }
    CSISocket::uninitialize();
}

TEST_F(FtpTest, DataConnectionOnlyFromTheControlPeer) {
    ASSERT_TRUE(CSISocket::initialize());
    const std::string payload = randomBytes(50000);
    testsupport::writeFile(data() / "payload.bin", payload);
    std::string received;
    bool strangerRefused = false;
    // The list holds no 226: after STOR the peer answers 150, and the closing reply comes from the
    // data thread. The 221 that follows is for QUIT.
    FtpScript s({"220 ready\r\n", "331 pw\r\n", "230 in\r\n", "200 binary\r\n", "200 port\r\n", "150 go\r\n", "221 bye\r\n"});
    s.onCommand = [&](int, const std::string& command) {
        if (command.rfind("PORT ", 0) == 0) {
            int a, b, c, d, hi, lo;
            // PORT carries four address numbers and the port as two bytes, high one first: 156,64
            // would mean 156 * 256 + 64 = 40000.
            ASSERT_EQ(std::sscanf(command.c_str() + 5, "%d,%d,%d,%d,%d,%d", &a, &b, &c, &d, &hi, &lo), 6);
            EXPECT_EQ(std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d), "127.0.0.1");
            s.onCommand = [&, port = hi * 256 + lo](int control, const std::string& next) {
                if (next.rfind("STOR ", 0) != 0)
                    return;
                // After the 150 reply: a stranger from 127.0.0.2 comes first, then the server.
                std::thread([&, port, control] {
                    // Binding to the chosen address before connecting decides which peer address
                    // the client sees; the local port stays 0, so the system picks one. Returns -1
                    // when no connection was made.
                    const auto dial = [port](const char* from) {
                        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                        sockaddr_in local{};
                        local.sin_family = AF_INET;
                        ::inet_pton(AF_INET, from, &local.sin_addr);
                        (void)::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
                        sockaddr_in to{};
                        to.sin_family = AF_INET;
                        to.sin_port = htons(static_cast<unsigned short>(port));
                        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
                        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                            ::close(fd);
                            return -1;
                        }
                        return fd;
                    };
                    const int stranger = dial("127.0.0.2");
                    char b[4096];
                    if (stranger >= 0) {
                        // Either an orderly close (0) or a reset (-1) counts as refused; receiving
                        // even one byte of the file would not.
                        strangerRefused = ::recv(stranger, b, sizeof b, 0) <= 0;
                        ::close(stranger);
                    }
                    // Same address as the control connection, so this one must be accepted
                    // although a stranger was turned away first.
                    const int server = dial("127.0.0.1");
                    // In this transfer the end of the file is the closing of the connection, so
                    // reading goes on until nothing more comes.
                    for (ssize_t n; (n = ::recv(server, b, sizeof b, 0)) > 0;)
                        received.append(b, static_cast<std::size_t>(n));
                    ::close(server);
                    // Sent only after all data has been read, since it tells the client that the
                    // upload is complete.
                    nettest::sendAll(control, "226 done\r\n");
                }).detach();
            };
        }
    };
    nettest::Listener listener;
    {
        nettest::OneConnectionServer peer(listener, std::ref(s));
        CSIftp ftp;
        (void)corvaktest::setServerPort(ftp, listener.port());
        ASSERT_TRUE(ftp.Connect(lib("127.0.0.1"), 5));
        ASSERT_TRUE(ftp.Login(lib("u"), lib("pw"), lib("")));
        ASSERT_TRUE(ftp.PutFile(lib("C:\\data\\payload.bin"), lib("up.bin")));
        EXPECT_TRUE(ftp.Disconnect());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(strangerRefused);
    EXPECT_EQ(received, payload);
    // Counting from 0, the commands before it are USER, PASS, TYPE and PORT.
    EXPECT_EQ(s.commands[4], "STOR up.bin");
    CSISocket::uninitialize();
}
