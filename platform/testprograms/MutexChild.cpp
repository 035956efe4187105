// MutexChild.cpp — a second process for the named-mutex tests.
//
// zavrel_mutex_child NAME REPORT [WAIT_FOR]: tries to take the named mutex NAME below the
// system root of ZAVREL_SYSTEM_ROOT, writes "locked", "busy" or "error <n>" to REPORT, and
// then, when WAIT_FOR is given, keeps its hold until that file exists (at most a minute, so a
// failed test never leaves it behind) or until it is killed. Exit code 0 locked, 1 busy, 2 error.
#include <platform/NamedMutex.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    platform::NamedMutex mutex(argv[1]);
    bool locked = false;
    const std::uint32_t error = mutex.tryLock(locked);
    {
        std::ofstream report(std::string(argv[2]) + ".part");
        if (error != 0) report << "error " << error << '\n';
        else report << (locked ? "locked" : "busy") << '\n';
    }
    std::filesystem::rename(std::string(argv[2]) + ".part", argv[2]);  // the test never reads half a report
    if (argc > 3) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!std::filesystem::exists(argv[3]) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return error != 0 ? 2 : locked ? 0 : 1;
}
