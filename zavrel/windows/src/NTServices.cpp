// NTServices.cpp — the service helpers over the platform's service stand-in.
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/NTServices.h>

#include <platform/Services.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace svc = platform::services;

// Implements service handles and the helpers built on them over platform::services. A handle is a
// small heap record of a service name and the rights asked for; the internal wrappers check those
// rights, call the platform by name and turn a result code into false plus the thread's last
// error. The free functions open a manager, then a service, do one job and close both.
// CServiceControl instead keeps its handles between calls and reopens the service when a call
// needs rights it has not recorded. Starting and stopping send the command first and then poll
// until the wanted state is reached or progress stops.
struct SC_HANDLE__ {
    // Tells the two kinds of handle apart: OpenServiceW accepts just a manager handle, and has()
    // turns one down for work on a service.
    bool manager = false;
    std::wstring name;  // the service's name as stored
    // The rights as requested at opening; has() compares against them before each wrapped
    // operation.
    DWORD access = 0;
};

namespace {

constexpr DWORD kErrorAccessDenied = 5;
constexpr DWORD kErrorInvalidParameter = 87;

// These are the states in transit; 1, 4 and 7 are steady. The wait loops treat the two groups
// differently.
bool isPending(DWORD state) { return state == 2 || state == 3 || state == 5 || state == 6; }

std::wstring number(long long value) { return std::to_wstring(value); }

// The result is always false, so a caller can set the error and leave in one return statement.
bool fail(DWORD code) {
    SetLastError(code);
    return false;
}

// Every requested right must be present; one missing bit is enough for false.
bool has(SC_HANDLE service, DWORD rights) {
    return service != nullptr && !service->manager && (service->access & rights) == rights;
}

// The status of an open service; false with the last error set on failure.
bool queryStatus(SC_HANDLE service, svc::Status& status) {
    // A null handle and a handle without the right give different errors here, while the wrappers
    // below report access denied for both.
    if (!has(service, SERVICE_QUERY_STATUS))
        return fail(service == nullptr ? ERROR_INVALID_HANDLE : kErrorAccessDenied);
    const std::uint32_t result = svc::queryStatus(service->name, status);
    // Success also clears the last error, so a code read right after a good query is 0 and not a
    // leftover from an earlier call.
    return result == 0 ? (SetLastError(0), true) : fail(result);
}

bool startService(SC_HANDLE service) {
    if (!has(service, SERVICE_START))
        return fail(kErrorAccessDenied);
    const std::uint32_t result = svc::startService(service->name, {});
    return result == 0 ? true : fail(result);
}

bool stopService(SC_HANDLE service) {
    if (!has(service, SERVICE_STOP))
        return fail(kErrorAccessDenied);
    svc::Status status;
    // The status filled in here is dropped; callers that wait for the stop query it afresh.
    const std::uint32_t result = svc::stopService(service->name, status);
    return result == 0 ? true : fail(result);
}

// Callers fill in just the fields they want to change and count on the rest staying as stored.
bool changeConfig(SC_HANDLE service, const svc::ConfigChange& change) {
    if (!has(service, SERVICE_CHANGE_CONFIG))
        return fail(kErrorAccessDenied);
    const std::uint32_t result = svc::changeConfig(service->name, change);
    return result == 0 ? true : fail(result);
}

bool readConfig(SC_HANDLE service, svc::Config& config) {
    if (!has(service, SERVICE_QUERY_CONFIG))
        return fail(kErrorAccessDenied);
    const std::uint32_t result = svc::queryConfig(service->name, config);
    return result == 0 ? true : fail(result);
}

bool sameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // The length test must come first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

// Handles closed when the scope ends.
struct Handles {
    // Members are destroyed in reverse order, so with the manager declared first the service
    // handle is closed before it.
    CServiceHandle manager{CloseServiceHandle};
    CServiceHandle service{CloseServiceHandle};
};

// Opens the manager and the service with all access; the failing step's error, or 0.
DWORD openBoth(Handles& h, const wchar_t* name) {
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager.get() == nullptr)
        return GetLastError();
    h.service = OpenServiceW(h.manager.get(), name, SERVICE_ALL_ACCESS);
    if (h.service.get() == nullptr)
        return GetLastError();
    return 0;
}

