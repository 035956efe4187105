// LockingChild.h — a real second process that holds files in use (zavrel_test_child with
// "--lock"), for tests of code that must notice files another process holds.
#pragma once

#include "TestPrograms.h"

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

/// Starts the child holding each of `files` in use and returns once it holds them all; the
/// child is released and waited for on destruction. `signalFolder` takes the two small files
/// the test and the child talk through; it must lie outside any folder under test.
class LockingChild {
public:
    LockingChild(const std::vector<std::filesystem::path>& files, const std::filesystem::path& signalFolder)
        : ready_(signalFolder / "child.ready"), release_(signalFolder / "child.release") {
        std::filesystem::create_directories(signalFolder);
        std::vector<std::string> texts{childProgram().string()};
        for (const auto& file : files) texts.push_back("--lock=" + file.string());
        texts.push_back("--ready=" + ready_.string());
        texts.push_back("--wait-for=" + release_.string());
        std::vector<char*> argv;
        for (auto& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, texts[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ != 0 && !std::filesystem::exists(ready_) && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {  // the child could not lock
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~LockingChild() { release(); }
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;

    /// True once the child holds every file.
    bool holding() const { return pid_ != 0 && std::filesystem::exists(ready_); }

    /// Lets the child end and waits for it; the files are free afterwards.
    void release() {
        if (pid_ == 0) return;
        std::ofstream(release_) << "go\n";
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        std::error_code ignored;
        std::filesystem::remove(ready_, ignored);
        std::filesystem::remove(release_, ignored);
    }

private:
    std::filesystem::path ready_;
    std::filesystem::path release_;
    pid_t pid_ = 0;
};

}  // namespace testprograms
