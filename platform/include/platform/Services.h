// Services.h — the service control stand-in: the machine database's service table, service
// processes started as children, their status records, and control codes delivered to the
// service process over a local socket.
//
// Control side (installers, tools, tests): createService, deleteService, queryStatus,
// startService, controlService. Service side (the service program): runDispatcher on the
// thread that is to deliver controls, registerControlHandler and setStatus from the service.
//
// A service process is started with ZAVREL_SERVICE_NAME naming its service (and its start
// arguments in ZAVREL_SERVICE_ARGS, separated by U+001F); runDispatcher fails with 1063 in a
// process that was not started so. Controls reach the process through the Unix socket
// <root>/services/<name>.sock, which only the owner may use. A service whose process has ended
// without reporting "stopped" reads as stopped; a program that reports nothing (no dispatcher)
// reads as running once kPlainProgramWaitHint has passed on the wait clock since its start.
// Service processes run in a session of their own and outlive the process that started them.
// Every call returns a Windows error number.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services {

inline constexpr std::uint32_t kStateStopped = 1;
inline constexpr std::uint32_t kStateStartPending = 2;
inline constexpr std::uint32_t kStateStopPending = 3;
inline constexpr std::uint32_t kStateRunning = 4;
inline constexpr std::uint32_t kStateContinuePending = 5;
inline constexpr std::uint32_t kStatePausePending = 6;
inline constexpr std::uint32_t kStatePaused = 7;

inline constexpr std::uint32_t kControlStop = 1;
inline constexpr std::uint32_t kControlInterrogate = 4;
inline constexpr std::uint32_t kControlShutdown = 5;
inline constexpr std::uint32_t kAcceptStop = 1;
inline constexpr std::uint32_t kAcceptShutdown = 4;

inline constexpr std::uint32_t kServiceOwnProcess = 16;
inline constexpr std::uint32_t kStartAuto = 2;
inline constexpr std::uint32_t kStartDemand = 3;
inline constexpr std::uint32_t kStartDisabled = 4;
/// What a program that does not speak the dispatcher reports: start and stop take this long.
inline constexpr std::uint32_t kPlainProgramWaitHint = 2000;

inline constexpr std::uint32_t kErrorInvalidServiceControl = 1052;
inline constexpr std::uint32_t kErrorServiceRequestTimeout = 1053;
inline constexpr std::uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr std::uint32_t kErrorServiceCannotAcceptControl = 1061;
inline constexpr std::uint32_t kErrorServiceNotActive = 1062;
inline constexpr std::uint32_t kErrorFailedServiceControllerConnect = 1063;
inline constexpr std::uint32_t kErrorServiceDisabled = 1058;
inline constexpr std::uint32_t kErrorServiceMarkedForDelete = 1072;
inline constexpr std::uint32_t kErrorServiceExists = 1073;

inline constexpr const char* kServiceNameVariable = "ZAVREL_SERVICE_NAME";
inline constexpr const char* kServiceArgsVariable = "ZAVREL_SERVICE_ARGS";

struct Status {
    std::uint32_t serviceType = kServiceOwnProcess;
    std::uint32_t currentState = kStateStopped;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
};

struct Config {
    std::wstring name;
    std::wstring displayName;
    // The program, quoted, and its options. The program is a Windows path, or an absolute host
    // path (beginning with "/") for a program outside the system root.
    std::wstring commandLine;
    std::uint32_t serviceType = kServiceOwnProcess;
    std::uint32_t startType = kStartDemand;
    std::uint32_t errorControl = 1;
    std::wstring account;  // empty: the local system account
    std::wstring description;
    std::vector<std::wstring> dependencies;  // service names, in order
};

/// A change of configuration: only the fields given change.
struct ConfigChange {
    std::optional<std::wstring> displayName;
    std::optional<std::wstring> commandLine;
    std::optional<std::uint32_t> startType;
    std::optional<std::wstring> description;
    std::optional<std::vector<std::wstring>> dependencies;
};

/// The clock the waits of the service helpers and the stand-in's own deadlines run on. The
/// default is the steady clock with real pauses; tests install one whose pauses cost no time.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual std::uint64_t nowMs() = 0;
    virtual void sleepMs(std::uint32_t ms) = 0;
};
/// The clock in use.
PLATFORM_API WaitClock& waitClock();
/// Installs `clock` (not owned; it must outlive its use); null restores the steady clock.
PLATFORM_API void setWaitClock(WaitClock* clock);

/// 0, or 1073 when a service of that name (without regard to case) exists.
PLATFORM_API std::uint32_t createService(const Config& config);
/// 0, or 1060. A service whose process runs is marked and removed once it stops (1072 for a
/// second deletion or a start meanwhile).
PLATFORM_API std::uint32_t deleteService(std::wstring_view name);
/// 0, 1060, or 1072 for a service marked for deletion.
PLATFORM_API std::uint32_t changeConfig(std::wstring_view name, const ConfigChange& change);
PLATFORM_API std::uint32_t queryConfig(std::wstring_view name, Config& config);
PLATFORM_API std::uint32_t queryStatus(std::wstring_view name, Status& status);
/// Starts the program as a child process (start pending). 1056 while it runs; 1060.
PLATFORM_API std::uint32_t startService(std::wstring_view name, const std::vector<std::wstring>& arguments);
/// Delivers a control code and returns the status after the handler ran. 1062 when the service
/// is not running, 1052 for a control it does not accept now, 1061 when it cannot be reached.
PLATFORM_API std::uint32_t controlService(std::wstring_view name, std::uint32_t code, Status& status);
/// Stops the service: a service with a dispatcher gets the stop control (as controlService); a
/// program without one is sent SIGTERM, reads stop pending (check point 1, wait hint
/// kPlainProgramWaitHint) and is killed once the wait hint has passed on the wait clock. 1062
/// when not running.
PLATFORM_API std::uint32_t stopService(std::wstring_view name, Status& status);
/// The process id of a running service's process, 0 when none.
[[nodiscard]] PLATFORM_API int servicePid(std::wstring_view name);

using ServiceMain = void (*)(int argc, char** argv);
using ControlHandler = void (*)(std::uint32_t code);

/// Service side: runs main(argc, argv) on a new thread (argv[0] the service name, then the start
/// arguments) and delivers controls on the calling thread until the service reports stopped.
PLATFORM_API std::uint32_t runDispatcher(std::string_view name, ServiceMain main);
PLATFORM_API std::uint32_t registerControlHandler(std::string_view name, ControlHandler handler);
/// Records the service's status in the service table.
PLATFORM_API std::uint32_t setStatus(std::string_view name, const Status& status);

}  // namespace platform::services