std::vector<std::wstring> namesOf(const wchar_t* list) {
    std::vector<std::wstring> out;
    if (list == nullptr)
        return out;
    // The list is a run of terminated names closed by an empty one: "a\0bc\0\0" gives "a" and
    // "bc". Each step skips a name and its terminator, and a list that starts with a terminator
    // gives no names.
    for (const wchar_t* p = list; *p != L'\0'; p += std::wcslen(p) + 1)
        out.emplace_back(p);
    return out;
}

}  // namespace

// The machine and database arguments are ignored and the access is just recorded. The caller owns
// the returned record and must hand it to CloseServiceHandle.
SC_HANDLE OpenSCManagerW(const wchar_t*, const wchar_t*, DWORD access) {
    auto handle = std::make_unique<SC_HANDLE__>();
    handle->manager = true;
    handle->access = access;
    SetLastError(0);
    return handle.release();
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* name, DWORD access) {
    if (manager == nullptr || !manager->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (name == nullptr || *name == L'\0') {
        SetLastError(1060);
        return nullptr;
    }
    svc::Config config;
    // Reading the configuration serves as the test that the service exists; its error code becomes
    // the last error.
    if (const std::uint32_t result = svc::queryConfig(name, config); result != 0) {
        SetLastError(result);
        return nullptr;
    }
    auto handle = std::make_unique<SC_HANDLE__>();
    // The name is taken from the stored configuration and not from the argument, so later calls
    // use the platform's own spelling.
    handle->name = config.name;
    handle->access = access;
    SetLastError(0);
    return handle.release();
}

bool CloseServiceHandle(SC_HANDLE handle) {
    if (handle == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    std::unique_ptr<SC_HANDLE__> owned(handle);
    // A successful close leaves the last error alone, so a code set before the handles go out of
    // scope can still be read by the caller.
    return true;
}

// Returns 1 or 0. On success the caller owns one malloc block and releases it with a single
// std::free, after which the text pointers in the record are dead as well.
int queryServiceConfig(SC_HANDLE service, QUERY_SERVICE_CONFIGW** out, unsigned long* needed) {
    if (out == nullptr)
        return fail(kErrorInvalidParameter) ? 1 : 0;  // fail() is false: 0
    *out = nullptr;
    svc::Config config;
    if (!readConfig(service, config))
        return 0;
    // One block: the record, then the texts it points to.
    std::wstring dependencies;
    // Each name gets a terminator and the list one more, so "a" and "bc" become "a\0bc\0\0", the
    // form namesOf reads.
    for (const auto& d : config.dependencies)
        dependencies += d + L'\0';
    dependencies += L'\0';
    const std::wstring* texts[] = {&config.commandLine, &config.account, &config.displayName};
    // The size must cover exactly what put() writes below, one terminator per text included. Texts
    // of 10, 5 and 4 characters and no dependencies need 11 + 6 + 5, plus 2 for the empty list and
    // 1 for the load-order group: 25 characters behind the record.
    std::size_t size = sizeof(QUERY_SERVICE_CONFIGW) + (dependencies.size() + 1) * sizeof(wchar_t);
    for (const auto* t : texts)
        size += (t->size() + 1) * sizeof(wchar_t);
    size += sizeof(wchar_t);  // the empty load-order group
    void* block = std::malloc(size);
    if (block == nullptr)
        return fail(8) ? 1 : 0;
    auto* record = static_cast<QUERY_SERVICE_CONFIGW*>(block);
    auto* cursor = reinterpret_cast<wchar_t*>(record + 1);
    // Copies by length and not up to the first terminator, which keeps the ones inside the
    // dependency list. It returns where the text starts, and the cursor moves on for the next one.
    auto put = [&cursor](const std::wstring& text) {
        wchar_t* at = cursor;
        std::copy(text.begin(), text.end(), cursor);
        cursor += text.size();
        *cursor++ = L'\0';
        return at;
    };
    record->dwServiceType = config.serviceType;
    record->dwStartType = config.startType;
    record->dwErrorControl = config.errorControl;
    record->lpBinaryPathName = put(config.commandLine);
    record->lpLoadOrderGroup = put(L"");
    record->dwTagId = 0;
    record->lpDependencies = put(dependencies);
    record->lpServiceStartName = put(config.account);
    record->lpDisplayName = put(config.displayName);
    if (needed != nullptr)
        *needed = static_cast<unsigned long>(size);
    *out = record;
    SetLastError(0);
    return 1;
}

// Puts quotes around the program part of a command line so that spaces in its path do not split
// it: C:\My App\run.exe /s becomes "C:\My App\run.exe" /s. Text that is empty, already starts with
// a quote or has no space comes back unchanged.
CString QuotedServiceBinaryPath(const CString& binaryPath) {
    const std::wstring& path = binaryPath.str();
    if (path.empty() || path.front() == L'"' || path.find(L' ') == std::wstring::npos)
        return binaryPath;
    // The lower-case copy is for searching only. It has the same length as the path, so positions
    // found in it also fit the original.
    std::wstring lower = path;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    // The extension counts only at the end of the text or before a space. In C:\a.exe.d\b c.exe
    // the first match is followed by a dot and passed over, and the second one ends the path.
    for (std::size_t at = lower.find(L".exe"); at != std::wstring::npos; at = lower.find(L".exe", at + 1)) {
        const std::size_t end = at + 4;
        if (end == path.size() || path[end] == L' ')
            return CString(L"\"" + path.substr(0, end) + L"\"" + path.substr(end));
    }
    // With no such extension the whole text is taken as the path.
    return CString(L"\"" + path + L"\"");
}

// On entry *length is the room in characters, terminator included; on return it is the path's
// length without it. A path of 20 characters needs 21: given 20, the buffer becomes an empty
// string, *length is 20 and the result is still 0, so callers must compare the lengths themselves.
unsigned long GetServiceBinaryPath(const wchar_t* name, wchar_t* buffer, unsigned int* length) {
    Handles h;
    if (const DWORD e = openBoth(h, name); e != 0)
        return e;
    QUERY_SERVICE_CONFIGW* config = nullptr;
    if (queryServiceConfig(h.service.get(), &config, nullptr) == 0)
        return GetLastError();
    // The path has to be copied before the free, since the pointer leads into the same block.
    const std::wstring path = config->lpBinaryPathName;
    std::free(config);
    if (length == nullptr)
        return 0;
    if (buffer != nullptr) {
        if (path.size() + 1 <= *length) {
            std::copy(path.begin(), path.end(), buffer);
            buffer[path.size()] = L'\0';
        } else if (*length > 0) {
            buffer[0] = L'\0';
        }
    }
    *length = static_cast<unsigned int>(path.size());
    return 0;
}

unsigned long AddServiceDependency(const wchar_t* name, const wchar_t* dependency) {
    if (name == nullptr || dependency == nullptr)
        return 1160;
    Handles h;
    if (const DWORD e = openBoth(h, name); e != 0)
        return e;
    svc::Config config;
    if (!readConfig(h.service.get(), config))
        return GetLastError();
    {
        // Opening the dependency proves that it exists, and the handle closes with this block. The
        // check comes before the search for duplicates, so a dependency that is listed but no
        // longer installed still gives an error.
        CServiceHandle other(CloseServiceHandle, OpenServiceW(h.manager.get(), dependency, SERVICE_ALL_ACCESS));
        if (other.get() == nullptr)
            return GetLastError();
    }
    // A name already listed in any letter case counts as done, and nothing is written.
    for (const auto& d : config.dependencies)
        if (sameIgnoringCase(d, dependency))
            return 0;
    svc::ConfigChange change;
    // The change carries the full list, so the existing names are copied first; sending the new
    // one alone would drop them.
    change.dependencies = config.dependencies;
    change.dependencies->emplace_back(dependency);
    return changeConfig(h.service.get(), change) ? 0 : GetLastError();
}

// Returns 1 or 0, not an error code as the two functions above do. The new path goes through the
// same quoting as at creation.
int changeServiceConfigBinaryPath(const wchar_t* name, const wchar_t* binaryPath) {
    if (binaryPath == nullptr)
        return 0;
    CServiceHandle manager(CloseServiceHandle, OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    CServiceHandle service(CloseServiceHandle, OpenServiceW(manager.get(), name, SERVICE_CHANGE_CONFIG));
    if (service.get() == nullptr)
        return 0;
    svc::ConfigChange change;
    change.commandLine = QuotedServiceBinaryPath(binaryPath).str();
    return changeConfig(service.get(), change) ? 1 : 0;
}

// Gives the names for the bare state numbers used in this file, such as 1 and 4 as the targets of
// the waits.
CString ServiceStateToString(unsigned long state) {
    switch (state) {
    case 1: return L"SERVICE_STOPPED";
    case 2: return L"SERVICE_START_PENDING";
    case 3: return L"SERVICE_STOP_PENDING";
    case 4: return L"SERVICE_RUNNING";
    case 5: return L"SERVICE_CONTINUE_PENDING";
    case 6: return L"SERVICE_PAUSE_PENDING";
    case 7: return L"SERVICE_PAUSED";
    default: return L"Unknown State";
    }
}

// True just for a running service: paused and pending states give false. A service that cannot be
// opened gives false without a log line, while a failed query is logged.
bool CheckNTService(std::shared_ptr<ILogger> logger, const wchar_t* name) {
    CServiceHandle manager(CloseServiceHandle, OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.get() == nullptr) {
        LogMessage(logger, L"CheckNTService: could not get a handle with OpenSCManager");
        return false;
    }
    CServiceHandle service(CloseServiceHandle, OpenServiceW(manager.get(), name, SERVICE_ALL_ACCESS));
    if (service.get() == nullptr)
        return false;
    svc::Status status;
    if (!queryStatus(service.get(), status)) {
        LogMessage(logger, CString(L"ChangeService: Service: " + std::wstring(name) + L": QueryServiceStatus failed " +
                                   number(GetLastError())));
        return false;
    }
    return status.currentState == 4;
}

bool CreateNTService(std::shared_ptr<ILogger> logger, const wchar_t* name, const wchar_t* displayName,
                     const wchar_t* binaryPath, const wchar_t* dependencies, const wchar_t* description) {
    CServiceHandle manager(CloseServiceHandle, OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.get() == nullptr) {
        LogMessage(logger, L"AddNTService: could not get a handle with OpenSCManager");
        return false;
    }
    LogMessage(logger, L"AddNTService: attempting to create service.");
    svc::Config config;
    config.name = name != nullptr ? name : L"";
    config.displayName = displayName != nullptr ? displayName : L"";
    config.commandLine = QuotedServiceBinaryPath(binaryPath).str();
    config.serviceType = svc::kServiceOwnProcess;
    config.startType = svc::kStartAuto;
    config.errorControl = 1;
    // The argument must end with an empty name, as namesOf reads until it finds one; null means no
    // dependencies.
    config.dependencies = namesOf(dependencies);
    // An empty name is turned down here and never reaches the platform.
    const std::uint32_t result = config.name.empty() ? kErrorInvalidParameter : svc::createService(config);
    if (result != 0) {
        SetLastError(result);
        LogMessage(logger, L"AddNTService: could not create the service.");
        return false;
    }
    svc::ConfigChange change;
    // The description is set in a second step once the service exists. Its result is ignored, so
    // the service counts as created even when the text could not be stored.
    change.description = description != nullptr ? description : L"";
    (void)svc::changeConfig(config.name, change);
    LogMessage(logger, L"AddNTService: successfully created the service.");
    return true;
}

bool DisableNTService(std::shared_ptr<ILogger> logger, const wchar_t* name) {
    CServiceControl control(name, logger);
    LogMessage(logger, CString(L"[DiableTazzleNTServices] stop service [" + std::wstring(name) + L"]"));
    // Stop also returns true for a service that was not running, so such a service is still
    // disabled. If the stop fails, the start type is left as it was.
    if (!control.Stop()) {
        LogMessage(logger, CString(L"[DiableTazzleNTServices] fail to stop [" + number(control.GetLastErrorCode()) + L"]"));
        return false;
    }
    LogMessage(logger, CString(L"[DiableTazzleNTServices] disable service [" + std::wstring(name) + L"]"));
    if (!control.Disable()) {
        LogMessage(logger,
                   CString(L"[DiableTazzleNTServices] fail to disable [" + number(control.GetLastErrorCode()) + L"]"));
        return false;
    }
    return true;
}

bool DeleteNTService(std::shared_ptr<ILogger> logger, const wchar_t* name) {
    CServiceHandle manager(CloseServiceHandle, OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.get() == nullptr) {
        LogMessage(logger, L"DeleteNTService: could not get a handle with OpenSCManager");
        return false;
    }
    CServiceHandle service(CloseServiceHandle, OpenServiceW(manager.get(), name, SERVICE_ALL_ACCESS));
    if (service.get() == nullptr) {
        LogMessage(logger, L"DeleteNTService: could not get a handle with OpenService");
        return false;
    }
    LogMessage(logger, L"DeleteNTService: attempting to delete service.");
    // Deletes by the stored name held in the handle; opening the service above has shown that it
    // exists.
    const std::uint32_t result = svc::deleteService(service.get()->name);
    // Set on success too, where it becomes 0, so the last error matches the returned value either
    // way.
    SetLastError(result);
    return result == 0;
}

namespace {

// Ends of controlService: 0 and 1 before anything was sent; these two after the wait.
constexpr int kWaitFailed = 10;
constexpr int kWaitReached = 11;

void logStatus(const std::shared_ptr<ILogger>& logger, const std::wstring& name, const svc::Status& s) {
    LogMessage(logger, CString(L"QueryServiceStatus: Service: " + name + L": CheckPoint: " + number(s.checkPoint) +
                               L", State: " + ServiceStateToString(s.currentState).str() + L", Hint: " +
                               number(s.waitHint)));
}

// Sends one start or stop and waits for the result. The handles live in the caller's struct so
// that ControlNTService can close them before its last log line. The return value also tells how
// far it got, since results from before the wait and after it are reported differently.
int controlService(const std::wstring& name, bool start, const std::shared_ptr<ILogger>& logger, Handles& h) {
    auto error = [&](const std::wstring& text) { LogMessage(logger, CString(L"ntservice Error: " + text)); };
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (h.manager.get() == nullptr) {
        error(L"failed to open SCManager");
        return 0;
    }
    // Asks for no more than the one command and the status query, so it does not depend on full
    // access.
    h.service = OpenServiceW(h.manager.get(), name.c_str(),
                             (start ? SERVICE_START : SERVICE_STOP) | SERVICE_QUERY_STATUS);
    if (h.service.get() == nullptr) {
        error(L"Failed to open service '" + name + L"'");
        return 0;
    }
    auto queryFailed = [&] {
        LogMessage(logger, CString(L"ChangeService: Service: " + name + L": QueryServiceStatus failed " +
                                   number(GetLastError())));
        return 0;
    };
    svc::Status status;
    if (!queryStatus(h.service.get(), status))
        return queryFailed();
    // A service in transit gets no further command; the call logs the state and gives up without
    // waiting.
    if (isPending(status.currentState)) {
        logStatus(logger, name, status);
        error(L"Service is in pending state, unable to control service, exiting...");
        return 0;
    }
    DWORD wanted = 0;
    if (start) {
        // The wanted state already holds, so this counts as success and no command is sent.
        if (status.currentState == 4) {
            LogMessage(logger, CString(L"Service " + name + L" already running, ignoring request..."));
            return 1;
        }
        LogMessage(logger, CString(L"Attempting to start Service " + name));
        if (!startService(h.service.get())) {
            error(L"StartService function failed");
            return 0;
        }
        LogMessage(logger, L"Expecting SERVICE_RUNNING");
        wanted = 4;
    } else {
        if (status.currentState == 1) {
            LogMessage(logger, CString(L"Service " + name + L" already stopped, ignoring request..."));
            return 1;
        }
        LogMessage(logger, CString(L"Attempting to stop Service " + name + L", current status is " +
                                   number(status.currentState) + L", existing error code: " + number(GetLastError())));
        if (!stopService(h.service.get())) {
            error(L"ControlService with SERVICE_CONTROL_STOP parameter failed.  ControlService error code: " +
                  number(GetLastError()));
            return 0;
        }
        LogMessage(logger, L"Expecting SERVICE_STOPPED");
        wanted = 1;
    }
    bool first = true;
    // Milliseconds slept since the check point last moved, not since the command was sent.
    std::uint64_t waited = 0;
    DWORD previousCheckPoint = 0;
    DWORD previousState = 0;
    // From here on the command has been sent, so a failed query returns kWaitFailed and not 0.
    if (!queryStatus(h.service.get(), status)) {
        queryFailed();
        return kWaitFailed;
    }
    for (;;) {
        logStatus(logger, name, status);
        // The wanted state ends the wait first: reaching it is the only success.
        if (status.currentState == wanted) {
            LogMessage(logger, CString(L"Expected Service Status " + ServiceStateToString(wanted).str() + L" reached"));
            return kWaitReached;
        }
        // The first look has no earlier reading to compare with, and the service may not have
        // reacted yet, so it just pauses.
        if (first) {
            first = false;
        } else if (isPending(status.currentState)) {
            // A moved check point shows progress and restarts the count. With a wait hint of 3000
            // the pauses are 1000 ms and the limit is 6000, so an unchanged check point fails
            // after six pauses. A hint of 0 makes the limit 0, and the second look already fails
            // if the check point stands still.
            if (status.checkPoint != previousCheckPoint) {
                waited = 0;
            } else if (waited >= 2ull * status.waitHint) {
                LogMessage(logger, CString(L"ChangeService: Service: " + name + L": check point was not updated for " +
                                           number(2ll * status.waitHint / 1000) + L" seconds"));
                return kWaitFailed;
            }
        } else if (status.currentState == previousState) {
            // The service rests in a steady state other than the wanted one for two looks in a
            // row, so nothing is moving towards the target any more. A start that still shows
            // state 1 after one pause ends here.
            error(L"ChangeService: Service: " + name + L": invalid state. Expecting: " +
                  ServiceStateToString(wanted).str() + L", Got: " + ServiceStateToString(status.currentState).str());
            return kWaitFailed;
        }
        // A tenth of the hint, kept between one and five seconds: 3000 gives 1000, 30000 gives
        // 3000 and 100000 gives 5000.
        const std::uint32_t pause = std::clamp<std::uint32_t>(status.waitHint / 10, 1000, 5000);
        svc::waitClock().sleepMs(pause);
        waited += pause;
        previousState = status.currentState;
        previousCheckPoint = status.checkPoint;
        if (!queryStatus(h.service.get(), status)) {
            queryFailed();
            return kWaitFailed;
        }
    }
}

}  // namespace

int ControlNTService(const wchar_t* name, bool start, std::shared_ptr<ILogger> logger) {
    Handles h;
    const int result = controlService(name != nullptr ? name : L"", start, logger, h);
    // Results below kWaitFailed come from before the wait and are already the final 0 or 1; they
    // skip the closing log line.
    if (result < kWaitFailed)
        return result;
    const int answer = result == kWaitReached ? 1 : 0;
    // Closed by hand, service first, so that both handles are gone when the exit line is logged.
    h.service = nullptr;
    h.manager = nullptr;
    LogMessage(logger, CString(L"ControlService function exiting (" + number(answer) + L")"));
    return answer;
}

// ---- CServiceControl ----

CServiceControl::CServiceControl() : m_hManager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
    // The constructor cannot return a failure, so it is kept here; ready() then turns down later
    // calls because the manager is null.
    m_lastError = m_hManager == nullptr ? GetLastError() : 0;
}

CServiceControl::CServiceControl(const CString& name, std::shared_ptr<ILogger> logger)
    : m_hManager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)), m_name(name), m_logger(std::move(logger)) {
    m_lastError = m_hManager == nullptr ? GetLastError() : 0;
}

