// SINTService.cpp — the service of the server framework over the service control stand-in
// (platform/Services.h), with its restart thread and crash handler.
//
// Status reports come from several threads (service main, control handler, the server); one
// lock keeps the status record and its check-point counter consistent. The crash handler stands
// in for the unhandled-exception filter: fatal signals and std::terminate write the stack dump
// file, request the restart and, after two restart polls, let the process end as it would have.
#include <corvak/PathHelpers.h>
#include <corvak/SDateTime.h>
#include <corvak/SFile.h>
#include <corvak/SFileSys.h>
#include <corvak/SINTService.h>
#include <corvak/SIProcess.h>
#include <corvak/SStackWalk.h>
#include <corvak/TerminatingThread.h>
#include <registrykeys/CompanyRegistry.h>

#include "LibAssert.h"
#include "NetText.h"
#include "ServerText.h"

#include <platform/HostPath.h>
#include <platform/Jtc.h>
#include <platform/Services.h>
#include <platform/SystemMessages.h>
#include <platform/Utf8.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

namespace svc = platform::services;
using detail::libAscii;
using namespace Etc1001206;
constexpr const char* kSource = "siservice";
// Pause between two looks at the restart flag, and so the longest a restart request normally waits
// before the restart thread notices it.
constexpr int kRestartPollMs = 10000;
// Twice kRestartPollMs: a restart thread that has just begun a 10 second sleep still sees the flag
// before the crashing thread lets the process end. If the poll period grows, this has to grow with
// it.
constexpr unsigned kCrashWaitMs = 20000;

// Set by the constructor and cleared by the destructor. The service callbacks and the signal code
// receive no object pointer, so they find the service through this one.
SINTService* g_instance = nullptr;

template <class... P>
void trace(int line, const char* format, const P&... p) {
    detail::serverTrace(kSource, line, format, p...);
}

std::string utf8(const SLibString& s) { return detail::hostBytes(s); }

// Falls back to a fixed text when the platform has no message for the code, so a printed line
// never ends in an empty reason.
std::string errorText(uint32_t code) {
    const std::wstring text = platform::systemMessage(code);
    return text.empty() ? std::string("FormatMessage failed") : platform::toUtf8(text);
}

// The program as a service command line names it: its Windows path, or its host path when it
// lies outside the system root.
std::wstring programCommandPath() {
    std::error_code error;
    // The link leads to the running binary. If it can't be read, the empty result makes install()
    // refuse to register anything.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::wstring windows = platform::toWindowsPath(self);
    // The Windows form is used only if it maps back to the very same host path. Without this round
    // trip a program outside the system root could be registered under a path that leads somewhere
    // else.
    if (platform::toHostPath(windows) == self)
        return windows;
    return platform::fromUtf8(self.string());
}

// One level of folder creation.
void ensureFolder(const SLibString& folder) {
    try {
        if (!SFileSys::exists(folder))
            SFileSys::makeDirectory(folder);
    } catch (...) {
        // The file open below reports a folder that could not be made.
    }
}

// The file name without folder and last extension: /opt/app/agent.bin gives agent. The name
// "server" is used when the link can't be read.
SLibString programBaseName() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return libAscii(error ? std::string("server") : self.stem().string());
}

// Offers getUniqueFilename a name made of the program name and the local date and time to the
// second, with .sw as the extension, so that dumps of several crashes can lie side by side in the
// logging folder.
void writeStackDumpFile(const SLibString& stack) {
    LoggingRegistry logging;
    const SLibString folder = logging.ReadValue(libAscii("loggingPath"), libAscii("C:\\Program Files\\Dididaz"));
    ensureFolder(folder);
    const SLibString stamp = SDateTime::GetCurrentDateTime().Format(libAscii("_yyyyMMdd_HHmmss"), STimeZone::TZ_Local());
    try {
        // A failure to find a name, open the file or write it ends in the trace below and not in
        // the caller, so onCrash() still goes on to request the restart without a dump.
        const SLibString path = SFileSys::getUniqueFilename(folder, programBaseName() + stamp, libAscii(".sw"), true,
                                                            SFile::ownerRWXMask);
        SFile file(path, SFile::writeOnly | SFile::create | SFile::truncate, SFile::ownerRWXMask, SFile::denyNothing);
        (void)file.writeString(stack);
    } catch (...) {
        trace(__LINE__, "SIServer: can't open logfile for stackwalk.");
    }
}

