// KillAtLogLine.cpp — a library the engine's kill tests preload (LD_PRELOAD) into the whole
// engine session (setup, the engines, the agents): once the engine log "zavrel.log" holds
// ZAVREL_TEST_KILL_AT_LOG_LINE lines, the process that wrote the last of them kills its whole
// process group with SIGKILL, right after that write. So a test stops a real session at an
// exact line of its log, wherever the engine is (in a transaction, between two manifest
// commits, while the install root is removed), as a user's kill -9 of the session would.
//
// The log is written with write and writev on a descriptor opened for appending: both are
// wrapped, and after each write to a file named "zavrel.log" the lines in it are counted (the
// file's lines when this process first writes to it, then the line feeds it writes). One
// process writes the log at a time (a relaunching engine closes it before its child opens it),
// and a moved log keeps its lines, so the count is the file's.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using WritevFunction = ssize_t (*)(int, const iovec*, int);

long killAt() {
    static const long line = [] {
        const char* text = std::getenv("ZAVREL_TEST_KILL_AT_LOG_LINE");
        return text != nullptr ? std::atol(text) : 0L;
    }();
    return line;
}

bool isEngineLog(int fd) {
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    const char* name = std::strrchr(target, '/');
    return name != nullptr && std::strcmp(name + 1, "zavrel.log") == 0;
}

long linesIn(int fd) {
    long lines = 0;
    char buffer[65536];
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, offset)) > 0; offset += n)
        lines += std::count(buffer, buffer + n, '\n');
    return lines;
}

// Counts the line feeds just written to the log and ends the session at the chosen line.
void afterWrite(int fd, const iovec* parts, int count, ssize_t written) {
    if (killAt() <= 0 || written <= 0 || !isEngineLog(fd)) return;
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, long> lines;
    const std::lock_guard<std::mutex> lock(mutex);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    const auto file = std::make_pair(info.st_dev, info.st_ino);
    auto known = lines.find(file);
    if (known == lines.end()) {
        // The first write of this process to the file: everything in it is counted, this write too.
        const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        if (reader < 0) return;
        known = lines.emplace(file, linesIn(reader)).first;
        ::close(reader);
    } else {
        std::size_t left = static_cast<std::size_t>(written);
        for (int i = 0; i < count && left > 0; ++i) {
            const std::size_t part = std::min(left, parts[i].iov_len);
            const char* bytes = static_cast<const char*>(parts[i].iov_base);
            known->second += std::count(bytes, bytes + part, '\n');
            left -= part;
        }
    }
    if (known->second >= killAt()) ::kill(0, SIGKILL);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    const ssize_t written = next(fd, data, size);
    const iovec part{const_cast<void*>(data), size};
    afterWrite(fd, &part, 1, written);
    return written;
}

extern "C" __attribute__((visibility("default"))) ssize_t writev(int fd, const iovec* parts, int count) {
    static const auto next = reinterpret_cast<WritevFunction>(::dlsym(RTLD_NEXT, "writev"));
    const ssize_t written = next(fd, parts, count);
    afterWrite(fd, parts, count, written);
    return written;
}