CServiceControl::~CServiceControl() {
    // The service handle goes before the manager it was opened from.
    CloseService();
    if (m_hManager != nullptr)
        (void)CloseServiceHandle(m_hManager);
}

void CServiceControl::log(const CString& text) {
    // The logger is optional: an object made by the default constructor works without messages.
    if (m_logger)
        LogMessage(m_logger, text);
}

// Called before the service is used, to make sure that a handle with the needed rights is open. A
// held handle is reused when its recorded rights cover the request. With no manager or no name it
// returns false and leaves m_lastError as it was.
bool CServiceControl::ready(DWORD rights) {
    if (m_hManager == nullptr || m_name.IsEmpty())
        return false;
    if (m_hService != nullptr && (m_access & rights) == rights)
        return true;
    SC_HANDLE reopened = OpenServiceW(m_hManager, m_name.GetString(), m_access | rights);
    if (reopened == nullptr) {
        m_lastError = GetLastError();
        return false;
    }
    // The old handle is closed only after the new one has opened, so a refused request leaves the
    // object with the handle it had.
    CloseService();
    m_hService = reopened;
    m_access |= rights;
    return true;
}

// Succeeds only when the wanted state is reached; another steady state seen twice, a stalled
// check point, or a failed query fail the wait.
bool CServiceControl::waitFor(DWORD wanted) {
    bool first = true;
    std::uint64_t waited = 0;
    DWORD previousCheckPoint = 0;
    DWORD previousState = 0;
    for (;;) {
        svc::Status status;
        // The query sits at the top of the loop, so a service that is already in the wanted state
        // returns without a pause.
        if (!queryStatus(m_hService, status)) {
            m_lastError = GetLastError();
            return false;
        }
        if (status.currentState == wanted)
            return true;
        if (first) {
            first = false;
        } else if (isPending(status.currentState)) {
            // The same stall rule as in controlService: progress resets the count, and twice the
            // wait hint without progress ends the wait.
            if (status.checkPoint != previousCheckPoint) {
                waited = 0;
            } else if (waited >= 2ull * status.waitHint) {
                m_lastError = svc::kErrorServiceRequestTimeout;
                return false;
            }
        } else if (status.currentState == previousState) {
            // A wrong steady state seen twice gets the same timeout code as a stalled check point,
            // so m_lastError does not tell the two apart.
            m_lastError = svc::kErrorServiceRequestTimeout;
            return false;
        }
        // The upper bound here is ten seconds, not five: a hint of 80000 pauses for 8000 ms, where
        // controlService would pause for 5000.
        const std::uint32_t pause = std::clamp<std::uint32_t>(status.waitHint / 10, 1000, 10000);
        svc::waitClock().sleepMs(pause);
        waited += pause;
        previousState = status.currentState;
        previousCheckPoint = status.checkPoint;
    }
}