// The signal handlers and the terminate handler belong to the whole process, while
// startRestartThread() can be called for each service object. This keeps the installation to one
// time.
std::once_flag g_crashHandlerOnce;
// Set by the first crash and never cleared, because the process ends afterwards.
std::atomic<bool> g_crashing{false};

// Shared by the signal handler and the terminate handler. Only the first call does the work. A
// later one, for example for a fault raised while the dump is being written, returns at once, so
// its caller goes straight on to end the process.
void onCrash() {
    if (g_crashing.exchange(true))
        return;
    SLibString stack;
    SStackWalk walker;
    (void)walker.StackWalkAll(stack, 1);
    writeStackDumpFile(stack);
    // The restart thread polls this flag. It is set after the dump attempt, so this crash doesn't
    // start a restart while its dump is still being written.
    SIServerController::setServerRestartFlag();
    if (SINTService* service = SINTService::instance(); service != nullptr) {
        // Wake the restart thread for its next poll; the wait below covers two polls.
        (void)service;
    }
    // Holds the crashing thread here so that the process lives long enough for the restart thread
    // to start the restart program.
    std::this_thread::sleep_for(std::chrono::milliseconds(kCrashWaitMs));
}

// After the dump the default action is put back and the same signal raised again, so the process
// ends by that signal and its parent sees the true cause. Without the reset the signal would only
// lead back into this handler.
void crashSignal(int signal) {
    onCrash();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installCrashHandler() {
    std::call_once(g_crashHandlerOnce, [] {
        // SIGABRT is in the list, so a direct abort() leaves a dump too, not just a fault in
        // memory or arithmetic.
        for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            std::signal(s, crashSignal);
        std::set_terminate([] {
            onCrash();
            // abort() raises SIGABRT. With the default action back in place it ends the process
            // directly and doesn't pass through crashSignal() after the dump has been made.
            std::signal(SIGABRT, SIG_DFL);
            std::abort();
        });
    });
}

// Read end first, write end second, and -1 while there is no pipe. It stands at namespace scope
// because a signal handler can't capture an object. For the same reason only one watcher can exist
// at a time.
int g_interruptPipe[2] = {-1, -1};

// Carries an interrupt from signal context to an ordinary thread. The handler writes one byte, the
// thread reads it and calls stop(), which traces and calls into the server and so doesn't belong
// in a signal handler. run() keeps the watcher on its stack in debug mode, so it covers exactly
// the time that start() runs.
class DebugInterruptWatcher {
public:
    DebugInterruptWatcher() {
        // Without a pipe neither thread nor handlers are set up. Ctrl+C then keeps the effect it
        // had, and the destructor sees a thread that isn't joinable and leaves everything alone.
        if (::pipe2(g_interruptPipe, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([] {
            char byte;
            // The read blocks until a byte arrives. Any byte but q counts as a stop request, and
            // the loop goes on afterwards, so a second Ctrl+C calls stop() again.
            while (::read(g_interruptPipe[0], &byte, 1) == 1) {
                if (byte == 'q')
                    return;
                // This is a plain std::thread that JTC doesn't know, so it is adopted for the
                // length of one stop request, as main() does with the thread it is called on.
                JTCAdoptCurrentThread adopted;
                trace(__LINE__, "_SI_controlHandler: adopted thread");
                if (SINTService* service = SINTService::instance())
                    service->stop();
            }
        });
        // Installed last, when the pipe and its reader exist. The order of the list matters: the
        // destructor takes index 0 as the former SIGINT handler and index 1 as the former SIGQUIT
        // handler.
        for (int s : {SIGINT, SIGQUIT})
            m_previous.push_back(std::signal(s, [](int) {
                // write() is one of the few calls POSIX permits inside a signal handler. Its
                // result is dropped because nothing could be done about a failure here.
                const char byte = 's';
                (void)!::write(g_interruptPipe[1], &byte, 1);
            }));
    }
    ~DebugInterruptWatcher() {
        if (!m_thread.joinable())
            return;
        // The order counts. The former handlers come back first, so later signals no longer write
        // to the pipe. Then q ends the reader, and the pipe is closed only after the join, because
        // until then the thread may still be reading from it.
        std::signal(SIGINT, m_previous[0]);
        std::signal(SIGQUIT, m_previous[1]);
        const char quit = 'q';
        (void)!::write(g_interruptPipe[1], &quit, 1);
        m_thread.join();
        ::close(g_interruptPipe[0]);
        ::close(g_interruptPipe[1]);
        g_interruptPipe[0] = g_interruptPipe[1] = -1;
    }
    DebugInterruptWatcher(const DebugInterruptWatcher&) = delete;
    DebugInterruptWatcher& operator=(const DebugInterruptWatcher&) = delete;

private:
    std::thread m_thread;
    std::vector<void (*)(int)> m_previous;
};

// Runs SINTService::run() away from the caller of startControllerThread(). The counted reference
// keeps the service object alive as long as this thread object holds it.
class SIServiceControllerThread : public TerminatingThread {
public:
    SIServiceControllerThread(CSmartRefCountPtr<SINTService> service, int argc, char** argv)
        : m_service(std::move(service)), m_argc(argc), m_argv(argv) {
        // A missing service is reported here but doesn't stop construction. run() tests again and
        // then does nothing.
        if (!m_service)
            CORVAK_REPORT("0");
    }
    void run() override {
        trace(__LINE__, "In service controller thread's run!");
        if (m_service)
            m_service->run(m_argc, m_argv);
        trace(__LINE__, "service controller thread returns");
    }

private:
    CSmartRefCountPtr<SINTService> m_service;
    int m_argc;
    // Only the pointer is kept, so the caller's argument array has to outlive the thread.
    char** m_argv;
};

// Turns the restart flag, set by a crash or elsewhere, into the start of the restart program. It
// ends after the first successful start or when it is told to stop.
class SIServiceRestartThread : public TerminatingThread {
public:
    SIServiceRestartThread(SINTService* service, CSmartRefCountPtr<SIServer> server)
        : TerminatingThread("serverrestartthread"), m_service(service), m_server(std::move(server)) {}
    // The join has to happen in this destructor. In the base class it would come after m_service
    // and m_server were gone, while run() might still be using them.
    ~SIServiceRestartThread() override { stopAndJoin(); }
    void run() override {
        if (m_service == nullptr || !m_server) {
            CORVAK_REPORT("m_hNTService != NULL && m_hServer!=NULL");
            return;
        }
        // A true result from the sleep ends the loop. Otherwise each pass follows a full poll
        // period, so even a flag set before the thread started waits for the first 10 seconds.
        while (!sleep_with_stop_alarm(kRestartPollMs)) {
            if (SIServerController::getServerRestartFlag() == SIServerController::NoRestart)
                continue;
            m_server->setStatus(1);
            trace(__LINE__, "SIServiceRestartThread:: have to RESTART RESTART RESTART");
            // The flag isn't cleared here, so a failed start is tried again after the next poll.
            if (m_service->restartServer())
                break;
        }
        // Lets go of the server as soon as the work is done, not only when the thread object is
        // destroyed.
        m_server = CSmartRefCountPtr<SIServer>();
    }

private:
    // The service owns this thread and stops it before it goes.
    SINTService* m_service;
    CSmartRefCountPtr<SIServer> m_server;
};

} // namespace

// statusLock guards status, checkPoint and haveStatusHandle. The two thread handles are used
// without it.
struct SINTService::Impl {
    Impl() { status = svc::Status{0, 0, 0, 0, 0, 0, 0}; }  // nothing reported yet
    std::mutex statusLock;
    svc::Status status;
    // Grows by one with each pending report and isn't set back by other reports, so successive
    // pending reports always show progress.
    uint32_t checkPoint = 0;
    // Becomes true in main() once the control handler is registered. Until then
    // setStatusInProgress() and setStatusRunning() have no effect.
    bool haveStatusHandle = false;
    TerminatingThreadHandle restartThread;
    TerminatingThreadHandle controllerThread;
};

// Null names become empty strings. m_runName starts as the registered name and is replaced in
// main() when the dispatcher passes a name of its own.
SINTService::SINTService(const SLibUnit* name, const SLibUnit* displayName, CSmartRefCountPtr<SIServer> server)
    : m_name(name != nullptr ? SLibString(name) : SLibString()),
      m_displayName(displayName != nullptr ? SLibString(displayName) : SLibString()), m_runName(m_name),
      m_server(std::move(server)), m_impl(std::make_unique<Impl>()) {
    if (g_instance != nullptr)
        CORVAK_REPORT("instance_ == 0");
    g_instance = this;
}

SINTService::~SINTService() {
    // The restart thread holds a plain pointer to this object, so it has to be joined before the
    // object goes.
    stopRestartThread();
    // Another object may have taken over the pointer since, and its entry must stay.
    if (g_instance == this)
        g_instance = nullptr;
}

SINTService* SINTService::instance() { return g_instance; }

bool SINTService::install() {
    const std::wstring program = programCommandPath();
    // Covers an unreadable program link, which gives an empty path, as well as a path of more than
    // 512 characters.
    if (program.empty() || program.size() > 512) {
        std::printf("GetModuleFileName failed: %s\n", errorText(2).c_str());
        return false;
    }
    svc::Config config;
    config.name = detail::hostWide(m_name);
    config.displayName = detail::hostWide(m_displayName);
    // The quotes keep a path with blanks together. Without them C:\Program Files\x.exe would be
    // split after C:\Program.
    config.commandLine = L"\"" + program + L"\"";
    const uint32_t result = svc::createService(config);
    if (result != 0) {
        if (result == svc::kErrorServiceExists)
            std::printf("CreateService Failed: %s\n", errorText(result).c_str());
        else
            std::printf("OpenSCManager failed: %s\n", errorText(result).c_str());
        return false;
    }
    std::printf("%s: installed.\n", utf8(m_displayName).c_str());
    std::fflush(stdout);
    return true;
}

// Tries to stop the service before deleting it. The result depends only on the lookup and the
// deletion: a stop request that fails, or a service that doesn't stop, is no obstacle to the
// delete call.
bool SINTService::uninstall() {
    const std::wstring name = detail::hostWide(m_name);
    svc::Config config;
    if (const uint32_t r = svc::queryConfig(name, config); r != 0) {
        std::printf("OpenService failed: %s\n", errorText(r).c_str());
        return false;
    }
    svc::Status status;
    if (svc::controlService(name, svc::kControlStop, status) == 0) {
        std::printf("Stopping: %s\n", utf8(m_displayName).c_str());
        std::fflush(stdout);
        // Asks once a second, without an upper limit, as long as the service reports that it is
        // stopping. A failed query also ends the wait.
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            if (svc::queryStatus(name, status) != 0 || status.currentState != svc::kStateStopPending)
                break;
            std::printf(".\n");
            std::fflush(stdout);
        }
        if (status.currentState == svc::kStateStopped)
            std::printf("%s: stopped.\n", utf8(m_displayName).c_str());
        else
            std::printf("%s: failed to stop.\n", utf8(m_displayName).c_str());
    }
    const uint32_t deleted = svc::deleteService(name);
    if (deleted != 0) {
        std::printf("DeleteService failed: %s\n", errorText(deleted).c_str());
        return false;
    }
    std::printf("%s: removed.\n", utf8(m_displayName).c_str());
    std::fflush(stdout);
    return true;
}

// In debug mode the server runs on the calling thread, with no service manager involved. Otherwise
// the dispatcher calls _SI_serviceMain(), which leads to main(), and this method returns when the
// dispatcher does.
void SINTService::run(int argc, char** argv) {
    trace(__LINE__, "SINTService::run enter");
    if (m_debug) {
        // Ctrl+C and Ctrl+Break (SIGINT, SIGQUIT) stop the server from a watcher thread: the
        // signal handler only writes to a pipe.
        DebugInterruptWatcher watcher;
        start(argc, argv);
        trace(__LINE__, "SINTService::run exit");
        return;
    }
    const uint32_t result = svc::runDispatcher(utf8(m_name), _SI_serviceMain);
    if (result != 0) {
        SIServerController::initialize(false);
        const std::string text = "StartServiceCtrlDispatcher: " + errorText(result);
        CORVAK_REPORT_MSG("0", text.c_str());
        detail::serverLog(SLogger::LogError, SLogger::CategoryService, detail::kMsgService, detail::serverText(45207));
        trace(__LINE__, "SINTService::run: Cannot start service control dispatcher\n");
        detail::endProcess(1);
    }
    trace(__LINE__, "SINTService::run exit");
}

// The life of the service as the manager sees it: register the control handler, report start
// pending, serve in start(), wait for the clean-up, report stopped. Stop requests arrive meanwhile
// through control().
void SINTService::main(int argc, char** argv) {
    trace(__LINE__, "In SINTService::main");
    std::unique_ptr<JTCAdoptCurrentThread> adopted;
    // The adoption is held until main() returns, so the server code called from start() runs on a
    // thread that JTC knows.
    if (JTCThread::currentThread() == nullptr) {
        adopted = std::make_unique<JTCAdoptCurrentThread>();
        trace(__LINE__, "SINTService start: adopted thread");
    }
    // The first argument is the name the service was started under. restartServer() later hands it
    // to the restart program.
    if (argc > 0 && argv[0] != nullptr)
        m_runName = detail::libFromWide(platform::fromUtf8(argv[0]));
    if (svc::registerControlHandler(utf8(m_name), _SI_serviceCtrl) != 0) {
        SIServerController::initialize(false);
        detail::serverLog(SLogger::LogError, SLogger::CategoryService, detail::kMsgService, detail::serverText(45207));
        trace(__LINE__, "SINTService::main: Cannot register service handler");
        detail::endProcess(1);
    }
    {
        // From the registration on, control requests can come in on another thread, so the record
        // is changed under the lock.
        std::lock_guard<std::mutex> lock(m_impl->statusLock);
        m_impl->haveStatusHandle = true;
        m_impl->status.serviceType = svc::kServiceOwnProcess;
        m_impl->status.serviceSpecificExitCode = 0;
    }
    statusUpdate(svc::kStateStartPending, svc::kErrorServiceRequestTimeout, 10000);
    start(argc, argv);
    trace(__LINE__, "Waiting for uninitialization to complete...");
    // The stopped report waits for this, so the manager isn't told that the service has ended
    // while its clean-up is still going on.
    SIServerController::waitingToStop();
    trace(__LINE__, "Uninitialization completes");
    statusUpdate(svc::kStateStopped, 0, 0);
    trace(__LINE__, "SINTService::main exit");
}

// Common to debug mode and service mode. Once initialize(true) has been called, the method ends
// with uninitialize(true) whether or not the server was able to run. A missing server returns
// before that pair.
void SINTService::start(int argc, char** argv) {
    if (!m_server) {
        CORVAK_REPORT_MSG("siserver_", "siserver_ is NULL in SINTService::start");
        SIServerController::initialize(false);
        return;
    }
    SIServerController::initialize(true);
    if (SIServerController::canRunService() && m_server->isRunnable()) {
        trace(__LINE__, "siserver is runable.");
        // If the server isn't ready yet, the state stays at start pending until a later report,
        // such as one from setStatusRunning().
        if (m_server->readyToServe(-1)) {
            trace(__LINE__, "siserver is ready to server.");
            statusUpdate(svc::kStateRunning, 0, 0);
        }
        trace(__LINE__, "argc = %1", argc);
        for (int i = 0; i < argc && argv[i] != nullptr; ++i)
            trace(__LINE__, "argv[%1]: %2", i, argv[i]);
        int port = 0;
        int family = 2;
        try {
            const CParamLineArgs options(argc, argv);
            port = detail::integerOption(options, "consoleport", 0);
            family = detail::integerOption(options, "consolefamily", 2);
        } catch (...) {
            // Both values go back to their defaults if reading the options throws, even when the
            // port had already been read. The server then runs without a console.
            port = 0;
            family = 2;
        }
        // With a console port the server is started with false and telnetd() follows on this
        // thread. If that returns true the server is stopped, and if it returns false
        // runServer(true) is called as it would be without a port.
        if (port > 0) {
            m_server->runServer(false);
            if (SIServerController::telnetd(m_server, port, static_cast<unsigned short>(family), m_runName))
                stop();
            else
                m_server->runServer(true);
        } else {
            m_server->runServer(true);
        }
    }
    trace(__LINE__, "calling SIServerController::uninititalize");
    SIServerController::uninitialize(true);
}

// For a stop request the pending report goes out before stop(), so the manager learns of it even
// if stopping takes long. The final stopped report comes from main(). Every other code just
// repeats the present state.
void SINTService::control(uint32_t code) {
    trace(__LINE__, "SINTService::control %d enter\n", code);
    if (code == svc::kControlStop) {
        statusUpdate(svc::kStateStopPending, svc::kErrorServiceRequestTimeout, 10000);
        stop();
        return;
    }
    if (code == svc::kControlInterrogate)
        trace(__LINE__, "Interrogate accepted");
    statusUpdate(currentState(), 0, 0);
    trace(__LINE__, "SINTService::control %s exit", code);
}

// Only passes the request to the server. Clean-up and final report follow on the thread inside
// start() and main(). A missing server ends the process here, whereas start() merely returns.
void SINTService::stop() {
    trace(__LINE__, "SINTService::stop enter");
    if (!m_server) {
        CORVAK_REPORT_MSG("siserver_", "siserver_ is NULL in SINTService::stop");
        detail::serverLog(SLogger::LogWarning, SLogger::CategoryService, detail::kMsgService, detail::serverText(45203));
        detail::endProcess(1);
    }
    m_server->stopServer();
    trace(__LINE__, "SINTService::stop exit");
}

uint32_t SINTService::currentState() const {
    std::lock_guard<std::mutex> lock(m_impl->statusLock);
    return m_impl->status.currentState;
}

uint32_t SINTService::controlsAccepted() const {
    std::lock_guard<std::mutex> lock(m_impl->statusLock);
    return m_impl->status.controlsAccepted;
}

// Updates the record under the lock and sends a copy to the manager after releasing it. In debug
// mode nothing is recorded or sent. If the manager refuses the report, the server is wound down as
// the state requires and the process ends.
void SINTService::statusUpdate(uint32_t state, uint32_t win32ExitCode, uint32_t waitHintMs) {
    if (m_debug)
        return;
    svc::Status report;
    {
        std::lock_guard<std::mutex> lock(m_impl->statusLock);
        svc::Status& s = m_impl->status;
        if (state == svc::kStateStopPending) {
            // A late pending report must not move the state backwards: stop pending is dropped
            // after stopped, and start pending after running.
            if (s.currentState == svc::kStateStopped)
                return;
            s.controlsAccepted = svc::kAcceptShutdown;
        } else if (state == svc::kStateStartPending) {
            if (s.currentState == svc::kStateRunning)
                return;
            s.controlsAccepted = svc::kAcceptShutdown;
        } else {
            // Adds stop to what is already accepted. After start pending, which accepts only
            // shutdown, a running report therefore accepts both.
            s.controlsAccepted |= svc::kAcceptStop;
        }
        s.currentState = state;
        s.win32ExitCode = win32ExitCode;
        const bool pending = state == svc::kStateStartPending || state == svc::kStateStopPending || state == 5 || state == 6;
        // For example, start pending sends 1, running sends 0 and a following stop pending sends
        // 2. A wait hint given with a state that isn't pending is replaced by 0 as well.
        s.checkPoint = pending ? ++m_impl->checkPoint : 0;
        s.waitHint = pending ? waitHintMs : 0;
        report = s;
    }
    trace(__LINE__, "SINTService::statusUpdate before SetServiceStatus %d ", state);
    const uint32_t result = svc::setStatus(utf8(m_name), report);
    trace(__LINE__, "SINTService::statusUpdate after SetServiceStatus");
    if (result == 0)
        return;
    CORVAK_REPORT_MSG("0", "Cannot update service status to service control manager");
    detail::serverLog(SLogger::LogError, SLogger::CategoryService, detail::kMsgService, detail::serverText(45212));
    // The clean-up depends on the state being reported. A running server is first told not to run
    // and then uninitialized, and a stopping one is only uninitialized. A stopped report needs
    // neither, since main() has already waited for the clean-up.
    if (state == svc::kStateStartPending) {
        SIServerController::initialize(false);
    } else if (state == svc::kStateRunning) {
        SIServerController::runService(false);
        SIServerController::uninitialize(true);
    } else if (state == svc::kStateStopPending) {
        SIServerController::uninitialize(true);
    }
    detail::endProcess(1);
}

// Lets long work during start or stop ask the manager for more time: repeating a pending state
// raises the check-point and renews the wait hint.
void SINTService::setStatusInProgress(unsigned waitHintMs) {
    trace(__LINE__, "SINTService::setStatusInProgress");
    uint32_t state;
    {
        // The block ends the lock before statusUpdate() is called. That method takes the same
        // mutex, which isn't recursive, so holding it any longer would deadlock.
        std::lock_guard<std::mutex> lock(m_impl->statusLock);
        if (!m_impl->haveStatusHandle)
            return;
        state = m_impl->status.currentState;
    }
    const bool pending = state == svc::kStateStartPending || state == svc::kStateStopPending;
    statusUpdate(state, pending ? svc::kErrorServiceRequestTimeout : 0, waitHintMs);
}

// Has no effect in debug mode, where main() never runs and no control handler is registered.
void SINTService::setStatusRunning() {
    trace(__LINE__, "SINTService::setStatusRunning");
    {
        std::lock_guard<std::mutex> lock(m_impl->statusLock);
        if (!m_impl->haveStatusHandle)
            return;
    }
    statusUpdate(svc::kStateRunning, 0, 0);
}

void SINTService::startControllerThread(int argc, char** argv) {
    addRef();
    TerminatingThreadHandle thread(
        std::make_unique<SIServiceControllerThread>(CSmartRefCountPtr<SINTService>(this), argc, argv).release());
    if (!thread)
        throw SIServerException(SIServerException::OutOfMemory, SLibString(), SLibString());
    // Stored before the start so that releaseControllerThread() can find the thread and wait for
    // it.
    m_impl->controllerThread = thread;
    thread->start();
}

void SINTService::releaseControllerThread() {
    // The local handle keeps the thread object alive through the join, while the member is emptied
    // first. A second call then finds nothing to wait for.
    TerminatingThreadHandle thread = m_impl->controllerThread;
    m_impl->controllerThread = TerminatingThreadHandle();
    // The dispatcher returns once the service reported stopped; wait for it so that the
    // thread's reference to this object goes before the object does.
    if (thread)
        thread->join();
}

void SINTService::startRestartThread() {
    // The crash handler only sets the flag, and the thread started below acts on it. The handler
    // stays installed after that thread has been stopped.
    installCrashHandler();
    TerminatingThreadHandle thread(std::make_unique<SIServiceRestartThread>(this, m_server).release());
    if (!thread)
        return;
    m_impl->restartThread = thread;
    thread->start();
}

// Called from the destructor, so a failing stop is reported and not passed on. With no thread
// there is nothing to do, which makes repeated calls harmless.
void SINTService::stopRestartThread() {
    TerminatingThreadHandle thread = m_impl->restartThread;
    if (!thread)
        return;
    trace(__LINE__, "stopping restart thread");
    try {
        thread->stopAndJoin();
    } catch (...) {
        CORVAK_REPORT_MSG("0", "something related to stopping a thread");
    }
    m_impl->restartThread = TerminatingThreadHandle();
}

// Starts a separate program and gives it the service name to restart. True means that this program
// was started, not that the restart has succeeded.
bool SINTService::restartServer() {
    trace(__LINE__, "about to restart %1", m_runName);
    OptionsRegistry options;
    const SLibString folder = options.ReadValue(libAscii("CInfoDirectory"));
    const SLibString file = options.ReadValue(libAscii("restartserver"), libAscii("Kestrov.exe"));
    const SLibString program = MakePath(nullptr, folder, file, nullptr);
    // Without a name the helper couldn't tell which service to restart. The restart thread takes
    // false as a reason to try again later.
    if (m_runName.isEmpty())
        return false;
    CParamLineArgs args;
    args.SetArg(libAscii("restartservice"), m_runName);
    trace(__LINE__, "restart %1", program);
    uint32_t pid = 0;
    return CSIProcess::NewProcessAsync(program, args, pid, false, nullptr);
}

// The dispatcher calls plain functions, so this one and the next pass the call to the current
// service object and ignore it when there is none.
void _SI_serviceMain(int argc, char** argv) {
    if (SINTService* service = SINTService::instance())
        service->main(argc, argv);
}

void _SI_serviceCtrl(uint32_t code) {
    if (SINTService* service = SINTService::instance())
        service->control(code);
}

} // namespace CORVAK_NAMESPACE
