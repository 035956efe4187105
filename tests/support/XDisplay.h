// XDisplay.h — the renderer tests' X server and real input: the display named by DISPLAY when it answers, or
// an Xvfb of the test's own started on the first call (kept to the end of the process), and
// mouse and keyboard events sent through the X test extension by xdotool.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xdisplay {

/// The X server's process, ended when the test program ends.
struct OwnXServer {
    pid_t pid = 0;
    ~OwnXServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

/// Whether the X server `name` answers (asked through the X library, when it is there).
inline bool answers(const char* name) {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) return true;  // nothing to ask with: the toolkit will tell
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(::dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<Close>(::dlsym(x11, "XCloseDisplay"));
    void* display = open != nullptr ? open(name) : nullptr;
    if (display != nullptr && close != nullptr) close(display);
    ::dlclose(x11);
    return display != nullptr || open == nullptr;
}

/// True when a display is there to draw on: the one named by DISPLAY when it answers, else an
/// Xvfb started now (it writes its display number to the pipe we hand it). False, with the
/// reason, when there is neither (no Xvfb installed, or it could not start).
inline bool ensure(std::string& why) {
    static OwnXServer server;
    static bool ready = false;
    static std::string failure;
    if (ready) return true;
    if (!failure.empty()) {
        why = failure;
        return false;
    }
    const char* named = std::getenv("DISPLAY");
    if (named != nullptr && *named != '\0' && answers(named)) {
        ready = true;
        return true;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        why = failure = "no pipe for Xvfb";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (pid <= 0 || number.empty()) {
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        why = failure = "no X server could be started (Xvfb is not installed or did not start)";
        return false;
    }
    server.pid = pid;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ready = true;
    return true;
}

/// Runs xdotool with the arguments (a shell word list the tests write themselves); true when it
/// succeeded.
inline bool xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline bool click(int x, int y) {
    return xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

/// Types the text (single quotes are not allowed in it) at the keyboard focus.
inline bool type(const std::string& text) { return xdotool("type --delay 15 '" + text + "'"); }

/// Presses a key by its X name ("Return", "Escape", "space").
inline bool key(const std::string& name) { return xdotool("key " + name); }

}  // namespace xdisplay