// Does not look at the state beforehand; if the platform refuses the start, for whatever reason,
// the result is false and the code is in m_lastError.
bool CServiceControl::Start() {
    if (!ready(SERVICE_START | SERVICE_QUERY_STATUS))
        return false;
    log(CString(L"Starting Service '" + m_name.str() + L"'"));
    if (!startService(m_hService)) {
        m_lastError = GetLastError();
        return false;
    }
    return waitFor(4);
}

bool CServiceControl::Stop() {
    if (!ready(SERVICE_STOP | SERVICE_QUERY_STATUS))
        return false;
    log(CString(L"Stopping Service '" + m_name.str() + L"'"));
    if (!stopService(m_hService)) {
        m_lastError = GetLastError();
        // A service that was not active is already where the caller wants it, so this is success.
        // m_lastError still keeps the code, which means it must not be read as a sign of failure
        // by itself.
        return m_lastError == svc::kErrorServiceNotActive;
    }
    return waitFor(1);
}

bool CServiceControl::Delete() {
    if (!ready(SERVICE_DELETE))
        return false;
    log(CString(L"Deleting Service '" + m_name.str() + L"'"));
    const std::uint32_t result = svc::deleteService(m_hService->name);
    // On success an earlier error code stays in place, so the return value is what tells the
    // outcome.
    m_lastError = result != 0 ? result : m_lastError;
    return result == 0;
}

