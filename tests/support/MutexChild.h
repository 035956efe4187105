// MutexChild.h — a real second process that takes a named mutex (zavrel_mutex_child), for the
// tests of the named mutex and of the engine's lock.
#pragma once

#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testprograms {

/// Starts the child for `name` and waits until it reported "locked", "busy" or "error <n>".
/// The child keeps what it took until release(), kill() or destruction. `signalFolder` takes
/// the report and the release file.
class MutexChild {
public:
    MutexChild(const std::string& name, const std::filesystem::path& signalFolder)
        : report_(signalFolder / ("mutex-child-" + std::to_string(++counter()) + ".report")),
          release_(report_.string() + ".release") {
        std::filesystem::create_directories(signalFolder);
        std::vector<std::string> texts{(buildFolder() / "zavrel_mutex_child").string(), name, report_.string(),
                                       release_.string()};
        std::vector<char*> argv;
        for (auto& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, texts[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ != 0 && !std::filesystem::exists(report_) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(report_);
        std::getline(in, outcome_);
    }
    ~MutexChild() { release(); }
    MutexChild(const MutexChild&) = delete;
    MutexChild& operator=(const MutexChild&) = delete;

    /// "locked", "busy", "error <n>", or "" when the child never reported.
    const std::string& outcome() const { return outcome_; }

    /// Lets the child end normally and waits for it.
    void release() {
        if (pid_ == 0) return;
        std::ofstream(release_) << "go\n";
        reap();
    }
    /// Ends the child at once (SIGKILL), as a crash would, and waits for it.
    void kill() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGKILL);
        reap();
    }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    void reap() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    std::filesystem::path report_;
    std::filesystem::path release_;
    std::string outcome_;
    pid_t pid_ = 0;
};

}  // namespace testprograms
