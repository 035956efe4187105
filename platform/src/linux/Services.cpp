// Services.cpp — Linux: the service control stand-in. Records live in the machine database's
// service table (every SQL text fixed, names and data bound as parameters); service processes
// are children started in a session of their own; controls travel over an owner-only Unix
// socket below the system root.
#include <platform/HostPath.h>
#include <platform/Services.h>
#include <platform/CommandLine.h>
#include <platform/Registry.h>
#include <platform/SystemRoot.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include "MachineDatabase.h"
#include "MachineText.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

// Keeps services as rows of a database table, starts their programs as child processes and passes
// controls to them. The controlling side changes rows inside runWrite and, when reading, corrects
// the stored state by the live process and the clock. In the started process, runDispatcher takes
// name and arguments from the environment, listens on a Unix socket and runs the service main on a
// thread, which registers a handler and reports through setStatus. controlService sends a code
// over that socket and waits for the answer. Programs that report nothing are judged by wait hints
// and stopped by signals.
extern char** environ;

namespace platform::services {
namespace {

using detail::DatabaseError;
using detail::MachineSession;
using detail::Statement;
using detail::runWrite;

// The key of a service: its name in upper case as UTF-8. Rows, sockets and log files are named by
// it, so "Spooler" and "SPOOLER" are one service.
std::string folded(std::wstring_view name) { return toUtf8(detail::upperCased(name)); }
std::string folded(std::string_view name) { return folded(fromUtf8(name)); }

std::filesystem::path servicesFolder() { return systemRoot() / "services"; }
// Controller and dispatcher both build the path here, so they meet at the same socket.
std::filesystem::path socketPath(const std::string& key) { return servicesFolder() / (key + ".sock"); }

// The start time of a process in clock ticks since boot (field 22 of its stat line); 0 when
// unreadable.
std::int64_t processStartTicks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself hold spaces or ")", so the fields are
    // counted from the last ")".
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The first word after the name is field 3, so the count starts there and the twentieth word
    // is field 22.
    for (int i = 3; i <= 22 && (fields >> field); ++i)
        if (i == 22)
            return std::strtoll(field.c_str(), nullptr, 10);
    return 0;
}

// `startTicks`, when known, tells the service's own process from a later one given the same pid.
bool processAlive(int pid, std::int64_t startTicks) {
    // A row that was never started holds pid 0; waitpid and kill would take 0 or a negative number
    // for a process group.
    if (pid <= 0)
        return false;
    // A recorded 0 skips this test. Where a start time is recorded, a process whose stat line
    // cannot be read yields 0, differs and counts as gone.
    if (startTicks != 0 && processStartTicks(pid) != startTicks)
        return false;  // gone, or another process (not to be reaped or signalled here)
    int status = 0;
    // For a child still running waitpid gives 0, and for a process that is not our child -1; both
    // go on to the tests below.
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return false;  // our child, and now reaped
    // Signal 0 delivers nothing and only asks whether the process can be signalled.
    if (::kill(pid, 0) != 0)
        return false;
    // Another process's child that has ended but is not reaped yet (a zombie) is gone too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    // The state letter stands two places after the parenthesis, as in "1234 (name) Z 1". Without a
    // readable line the answer of kill stands and the process counts as alive.
    return close == std::string::npos || close + 2 >= line.size() || (line[close + 2] != 'Z' && line[close + 2] != 'X');
}

// The changing part of a service's row. Its status is the one last stored and may be out of date;
// effectiveStatus works out the present one.
struct Record {
    Status status;
    int pid = 0;
    // Set once the process has called setStatus, and cleared at each start. It decides whether a
    // stop goes over the socket or by SIGTERM.
    bool reported = false;
    // In milliseconds of waitClock, as is killAt, so both are compared with clockNow.
    std::int64_t startedAt = 0;
    // The time from which a program sent SIGTERM may be killed; 0 means that no kill is due.
    std::int64_t killAt = 0;
    bool deletePending = false;
    std::int64_t startTicks = 0;
};

// The column numbers below follow the order of the SELECT list, so a new column belongs at its
// end. Without a row the result is false and `record` is left as it was.
bool readRecord(MachineSession& session, const std::string& key, Record& record) {
    Statement q(session,
                "SELECT state, accepted, exit_code, specific_exit, checkpoint, wait_hint, pid, service_type, "
                "reported, started_at, kill_at, delete_pending, started_ticks FROM services WHERE folded = ?1");
    q.bind(1, key);
    if (!q.step())
        return false;
    record.status.currentState = static_cast<std::uint32_t>(q.columnInt(0));
    record.status.controlsAccepted = static_cast<std::uint32_t>(q.columnInt(1));
    record.status.win32ExitCode = static_cast<std::uint32_t>(q.columnInt(2));
    record.status.serviceSpecificExitCode = static_cast<std::uint32_t>(q.columnInt(3));
    record.status.checkPoint = static_cast<std::uint32_t>(q.columnInt(4));
    record.status.waitHint = static_cast<std::uint32_t>(q.columnInt(5));
    record.pid = static_cast<int>(q.columnInt(6));
    record.status.serviceType = static_cast<std::uint32_t>(q.columnInt(7));
    record.reported = q.columnInt(8) != 0;
    record.startedAt = q.columnInt(9);
    record.killAt = q.columnInt(10);
    record.deletePending = q.columnInt(11) != 0;
    record.startTicks = q.columnInt(12);
    return true;
}

// Dependencies are stored as one text, the names separated by U+001F.
std::string joinedNames(const std::vector<std::wstring>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out.push_back('\x1f');
        out += toUtf8(names[i]);
    }
    return out;
}