// Changes the start type and nothing else; a running service keeps running, which is why
// DisableNTService stops it first.
bool CServiceControl::Disable() {
    if (!ready(SERVICE_CHANGE_CONFIG))
        return false;
    log(CString(L"Disabling Service '" + m_name.str() + L"'"));
    svc::ConfigChange change;
    change.startType = svc::kStartDisabled;
    if (!changeConfig(m_hService, change)) {
        m_lastError = GetLastError();
        return false;
    }
    return true;
}

// Returns nothing, so a refused change shows up in m_lastError alone.
void CServiceControl::SetDisplayName(const CString& text) {
    if (!ready(SERVICE_CHANGE_CONFIG))
        return;
    log(CString(L"Service '" + m_name.str() + L"': Setting Display Name to '" + text.str() + L"'"));
    svc::ConfigChange change;
    change.displayName = text.str();
    if (!changeConfig(m_hService, change))
        m_lastError = GetLastError();
}

bool CServiceControl::SetDescription(const CString& text) {
    if (!ready(SERVICE_CHANGE_CONFIG))
        return false;
    log(CString(L"Service '" + m_name.str() + L"': Setting Description to '" + text.str() + L"'"));
    svc::ConfigChange change;
    change.description = text.str();
    if (!changeConfig(m_hService, change)) {
        m_lastError = GetLastError();
        return false;
    }
    return true;
}

