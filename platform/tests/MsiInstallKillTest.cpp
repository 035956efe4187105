// MsiInstallKillTest.cpp — installs killed (SIGKILL) in a real child process at points inside
// the extraction: at every message the installer hands its UI handler (each action start, each
// file's progress) and at times spread over the extraction of large files. Whatever the point,
// no file stands under its final name with other content than the package's, a recorded product
// has all its files, and the next install cleans up and completes.
#include <platform/InstalledProducts.h>
#include <platform/MsiInstall.h>

#include <MsiTestFiles.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

const wchar_t* const kCode = L"{31111111-2222-3333-4444-555555555555}";

// Nothing is left staged: the root's shared staging folder, kept between operations, is empty.
bool nothingStaged(const fs::path& root) {
    const fs::path shared = root / "Config.Msi";
    return !fs::exists(shared) || fs::is_empty(shared);
}

// The child's side: every message it is handed is reported to the parent as one byte, 'f' for
// a file's progress, 'a' for anything else; at the `killAt`-th (counted from 1) the child kills
// itself, as a crash would.
int reportPipe = -1;
int killAt = 0;
int handled = 0;

int reportingHandler(void*, std::uint32_t type, const wchar_t*) {
    const char byte = (type & 0xFF000000u) == kMsiMessageProgress ? 'f' : 'a';
    (void)::write(reportPipe, &byte, 1);
    if (++handled == killAt) ::raise(SIGKILL);
    return 0;
}

struct ChildRun {
    bool killed = false;
    int messages = 0;
    // From the first file's progress message to the next message after the last file's: the
    // files are written, flushed and put in place.
    std::chrono::steady_clock::duration files{};
};

class MsiInstallKillTest : public testing::Test {
protected:
    void SetUp() override {
        testsupport::MsiProduct product{"{31111111-2222-3333-4444-555555555555}", "{0F0F0F0F-0000-4000-8000-0000000000F3}", "1.0.0",
                                        "Killed", {}};
        for (int i = 0; i < 3; ++i) files_.push_back({"", "large" + std::to_string(i) + ".bin", testsupport::mixedPayload(512u << 10, i)});
        for (int i = 0; i < 2; ++i) files_.push_back({"small", "s" + std::to_string(i) + ".txt", testsupport::mixedPayload(3000, 10 + i)});
        product.files = files_;
        testsupport::buildMsiWithFiles(drive() / "pkg" / "killed.msi", product);
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    fs::path target(const testsupport::MsiFile& f) const {
        return f.folder.empty() ? drive() / "App" / f.name : drive() / "App" / f.folder / f.name;
    }

    // Installs in a forked child that dies at its `killAtMessage`-th message (0: never) or
    // `killAfter` after its first file's progress message (negative: never), and waits for it.
    ChildRun runChild(int killAtMessage, std::chrono::microseconds killAfter) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            reportPipe = fds[1];
            killAt = killAtMessage;
            msiSetExternalUI(&reportingHandler, 0x7FDF, nullptr);
            _exit(static_cast<int>(msiInstallProduct(L"C:\\pkg\\killed.msi", L"INSTALLDIR=C:\\App")));
        }
        ::close(fds[1]);
        ChildRun run;
        std::chrono::steady_clock::time_point firstFile;
        bool inFiles = false;
        char byte;
        pollfd watch{fds[0], POLLIN, 0};
        while (true) {
            const int timeout = inFiles && killAfter.count() >= 0 ? 1 : -1;
            if (::poll(&watch, 1, timeout) > 0) {
                if (::read(fds[0], &byte, 1) != 1) break;  // the child has ended
                ++run.messages;
                if (byte == 'f' && !inFiles && run.files.count() == 0) {
                    inFiles = true;
                    firstFile = std::chrono::steady_clock::now();
                } else if (byte != 'f' && inFiles) {
                    inFiles = false;
                    run.files = std::chrono::steady_clock::now() - firstFile;
                }
            }
            if (inFiles && killAfter.count() >= 0 && std::chrono::steady_clock::now() - firstFile >= killAfter) {
                ::kill(pid, SIGKILL);
                killAfter = std::chrono::microseconds(-1);
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!run.killed) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        return run;
    }

    // Every target that exists holds the package's bytes; a recorded product has all of them;
    // nothing else stands in the target folders.
    void expectOnlyPackageContent() {
        std::set<fs::path> expected;
        for (const auto& f : files_) {
            expected.insert(target(f));
            if (fs::exists(target(f))) {
                EXPECT_EQ(testsupport::readFile(target(f)), f.content) << target(f);
            } else {
                EXPECT_NE(productState(kCode), kProductStateDefault) << "recorded without " << target(f);
            }
        }
        if (!fs::exists(drive() / "App")) return;
        for (const auto& entry : fs::recursive_directory_iterator(drive() / "App")) {
            if (!entry.is_directory()) {
                EXPECT_EQ(expected.count(entry.path()), 1u) << "stray " << entry.path();
            }
        }
    }

    // Back to a machine without the product or its folder, as before the first install.
    void reset() {
        if (productState(kCode) == kProductStateDefault) {
            ASSERT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), 0u);
        }
        fs::remove_all(drive() / "App");
    }

    testsupport::TempSystemRoot root_;
    std::vector<testsupport::MsiFile> files_;
};

}  // namespace

TEST_F(MsiInstallKillTest, AKilledInstallLeavesOnlyWholePackageFilesUnderTheirNames) {
    // An install never killed: how many messages it hands out and how long its files take.
    const ChildRun whole = runChild(0, std::chrono::microseconds(-1));
    ASSERT_FALSE(whole.killed);
    ASSERT_EQ(whole.messages, static_cast<int>(files_.size()) + 3);  // three action starts, a progress message per file
    expectOnlyPackageContent();
    ASSERT_EQ(productState(kCode), kProductStateDefault);
    reset();

    for (int message = 1; message <= whole.messages; ++message) {
        SCOPED_TRACE("killed at message " + std::to_string(message));
        ASSERT_TRUE(runChild(message, std::chrono::microseconds(-1)).killed);
        expectOnlyPackageContent();
        reset();
    }
    // Times spread over the files' part, so that kills land while large files are being written.
    constexpr int kTimes = 6;
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(whole.files);
    for (int step = 0; step < kTimes; ++step) {
        SCOPED_TRACE("killed " + std::to_string(step) + "/" + std::to_string(kTimes) + " into the extraction");
        runChild(0, span * step / kTimes);
        expectOnlyPackageContent();
        reset();
    }

    // What the killed installs left staged goes with the next install, which completes.
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\killed.msi", L"INSTALLDIR=C:\\App"), 0u);
    expectOnlyPackageContent();
    EXPECT_EQ(productState(kCode), kProductStateDefault);
    EXPECT_TRUE(nothingStaged(root_.path()));
}