std::vector<std::wstring> splitNames(const std::string& text) {
    std::vector<std::wstring> out;
    // An empty text means no names; without this test it would give one empty name.
    if (text.empty())
        return out;
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find('\x1f', from);
        // "A", U+001F and "B" give two names; the last name has no separator after it and runs to
        // the end of the text.
        out.push_back(fromUtf8(text.substr(from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos)
            return out;
        from = at + 1;
    }
}

// Reads the settings from the same row that readRecord takes the running state from. Here too the
// column numbers follow the SELECT list.
bool readConfig(MachineSession& session, const std::string& key, Config& config) {
    Statement q(session,
                "SELECT name, display_name, command_line, service_type, start_type, error_control, account, "
                "description, dependencies FROM services WHERE folded = ?1");
    q.bind(1, key);
    if (!q.step())
        return false;
    config.name = fromUtf8(q.columnText(0));
    config.displayName = fromUtf8(q.columnText(1));
    config.commandLine = fromUtf8(q.columnText(2));
    config.serviceType = static_cast<std::uint32_t>(q.columnInt(3));
    config.startType = static_cast<std::uint32_t>(q.columnInt(4));
    config.errorControl = static_cast<std::uint32_t>(q.columnInt(5));
    config.account = fromUtf8(q.columnText(6));
    config.description = fromUtf8(q.columnText(7));
    config.dependencies = splitNames(q.columnText(8));
    return true;
}

// The clock used unless another is installed. It is monotonic, so setting the system time neither
// shortens nor lengthens a wait hint.
class SteadyClock final : public WaitClock {
public:
    std::uint64_t nowMs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void sleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Atomic, so that one thread may install a clock while others read it.
std::atomic<WaitClock*>& installedClock() {
    static std::atomic<WaitClock*> clock{nullptr};
    return clock;
}

std::int64_t clockNow() { return static_cast<std::int64_t>(waitClock().nowMs()); }

// Ends the process group of a service's process and waits (real time, at most 2 s) until the
// process is gone.
void killService(int pid, std::int64_t startTicks) {
    // With pid 0, kill would signal the caller's own process group.
    if (pid <= 0)
        return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // processAlive also reaps the process when it is our child, so the wait does not end on a
    // zombie left behind.
    for (int i = 0; i < 2000 && processAlive(pid, startTicks); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void removeRow(MachineSession& session, const std::string& key) {
    Statement remove(session, "DELETE FROM services WHERE folded = ?1");
    remove.bind(1, key);
    remove.step();
}

// ---- the service process's side ----
struct DispatcherState {
    // Guards `key` and `handler`, which the dispatcher loop and the service's own threads share.
    std::mutex lock;
    // Empty until runDispatcher sets it, so registerControlHandler refuses a named service before
    // that.
    std::string key;
    ControlHandler handler = nullptr;
    // Set by setStatus, usually on the service thread, and polled by the dispatcher loop, hence
    // atomic.
    std::atomic<bool> stopped{false};
};
DispatcherState& dispatcher() {
    // Released from its owner and so never destroyed: threads still running while the process
    // exits find it intact.
    static DispatcherState* state = std::make_unique<DispatcherState>().release();
    return *state;
}

}  // namespace

WaitClock& waitClock() {
    static SteadyClock steady;
    WaitClock* installed = installedClock().load();
    return installed != nullptr ? *installed : steady;
}

// The clock is not owned and must outlive its use; null brings back the steady clock.
void setWaitClock(WaitClock* clock) { installedClock().store(clock); }

// The test for an existing row and the insert share one runWrite call. A service marked for
// deletion still has its row, so its name stays taken until the row is removed.
std::uint32_t createService(const Config& config) {
    return runWrite([&](MachineSession& session) -> std::uint32_t {
        Record existing;
        if (readRecord(session, folded(config.name), existing))
            return kErrorServiceExists;
        // The new row has pid 0, so processAlive reports no process for it.
        Statement insert(session,
                         "INSERT INTO services(folded, name, display_name, command_line, service_type, start_type, "
                         "error_control, account, state, accepted, exit_code, specific_exit, checkpoint, wait_hint, pid, "
                         "description, dependencies) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, 0, 0, 0, 0, 0, 0, ?9, ?10)");
        insert.bind(1, folded(config.name))
            .bind(2, toUtf8(config.name))
            .bind(3, toUtf8(config.displayName))
            .bind(4, toUtf8(config.commandLine))
            .bind(5, static_cast<std::int64_t>(config.serviceType))
            .bind(6, static_cast<std::int64_t>(config.startType))
            .bind(7, static_cast<std::int64_t>(config.errorControl))
            .bind(8, toUtf8(config.account))
            .bind(9, toUtf8(config.description))
            .bind(10, joinedNames(config.dependencies));
        insert.step();
        return 0;
    });
}

// Removes the row at once only when no process runs. Otherwise the row is just marked, and
// setStatus removes it when the service reports stopped, or queryStatus when it finds the process
// gone.
std::uint32_t deleteService(std::wstring_view name) {
    return runWrite([&](MachineSession& session) -> std::uint32_t {
        Record existing;
        if (!readRecord(session, folded(name), existing))
            return kErrorServiceDoesNotExist;
        if (existing.deletePending)
            return kErrorServiceMarkedForDelete;
        // The stored state alone is not enough: a process that crashed leaves its last state in
        // the row.
        if (existing.status.currentState != kStateStopped && processAlive(existing.pid, existing.startTicks)) {
            Statement mark(session, "UPDATE services SET delete_pending = 1 WHERE folded = ?1");
            mark.bind(1, folded(name));
            mark.step();
            return 0;
        }
        removeRow(session, folded(name));
        return 0;
    });
}

// Settings missing from `change` are written back with their stored values. Service type, error
// control and account cannot be changed here, and a running process is not touched: a new command
// line counts from the next start.
std::uint32_t changeConfig(std::wstring_view name, const ConfigChange& change) {
    return runWrite([&](MachineSession& session) -> std::uint32_t {
        Record existing;
        Config config;
        if (!readRecord(session, folded(name), existing) || !readConfig(session, folded(name), config))
            return kErrorServiceDoesNotExist;
        if (existing.deletePending)
            return kErrorServiceMarkedForDelete;
        Statement update(session,
                         "UPDATE services SET display_name = ?2, command_line = ?3, start_type = ?4, description = ?5, "
                         "dependencies = ?6 WHERE folded = ?1");
        update.bind(1, folded(name))
            .bind(2, toUtf8(change.displayName.value_or(config.displayName)))
            .bind(3, toUtf8(change.commandLine.value_or(config.commandLine)))
            .bind(4, static_cast<std::int64_t>(change.startType.value_or(config.startType)))
            .bind(5, toUtf8(change.description.value_or(config.description)))
            .bind(6, joinedNames(change.dependencies.value_or(config.dependencies)));
        update.step();
        return 0;
    });
}

std::uint32_t queryConfig(std::wstring_view name, Config& config) {
    try {
        MachineSession session(false);
        return readConfig(session, folded(name), config) ? 0 : kErrorServiceDoesNotExist;
    } catch (const DatabaseError&) {
        return registry::kErrorRegistryIoFailed;
    }
}

namespace {

// The status as the service reads now: a process that has ended reads stopped, a program that
// reports nothing reads running once its start wait hint has passed, and one that was sent
// SIGTERM is killed once its stop wait hint has passed. `gone` tells that the record is to be
// removed (marked for deletion and now stopped).
Status effectiveStatus(Record& record, bool& gone) {
    Status status = record.status;
    // A row stored as stopped needs no look at the process, whose pid may be from an earlier run.
    bool alive = status.currentState != kStateStopped && processAlive(record.pid, record.startTicks);
    // The overdue kill happens as part of reading the status, so a query may wait here until the
    // process is gone.
    if (alive && status.currentState == kStateStopPending && record.killAt > 0 && clockNow() >= record.killAt) {
        killService(record.pid, record.startTicks);
        alive = false;
    }
    if (status.currentState != kStateStopped && !alive) {
        // Only the returned copy changes; the row keeps its stored state, and the next reader
        // comes to the same result.
        status.currentState = kStateStopped;
        status.controlsAccepted = 0;
        status.checkPoint = 0;
        status.waitHint = 0;
    } else if (alive && !record.reported && status.currentState == kStateStartPending &&
               clockNow() >= record.startedAt + kPlainProgramWaitHint) {
        // With a hint of 2000 ms, say, a program started at 10000 reads as starting up to 11999
        // and as running from 12000.
        status.currentState = kStateRunning;
        status.controlsAccepted = kAcceptStop;
        status.checkPoint = 0;
        status.waitHint = 0;
    }
    gone = record.deletePending && status.currentState == kStateStopped;
    return status;
}

}  // namespace

// The status is read in a session that does not write; only a record found to be due for removal
// leads to a second, writing one.
std::uint32_t queryStatus(std::wstring_view name, Status& status) {
    bool gone = false;
    try {
        MachineSession session(false);
        Record record;
        if (!readRecord(session, folded(name), record))
            return kErrorServiceDoesNotExist;
        status = effectiveStatus(record, gone);
    } catch (const DatabaseError&) {
        return registry::kErrorRegistryIoFailed;
    }
    if (gone)
        (void)runWrite([&](MachineSession& session) -> std::uint32_t {
            // The row is read again because it may have changed between the two sessions: a
            // service created anew under the same name carries no mark and must stay.
            Record again;
            if (readRecord(session, folded(name), again) && again.deletePending)
                removeRow(session, folded(name));
            return 0;
        });
    return 0;
}

// Gives 0 alike for an unknown service, a stopped one, one whose process has ended and a database
// error.
int servicePid(std::wstring_view name) {
    try {
        MachineSession session(false);
        Record record;
        if (!readRecord(session, folded(name), record) || record.status.currentState == kStateStopped ||
            !processAlive(record.pid, record.startTicks))
            return 0;
        return record.pid;
    } catch (const DatabaseError&) {
        return 0;
    }
}

namespace {

// The start inside the caller's write transaction: see startService.
std::uint32_t startInSession(MachineSession& session, std::wstring_view name, const std::vector<std::wstring>& arguments) {
    Record current;
    Config config;
    if (!readRecord(session, folded(name), current) || !readConfig(session, folded(name), config))
        return kErrorServiceDoesNotExist;
    if (current.deletePending)
        return kErrorServiceMarkedForDelete;
    // A row that still says running but whose process has ended does not block a new start.
    if (current.status.currentState != kStateStopped && processAlive(current.pid, current.startTicks))
        return kErrorServiceAlreadyRunning;
    if (config.startType == kStartDisabled)
        return kErrorServiceDisabled;
    std::vector<std::wstring> words = splitCommandLine(config.commandLine);
    if (words.empty())
        return kErrorFileNotFound;
    // A program name beginning with "/" is taken as a host path already; other names are converted
    // from their Windows form.
    const std::filesystem::path program =
        !words[0].empty() && words[0][0] == L'/' ? std::filesystem::path(toUtf8(words[0])) : toHostPath(words[0]);
    std::vector<std::string> argvText{program.string()};
    for (std::size_t i = 1; i < words.size(); ++i)
        argvText.push_back(toUtf8(words[i]));
    std::string startArgs;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            startArgs.push_back('\x1f');
        startArgs += toUtf8(arguments[i]);
    }
    std::vector<std::string> envText;
    // Variables with this prefix of 15 characters are not passed on, so a service that starts
    // another one does not hand down its own name and arguments.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ZAVREL_SERVICE_", 15) != 0)
            envText.emplace_back(*e);
    envText.push_back(std::string(kServiceNameVariable) + "=" + toUtf8(config.name));
    envText.push_back(std::string(kServiceArgsVariable) + "=" + startArgs);
    // These hold pointers into the strings above, so both text lists must be complete by now: a
    // later push_back could move the strings.
    std::vector<char*> argv, envp;
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::error_code ignored;
    // An error here is not reported by itself; without the folder the log cannot be opened and the
    // spawn fails.
    std::filesystem::create_directories(servicesFolder(), ignored);
    const std::string output = (servicesFolder() / (folded(name) + ".log")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Opened for appending, so the output of earlier runs is kept. Descriptor 1 must be opened
    // before the next action copies it to 2, which puts errors in the same log.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own makes the process the leader of a group whose number equals its pid;
    // killService and stopService rely on that when they signal `-pid`.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return spawned == ENOENT ? kErrorFileNotFound : kErrorAccessDenied;
    // Clears what the last run left, such as `reported` and `kill_at`, so that it cannot be taken
    // for news of this one. The start ticks are read while the child is not yet reaped, so the pid
    // still belongs to it.
    Statement update(session,
                     "UPDATE services SET state = 2, accepted = 0, exit_code = 0, checkpoint = 0, wait_hint = ?3, "
                     "pid = ?2, reported = 0, started_at = ?4, kill_at = 0, started_ticks = ?5 WHERE folded = ?1");
    update.bind(1, folded(name))
        .bind(2, static_cast<std::int64_t>(pid))
        .bind(3, static_cast<std::int64_t>(kPlainProgramWaitHint))
        .bind(4, clockNow())
        .bind(5, processStartTicks(pid));
    update.step();
    return 0;
}

}  // namespace

// The test of the state, the start of the process and its record are one write transaction, so
// that of several controllers starting the service at once only one starts a process.
std::uint32_t startService(std::wstring_view name, const std::vector<std::wstring>& arguments) {
    return runWrite([&](MachineSession& session) { return startInSession(session, name, arguments); });
}

std::uint32_t controlService(std::wstring_view name, std::uint32_t code, Status& status) {
    // Reading the status first also settles overdue changes, so a service whose process has died
    // is turned away as not active.
    if (const std::uint32_t r = queryStatus(name, status); r != 0)
        return r;
    if (status.currentState == kStateStopped)
        return kErrorServiceNotActive;
    // Only stop and shutdown are tested against the accepted controls; other codes go to the
    // service's handler as they are.
    if ((code == kControlStop && (status.controlsAccepted & kAcceptStop) == 0) ||
        (code == kControlShutdown && (status.controlsAccepted & kAcceptShutdown) == 0))
        return kErrorInvalidServiceControl;
    const std::string path = socketPath(folded(name)).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating zero, since the copy below takes one byte more than
    // its length.
    if (path.size() >= sizeof address.sun_path)
        return kErrorServiceCannotAcceptControl;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Stands as the result unless a complete answer arrives, so a failed connect, send or wait
    // needs no handling of its own.
    std::uint32_t reply = kErrorServiceCannotAcceptControl;
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(s, &code, sizeof code, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof code)) {
        pollfd p{s, POLLIN, 0};
        // After 30 seconds without an answer `reply` keeps its error. A receive that breaks off
        // may have overwritten part of it, so it is set again.
        if (::poll(&p, 1, 30000) > 0 && ::recv(s, &reply, sizeof reply, MSG_WAITALL) != static_cast<ssize_t>(sizeof reply))
            reply = kErrorServiceCannotAcceptControl;
    }
    if (s >= 0)
        ::close(s);
    if (reply != 0)
        return reply;
    // The handler has returned by now, but the service may still be stopping, so the caller must
    // be ready for a pending state.
    return queryStatus(name, status);
}

// Stops a service in one of two ways: one that reports its status gets the stop control over its
// socket, and a plain program gets SIGTERM and a time after which effectiveStatus kills it.
std::uint32_t stopService(std::wstring_view name, Status& status) {
    Record record;
    bool gone = false;
    try {
        MachineSession session(false);
        if (!readRecord(session, folded(name), record))
            return kErrorServiceDoesNotExist;
        status = effectiveStatus(record, gone);
    } catch (const DatabaseError&) {
        return registry::kErrorRegistryIoFailed;
    }
    // A stopped service takes this way too, as controlService has the fitting error for it.
    if (record.reported || status.currentState == kStateStopped)
        return controlService(name, kControlStop, status);
    // SIGTERM was already sent; sending it again would also push back the time of the kill.
    if (status.currentState == kStateStopPending)
        return kErrorServiceCannotAcceptControl;
    ::kill(-record.pid, SIGTERM);
    const std::uint32_t written = runWrite([&](MachineSession& session) -> std::uint32_t {
        // The pid in the condition ties the change to the run that was signalled: if the service
        // was started anew meanwhile, no row matches and the new run is left alone.
        Statement update(session,
                         "UPDATE services SET state = 3, accepted = 0, checkpoint = 1, wait_hint = ?2, kill_at = ?3 "
                         "WHERE folded = ?1 AND pid = ?4");
        update.bind(1, folded(name))
            .bind(2, static_cast<std::int64_t>(kPlainProgramWaitHint))
            .bind(3, clockNow() + kPlainProgramWaitHint)
            .bind(4, static_cast<std::int64_t>(record.pid));
        update.step();
        return 0;
    });
    if (written != 0)
        return written;
    return queryStatus(name, status);
}

// Serves controls on the calling thread and returns once the service has reported stopped and its
// main has returned.
std::uint32_t runDispatcher(std::string_view name, ServiceMain main) {
    const char* started = std::getenv(kServiceNameVariable);
    // The variable is set by startInSession, so a program started by hand, or under another
    // service's name, is refused.
    if (started == nullptr || folded(std::string_view(started)) != folded(name))
        return kErrorFailedServiceControllerConnect;
    DispatcherState& state = dispatcher();
    {
        // The key must be in place before the service thread starts, because
        // registerControlHandler compares names with it.
        std::lock_guard<std::mutex> lock(state.lock);
        state.key = folded(name);
    }
    // Cleared so that a stop from an earlier dispatcher run in this process does not end the loop
    // at once.
    state.stopped = false;
    std::error_code ignored;
    std::filesystem::create_directories(servicesFolder(), ignored);
    ::chmod(servicesFolder().c_str(), 0700);
    const std::string path = socketPath(folded(name)).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return kErrorFailedServiceControllerConnect;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // The file of an earlier run was removed just before, since bind fails on a path that exists.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The mask gives the socket file to its owner alone from the moment bind creates it. It holds
    // for the whole process, so it is put back before the service thread starts.
    const mode_t previousMask = ::umask(0177);
    const bool bound = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(listener, 4) == 0;
    ::umask(previousMask);
    if (!bound) {
        if (listener >= 0)
            ::close(listener);
        return kErrorFailedServiceControllerConnect;
    }
    // argv of the service main: the service name, then the start arguments.
    std::vector<std::string> words{std::string(started)};
    // Undoes the joining in startInSession: "a", U+001F and "b" make three words with the name. A
    // missing or empty variable leaves the name alone.
    if (const char* args = std::getenv(kServiceArgsVariable); args != nullptr && *args != '\0') {
        std::string all(args);
        std::size_t from = 0;
        for (;;) {
            const auto at = all.find('\x1f', from);
            words.push_back(all.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos)
                break;
            from = at + 1;
        }
    }
    // The pointers are taken once `words` is complete. Both lists are locals that the service
    // thread uses, which is why the thread is joined before this method returns.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::thread serviceThread([&] { main(static_cast<int>(words.size()), argv.data()); });
    while (!state.stopped) {
        pollfd p{listener, POLLIN, 0};
        // The timeout of 100 ms lets the loop notice `stopped` when no controller connects.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        std::uint32_t code = 0;
        // The answer when the code arrives incomplete or no handler is registered yet.
        std::uint32_t reply = kErrorInvalidServiceControl;
        if (::recv(c, &code, sizeof code, MSG_WAITALL) == static_cast<ssize_t>(sizeof code)) {
            ControlHandler handler;
            {
                // The handler is copied under the lock and called outside it, so it may itself
                // call registerControlHandler without a deadlock.
                std::lock_guard<std::mutex> lock(state.lock);
                handler = state.handler;
            }
            if (handler != nullptr) {
                // Runs on this thread, and the answer goes out only after it returns: a slow
                // handler holds up further controls, and beyond 30 seconds its controller gives
                // up.
                handler(code);
                reply = 0;
            }
        }
        (void)::send(c, &reply, sizeof reply, MSG_NOSIGNAL);
        ::close(c);
    }
    serviceThread.join();
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}

// Must be called in the service's own process after runDispatcher has set the key, normally from
// the service main. A later call replaces the handler.
std::uint32_t registerControlHandler(std::string_view name, ControlHandler handler) {
    DispatcherState& state = dispatcher();
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.key != folded(name))
        return kErrorServiceDoesNotExist;
    state.handler = handler;
    return 0;
}

// Called by the service to report its state. The first report sets `reported`, which ends the
// treatment as a plain program: no assumed running state, and stops by control instead of SIGTERM.
std::uint32_t setStatus(std::string_view name, const Status& status) {
    const std::uint32_t result = runWrite([&](MachineSession& session) -> std::uint32_t {
        Statement update(session,
                         "UPDATE services SET state = ?2, accepted = ?3, exit_code = ?4, specific_exit = ?5, "
                         "checkpoint = ?6, wait_hint = ?7, service_type = ?8, reported = 1 WHERE folded = ?1");
        update.bind(1, folded(name))
            .bind(2, static_cast<std::int64_t>(status.currentState))
            .bind(3, static_cast<std::int64_t>(status.controlsAccepted))
            .bind(4, static_cast<std::int64_t>(status.win32ExitCode))
            .bind(5, static_cast<std::int64_t>(status.serviceSpecificExitCode))
            .bind(6, static_cast<std::int64_t>(status.checkPoint))
            .bind(7, static_cast<std::int64_t>(status.waitHint))
            .bind(8, static_cast<std::int64_t>(status.serviceType));
        update.step();
        // Counts the rows of the UPDATE, so it must be asked before the DELETE below; 0 means that
        // the service has no row.
        if (sqlite3_changes(session.db()) != 1)
            return kErrorServiceDoesNotExist;
        if (status.currentState == kStateStopped) {
            // Completes a deletion that deleteService could only mark while the process was
            // running.
            Statement remove(session, "DELETE FROM services WHERE folded = ?1 AND delete_pending = 1");
            remove.bind(1, folded(name));
            remove.step();
        }
        return 0;
    });
    // Set only after the report is stored, so a failed write leaves the dispatcher serving and the
    // service can report again.
    if (result == 0 && status.currentState == kStateStopped)
        dispatcher().stopped = true;
    return result;
}

}  // namespace platform::services