// Unlike AddServiceDependency, this does not open the other service, so a name that is not
// installed is passed on to the platform as it is.
bool CServiceControl::AddDependency(const CString& service) {
    if (!ready(SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG))
        return false;
    log(CString(L"Service '" + m_name.str() + L"': Adding Dependency on Service '" + service.str() + L"'"));
    svc::Config config;
    if (!readConfig(m_hService, config)) {
        m_lastError = GetLastError();
        log(CString(L"Unable to Extract Service information for Service " + m_name.str()));
        return false;
    }
    for (const auto& d : config.dependencies)
        if (sameIgnoringCase(d, service.str()))
            return true;
    svc::ConfigChange change;
    // The stored list is copied and extended because the change replaces it as a whole.
    change.dependencies = config.dependencies;
    change.dependencies->push_back(service.str());
    if (!changeConfig(m_hService, change)) {
        m_lastError = GetLastError();
        return false;
    }
    return true;
}

// 0xFFFFFFFF stands for any failure; it lies outside the states 1 to 7 that ServiceStateToString
// names.
DWORD CServiceControl::GetState() {
    if (m_hManager == nullptr)
        return 0xFFFFFFFF;
    if (m_hService == nullptr && !ready(SERVICE_QUERY_STATUS))
        return 0xFFFFFFFF;
    svc::Status status;
    if (!queryStatus(m_hService, status)) {
        m_lastError = GetLastError();
        return 0xFFFFFFFF;
    }
    return status.currentState;
}

