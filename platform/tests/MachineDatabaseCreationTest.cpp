// MachineDatabaseCreationTest.cpp — several real processes that meet a fresh system root at
// the same moment all create, switch and use its machine database without losing a write.
#include <platform/Registry.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace platform::registry;
using platform::kErrorSuccess;

TEST(MachineDatabaseCreationTest, ProcessesMeetingAFreshRootAllSucceed) {
    constexpr int kRounds = 30;
    constexpr int kProcesses = 8;
    constexpr int kValues = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::TempSystemRoot root;  // no database yet: every child meets it fresh
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(gate[1]);
                char go = 0;
                (void)!read(gate[0], &go, 1);  // all start together when the parent closes the pipe
                int failures = 0;
                for (int i = 0; i < kValues; ++i) {
                    const std::wstring name = L"p" + std::to_wstring(p) + L"v" + std::to_wstring(i);
                    failures += writeValue(Hive::LocalMachine, L"SOFTWARE\\Fresh", name, Value::dword(i)) != kErrorSuccess;
                }
                _exit(failures == 0 ? 0 : 1);
            }
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid << " status " << status;
        }
        std::vector<std::wstring> names;
        ASSERT_EQ(enumValues(Hive::LocalMachine, L"SOFTWARE\\Fresh", names), kErrorSuccess);
        EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses * kValues));
    }
}

}  // namespace