namespace platform::detail {

// Creates the table in its first form and then adds the later columns one by one, so new and older
// databases end up with the same columns. A further column belongs in the list below with a
// default, which SQLite demands when adding a NOT NULL column.
void setUpServiceTables(MachineSession& session) {
    session.execute(
        "CREATE TABLE IF NOT EXISTS services(folded TEXT PRIMARY KEY, name TEXT NOT NULL, display_name TEXT NOT NULL, "
        "command_line TEXT NOT NULL, service_type INTEGER NOT NULL, start_type INTEGER NOT NULL, "
        "error_control INTEGER NOT NULL, account TEXT NOT NULL, state INTEGER NOT NULL, accepted INTEGER NOT NULL, "
        "exit_code INTEGER NOT NULL, specific_exit INTEGER NOT NULL, checkpoint INTEGER NOT NULL, "
        "wait_hint INTEGER NOT NULL, pid INTEGER NOT NULL);");
    // Columns added since the first form of the table; an older table gains them.
    static const char* const added[][2] = {
        {"description", "ALTER TABLE services ADD COLUMN description TEXT NOT NULL DEFAULT ''"},
        {"dependencies", "ALTER TABLE services ADD COLUMN dependencies TEXT NOT NULL DEFAULT ''"},
        {"reported", "ALTER TABLE services ADD COLUMN reported INTEGER NOT NULL DEFAULT 0"},
        {"started_at", "ALTER TABLE services ADD COLUMN started_at INTEGER NOT NULL DEFAULT 0"},
        {"kill_at", "ALTER TABLE services ADD COLUMN kill_at INTEGER NOT NULL DEFAULT 0"},
        {"delete_pending", "ALTER TABLE services ADD COLUMN delete_pending INTEGER NOT NULL DEFAULT 0"},
        {"started_ticks", "ALTER TABLE services ADD COLUMN started_ticks INTEGER NOT NULL DEFAULT 0"},
    };
    for (const auto& column : added) {
        // SQLite refuses to add a column that exists, so the table is asked first; this lets the
        // setup run again on a finished table.
        bool present = false;
        {
            Statement q(session, "SELECT COUNT(*) FROM pragma_table_info('services') WHERE name = ?1");
            q.bind(1, std::string_view(column[0]));
            present = q.step() && q.columnInt(0) > 0;
        }
        if (!present)
            session.execute(column[1]);
    }
}

}  // namespace platform::detail
