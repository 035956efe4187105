// AppendOnlyFileTest.cpp — a file that cannot take a whole message (the disk is full) keeps
// only whole messages; the failure is reported with the OS error.
#include <platform/AppendOnlyFile.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(AppendOnlyFileTest, AMessageThatDoesNotFitLeavesNoTornLine) {
    testsupport::TempSystemRoot root;
    const auto host = root.path() / "drives/c/logs/full.log";
    testsupport::writeFile(host, "");
    // A child stands in for a full disk: its file size limit stops writes part way through a line.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        platform::AppendOnlyFile file;
        if (!file.open("C:\\logs\\full.log")) _exit(2);
        const std::string line(90, 'x');  // 1000 is no multiple of 92: the last line is cut
        for (int i = 0; i < 100; ++i) {
            if (!file.append(line, "\r\n")) _exit(file.lastError() == EFBIG ? 0 : 3);
        }
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string content = testsupport::readFile(host);
    EXPECT_EQ(content.size(), 10u * 92u) << "only the whole lines stay";
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
}