// The caller owns the block and must release it with std::free. On failure the pointer is null,
// since queryServiceConfig clears it before it does anything else.
QUERY_SERVICE_CONFIGW* CServiceControl::QueryConfig(unsigned long* size) {
    if (!ready(SERVICE_QUERY_CONFIG))
        return nullptr;
    QUERY_SERVICE_CONFIGW* config = nullptr;
    if (queryServiceConfig(m_hService, &config, size) == 0)
        m_lastError = GetLastError();
    return config;
}

bool CServiceControl::GetDisplayName(CString& text) {
    // Emptied first, so a failed query leaves an empty text and not the caller's old one.
    text.Empty();
    QUERY_SERVICE_CONFIGW* config = QueryConfig();
    if (config == nullptr)
        return false;
    // Copied before the free, because the name lies inside the block.
    text = CString(config->lpDisplayName);
    std::free(config);
    return true;
}

void CServiceControl::CloseService() {
    if (m_hService != nullptr)
        (void)CloseServiceHandle(m_hService);
    m_hService = nullptr;
    // The recorded rights are cleared with the handle, so that they never describe one that is
    // closed.
    m_access = 0;
}

void CServiceControl::SetServiceName(const CString& name) {
    // The open handle belongs to the old name; kept open, ready() would reuse it and the next call
    // would act on the wrong service.
    CloseService();
    m_name = name;
}

// Returns 0 when the service can be opened and otherwise the error code, so the result must not be
// used as a boolean.
std::int32_t ServiceExists(std::shared_ptr<ILogger> logger, CString name) {
    LogMessage(logger, CString(L"[ServiceExists] look for service(" + name.str() + L"))"));
    CServiceHandle manager(CloseServiceHandle, OpenSCManagerW(nullptr, nullptr, 0x80000000));
    if (manager.get() == nullptr) {
        const DWORD e = GetLastError();
        LogMessage(logger, CString(L"[ServiceExists] OpenSCManager error " + number(e)));
        return static_cast<std::int32_t>(e);
    }
    CServiceHandle service(CloseServiceHandle, OpenServiceW(manager.get(), name.GetString(), 0x80000000));
    if (service.get() == nullptr) {
        // The code is saved before logging, because the logger may change the last error.
        const DWORD e = GetLastError();
        LogMessage(logger, CString(L"[ServiceExists] OpenService error " + number(e)));
        return static_cast<std::int32_t>(e);
    }
    return 0;
}
