// SIServer.cpp — the server, its exception and the controller that runs it.
//
// Process-wide state (one controller per process):
//  1. g.instance is the registered controller; the four step monitors exist while it lives.
//  2. A step goes from not signalled to signalled once; its result is read and written under
//     its monitor's lock. isInited/shouldUninit answer the result without waiting (true before
//     the step is signalled).
//  3. The shutdown and restart flags are set, never cleared, and polled without a lock.
//  4. The service reference is replaced under its own lock; status forwards take a copy.
#include <corvak/SFile.h>
#include <corvak/SFileSys.h>
#include <corvak/SIConsole.h>
#include <corvak/SINTService.h>
#include <corvak/SIProcess.h>
#include <corvak/SIServer.h>
#include <corvak/SLogger.h>
#include <corvak/SResManager.h>
#include <corvak/TerminatingThread.h>

#include "LibAssert.h"
#include "NetText.h"
#include "ServerText.h"

#include <platform/HostPath.h>
#include <platform/Jtc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace CORVAK_NAMESPACE {
namespace {

using namespace Etc1001206;
using detail::libAscii;
constexpr const char* kSource = "siserver";

// One handshake between the thread that runs the controller and another that waits on it.
// signalStep fills it in, waitStep blocks on it and peekStep reads it. It is never reset, so a
// wait that starts after the signal returns at once.
struct Step {
    JTCMonitor monitor;
    bool result = true;
    bool signalled = false;
};

struct Globals {
    SIServerController* instance = nullptr;
    std::unique_ptr<Step> waitInitialize, waitRun, waitUninitialize, waitStop;
    std::atomic<int> triggerRestart{0};
    std::atomic<bool> runningAsService{false};
    std::atomic<bool> shutdownFlag{false};
    std::atomic<bool> consoleMode{false};
    std::mutex serviceLock;
    CSmartRefCountPtr<SINTService> service;
    std::mutex errorLogLock;
    SLibString errorLogPath;
    void* windowInstance = nullptr;
};

// The object is deliberately never destroyed, so a thread still running while static objects are
// torn down can go on using the locks and flags in it.
Globals& g() {
    static Globals* globals = std::make_unique<Globals>().release();  // lives for the process
    return *globals;
}

template <class... P>
void trace(int line, const char* format, const P&... p) {
    detail::serverTrace(kSource, line, format, p...);
}

// A null step is skipped, which makes the signalling calls harmless when no controller exists. A
// null result keeps the stored one. Signalling again overwrites the result, so the last caller
// decides what later readers see.
void signalStep(Step* step, const char* name, const bool* result, const char* after = nullptr) {
    if (step == nullptr)
        return;
    step->monitor.lock();
    trace(__LINE__, name);
    if (result != nullptr)
        step->result = *result;
    step->signalled = true;
    // Every waiter is woken, as several threads may wait on the same step. They can leave waitStep
    // only after the unlock below, so they see result and signalled together.
    step->monitor.notifyAll();
    if (after != nullptr)
        trace(__LINE__, after);
    step->monitor.unlock();
}

// Blocks until the step is signalled and returns its result. Without a controller the step is null
// and the answer is false at once, so a caller reads that as a refusal.
bool waitStep(Step* step, const char* name) {
    if (step == nullptr)
        return false;
    step->monitor.lock();
    trace(__LINE__, name);
    // The flag is tested again after each wake-up, so a wake-up without a signal goes back to
    // waiting, and a signal sent before the wait began is not lost.
    while (!step->signalled)
        step->monitor.wait();
    const bool result = step->result;
    step->monitor.unlock();
    return result;
}

bool peekStep(Step* step) {
    if (step == nullptr)
        return false;
    step->monitor.lock();
    const bool result = step->result;
    step->monitor.unlock();
    return result;
}

// The error log: [loggingPath | program folder + "../logging/"] + "error_" + base name + port + ".log".
SLibString errorLogPath(const CParamLineArgs& options, const SLibString& programWindowsPath) {
    const detail::LibText program = detail::textOf(programWindowsPath);
    const auto slash = program.find_last_of(detail::textAscii("\\/"));
    const detail::LibText folder = slash == detail::LibText::npos ? detail::LibText() : program.substr(0, slash + 1);
    detail::LibText base = slash == detail::LibText::npos ? program : program.substr(slash + 1);
    const auto dot = base.rfind(SLibUnit('.'));
    if (dot != detail::LibText::npos)
        base.erase(dot);
    // A loggingPath option is used exactly as given. No separator is added, so the value has to
    // end with one to name a folder.
    SLibString prefix;
    if (!options.Lookup(libAscii("loggingPath"), prefix))
        prefix = detail::libOf(folder) + libAscii("../logging/");
    // Without a port option this stays empty and the file is just error_app.log.
    SLibString port;
    (void)options.Lookup(libAscii("port"), port);
    return prefix + libAscii("error_") + detail::libOf(base) + port + libAscii(".log");
}

// One error log line: the id, then each text (line feeds and tabs as blanks) after a tab.
void appendErrorLog(uint32_t messageId, const SLibUnit* t1, const SLibUnit* t2) {
    SLibString path;
    {
        // The lock covers only the copy of the path, so slow file access does not hold up other
        // threads.
        std::lock_guard<std::mutex> lock(g().errorLogLock);
        path = g().errorLogPath;
    }
    // The path is empty until run() has worked it out, and errors before that leave no line here.
    if (path.isEmpty())
        return;
    SLibString line = detail::libDecimal(messageId);
    // A null text adds neither a tab nor a blank column. Id 7 with the first text "a", line feed,
    // "b" and a null second text gives 7, a tab, then "a b".
    for (const SLibUnit* t : {t1, t2}) {
        if (t == nullptr)
            continue;
        detail::LibText text(t);
        // Line feeds and tabs separate records and columns in this file, so one left inside a text
        // would split the line.
        for (auto& c : text)
            if (c == '\n' || c == '\t')
                c = ' ';
        line += libAscii("\t");
        line += detail::libOf(text);
    }
    line += libAscii("\n");
    try {
        SFile file(path, SFile::writeOnly | SFile::create | SFile::append, SFile::ownerRWXMask, SFile::denyNothing);
        (void)file.writeString(line);
    } catch (...) {
        // A failing error log never stops the server.
    }
}

// The internal shutdown thread: polls the shutdown flag and stops the server or the service.
class SIServiceStopThread : public TerminatingThread {
public:
    // The mode follows from which reference is set: a server means foreground, none means service
    // mode. m_foreground is declared after m_server, so m_server already holds its value when it
    // is tested here.
    SIServiceStopThread(CSmartRefCountPtr<SIServer> server, CSmartRefCountPtr<SINTService> service)
        : m_server(std::move(server)), m_service(std::move(service)), m_foreground(static_cast<bool>(m_server)) {}
    // The join has to happen in this destructor, because run() uses the members below and they are
    // gone once it has finished.
    ~SIServiceStopThread() override { stopAndJoin(); }

    void run() override {
        if (m_foreground ? !m_server : !m_service) {
            CORVAK_REPORT_MSG("0", m_foreground ? "SIServiceStopThread::run: SIServer is empty running in foreground mode"
                                                : "SIServiceStopThread::run: SINTService is empty running in service mode");
            return;
        }
        // A true return ends the loop without stopping anything. A false return, whether the
        // period ran out or awake() cut it short, leads to a look at the flag, so waking without a
        // request just sleeps again.
        while (!sleep_with_stop_alarm(10000)) {
            if (!g().shutdownFlag)
                continue;
            trace(__LINE__, "SIServiceStopThread::run have to shutdown internally");
            if (m_foreground)
                m_server->stopServer();
            else
                m_service->stop();
            // The flag is never cleared, so without this exit the stop would be repeated on each
            // later pass.
            break;
        }
        // The finished thread object stays in the slot until stopInternalShutdownThread() runs.
        // Dropping the references here keeps it from holding the server or service alive that
        // long.
        m_server = CSmartRefCountPtr<SIServer>();
        m_service = CSmartRefCountPtr<SINTService>();
        trace(__LINE__, "SIServiceStopThread::run: SIServiceStopThread::run exited");
    }

private:
    CSmartRefCountPtr<SIServer> m_server;
    CSmartRefCountPtr<SINTService> m_service;
    bool m_foreground;
};

// The shutdown poll wakes early when a shutdown is requested, so tests and operators need not
// wait a whole period.
TerminatingThreadHandle& shutdownThreadSlot() {
    static TerminatingThreadHandle* slot = std::make_unique<TerminatingThreadHandle>().release();
    return *slot;
}

} // namespace

// ---- SIServerException ----

SIServerException::SIServerException() = default;
SIServerException::SIServerException(ErrorCodes code, const SLibString& reason, const SLibString& detail)
    : m_code(code), m_reason(reason), m_detail(detail) {}
SIServerException::~SIServerException() = default;

// Picks a message id for the code and builds the text round it. Codes not listed in the switch
// keep the starting id 45205. A missing command line option has a text of its own that takes
// m_reason and leaves out m_detail.
SLibString SIServerException::toString() const {
    if (m_code == CommandLineOptionMissing)
        return detail::serverText(45215, m_reason);
    unsigned id = 45205;
    switch (m_code) {
    case InternalError: id = 45200; break;
    case OutOfMemory: id = 45201; break;
    case InitializationFailure: id = 45202; break;
    case ShutdownProblem: id = 45203; break;
    case ConfigurationProblem: id = 45204; break;
    case NTServiceInitializationProblem: id = 45207; break;
    case ConsoleInitializationProblem: id = 45206; break;
    default: break;
    }
    const SLibString codeText = detail::serverText(id, "Unknown exception caught in server");
    // With no reason the shorter text is used and m_detail is left out as well. Only summary()
    // still shows it then.
    if (m_reason.isEmpty())
        return detail::serverText(35103, codeText);
    // The two parts are joined with nothing between them, so any separator has to be part of the
    // strings passed in.
    const SLibString reason = m_reason + m_detail;
    return detail::serverText(35102, codeText, &reason);
}

SLibString SIServerException::summary() const { return toString() + libAscii(":") + m_detail; }

// ---- SIServer ----

SIServer::SIServer() = default;
SIServer::SIServer(const SIServer& other)
    : CRefCount(other), m_startupArgs(other.m_startupArgs), m_status(other.m_status), m_reserved(other.m_reserved) {}
// The CRefCount base is left alone on purpose: its count belongs to the references to this object,
// not to the value being assigned.
SIServer& SIServer::operator=(const SIServer& other) {
    m_startupArgs = other.m_startupArgs;
    m_status = other.m_status;
    m_reserved = other.m_reserved;
    return *this;
}
SIServer::~SIServer() = default;

// State -1 answers true without touching the service status and 0 answers false. Other values
// first report the running status, which has an effect only in service mode, and then answer true.
bool SIServer::readyToServe(int state) {
    if (state == -1)
        return true;
    if (state == 0)
        return false;
    SIServerController::signalServerRunning();
    return true;
}

SIServer::CleanupFunction SIServer::getServerCleanup() { return nullptr; }

// The line in the error log is written whether or not the logger took the message. The return
// value speaks for the logger alone.
bool SIServer::TerminalAilment(int category, uint32_t messageId, const SLibUnit* text1, const SLibUnit* text2) {
    const bool logged = SLog(SLogger::LogError, static_cast<SLogger::logcategory>(category), messageId, text1, text2);
    appendErrorLog(messageId, text1, text2);
    return logged;
}

void SIServer::setServerStartupParam(int argc, char** argv) {
    (void)argc;
    // The arguments are counted up to the null entry and argc is ignored, so argv must end with a
    // null pointer. A null argv counts as no arguments.
    int count = 0;
    while (argv != nullptr && argv[count] != nullptr)
        ++count;
    m_startupArgs.SetArgs(count, argv);
}

void SIServer::serverInProgress(unsigned waitHintMs) { SIServerController::serverInProgress(waitHintMs); }

bool SIServer::writePidToFile(const SLibString& path, uint32_t pid) {
    // An empty path means no pid file was asked for, which counts as success.
    if (path.isEmpty())
        return true;
    try {
        if (SFileSys::exists(path))
            SFileSys::remove(path);
    } catch (...) {
        // A failed removal is only traced, because the open below truncates the file and may still
        // succeed.
        trace(__LINE__, "SIServer::writePidToFile: Fail to clean up previous pid file");
    }
    try {
        // Truncated as well, so that no digits of an earlier, longer pid stay behind.
        SFile file(path, SFile::writeOnly | SFile::create | SFile::truncate, SFile::ownerRWXMask, SFile::denyNothing);
        (void)file.writeString(detail::libDecimal(pid));
        return true;
    } catch (...) {
        trace(__LINE__, "SIServer::writePidToFile: Fail to write to pid file\n");
        return false;
    }
}

// ---- SIServerController ----

SIServerController::SIServerController(SLibString name, SLibString displayName, SLibString initInfo,
                                       CSmartRefCountPtr<SIServer> server)
    : m_pServer(std::move(server)), m_name(std::move(name)), m_displayName(std::move(displayName)),
      m_initInfo(std::move(initInfo)) {
    Globals& globals = g();
    if (globals.waitUninitialize || globals.waitStop || globals.waitInitialize || globals.waitRun)
        CORVAK_REPORT_MSG("SIServerController::m_pWaitUninitialize==NULL && SIServerController::m_pWaitStop==NULL && "
                          "SIServerController::m_pWaitInitialize==NULL && SIServerController::m_pWaitRun==NULL",
                          "Only one SIServerController per process");
    globals.waitUninitialize = std::make_unique<Step>();
    globals.waitStop = std::make_unique<Step>();
    globals.waitInitialize = std::make_unique<Step>();
    globals.waitRun = std::make_unique<Step>();
    // The process-wide state outlives any controller, so a service reference and mode left by an
    // earlier one are cleared before this one is registered.
    setService(CSmartRefCountPtr<SINTService>());
    globals.runningAsService = false;
    if (globals.instance != nullptr)
        CORVAK_REPORT("__gInstance==NULL");
    // Registration comes last, when the four steps have been created.
    globals.instance = this;
}

// The shutdown thread is joined before anything else goes, since it may be inside stopServer() or
// stop() and those can lead back to the steps. Once the steps are gone, signals do nothing and
// waits return false at once.
SIServerController::~SIServerController() {
    stopInternalShutdownThread();
    Globals& globals = g();
    if (globals.instance == this)
        globals.instance = nullptr;
    globals.waitUninitialize.reset();
    globals.waitStop.reset();
    globals.waitInitialize.reset();
    globals.waitRun.reset();
}

SIServerController& SIServerController::instance() {
    if (g().instance == nullptr)
        CORVAK_REPORT("__gInstance");
    return *g().instance;
}

// Lets a caller test for a controller before using instance(), which needs one to be registered.
bool SIServerController::hasInstance() { return g().instance != nullptr; }

// Only requests the shutdown and returns. The stop itself is done later by the internal shutdown
// thread, so the server may still be running when this call ends.
void SIServerController::shutdown() {
    trace(__LINE__, "SIServerController::shutdown: Carrying out internal shutdown");
    if (g().consoleMode) {
        trace(__LINE__, "SIServerController::shutdown: Internal shutdown is not supported in console mode");
        return;
    }
    // The flag must be set before the thread is woken. In the other order the thread could find it
    // clear and sleep through another whole period.
    g().shutdownFlag = true;
    // Wake the shutdown thread now rather than at its next poll.
    TerminatingThreadHandle thread = shutdownThreadSlot();
    // There is no thread before run() has started one. The flag stays set, so a thread started
    // later acts on it at its first check.
    if (thread)
        thread->awake();
}

// Logs the reason through the server when there is one, then requests the shutdown in any case, so
// a missing controller or server does not block it.
void SIServerController::shutdown(int category, uint32_t messageId, const SLibUnit* text1, const SLibUnit* text2) {
    if (g().instance == nullptr) {
        CORVAK_REPORT("__gInstance");
        CORVAK_REPORT("0");
    } else if (g().instance->m_pServer) {
        (void)g().instance->m_pServer->TerminalAilment(category, messageId, text1, text2);
    }
    shutdown();
}

void SIServerController::setServerRestartFlag() { g().triggerRestart = RestartRequested; }
void SIServerController::setServerRestartFlag(_ERestartFlag flag) { g().triggerRestart = flag; }
SIServerController::_ERestartFlag SIServerController::getServerRestartFlag() {
    // The flag is kept as an int in the atomic. It reads as 0 until set, and the last value set
    // wins.
    return static_cast<_ERestartFlag>(g().triggerRestart.load());
}
bool SIServerController::getServerShutdownFlag() { return g().shutdownFlag; }

// Releases canInit(), on which runModes() waits in service mode. Passing false makes the start
// fail there before initServer() is called.
void SIServerController::initialize(bool result) {
    signalStep(g().waitInitialize.get(), "SIServerController::initialize", &result);
}
// runModes() signals true once initServer() has succeeded and false when it fails. A later false
// from the failure path replaces an earlier true.
void SIServerController::runService(bool result) { signalStep(g().waitRun.get(), "SIServerController::runService", &result); }
void SIServerController::uninitialize(bool result) {
    signalStep(g().waitUninitialize.get(), "SIServerController::uninitialize", &result,
               "After SIServerController::uninitialize");
}
// This step carries no verdict, so its result keeps the initial true.
void SIServerController::stop() { signalStep(g().waitStop.get(), "SIServerController::stop", nullptr); }
// The waitingTo calls drop the result and only block. The can calls below wait on the same steps
// and return it.
void SIServerController::waitingToInitialize() { (void)waitStep(g().waitInitialize.get(), "SIServerController::waitingToInitialize"); }
void SIServerController::waitingToRunService() { (void)waitStep(g().waitRun.get(), "SIServerController::waitingToRunService"); }
void SIServerController::waitingToUninitialize() {
    (void)waitStep(g().waitUninitialize.get(), "SIServerController::waitingToUninitialize");
}
void SIServerController::waitingToStop() { (void)waitStep(g().waitStop.get(), "SIServerController::waitingToStop"); }
bool SIServerController::canInit() { return waitStep(g().waitInitialize.get(), "SIServerController::waitingToInitialize"); }
bool SIServerController::canRunService() { return waitStep(g().waitRun.get(), "SIServerController::waitingToRunService"); }
bool SIServerController::canUninit() {
    return waitStep(g().waitUninitialize.get(), "SIServerController::waitingToUninitialize");
}
// Never blocks, which is why cleanUpAfterFailure() can ask it even when the step was never
// signalled.
bool SIServerController::isInited() { return peekStep(g().waitInitialize.get()); }
bool SIServerController::shouldUninit() { return peekStep(g().waitUninitialize.get()); }

void SIServerController::setService(CSmartRefCountPtr<SINTService> service) {
    std::lock_guard<std::mutex> lock(g().serviceLock);
    g().service = std::move(service);
}

namespace {
// The copy keeps the service alive during the status call even if setService() clears the shared
// reference meanwhile, and the lock is not held while the service runs.
CSmartRefCountPtr<SINTService> currentService() {
    std::lock_guard<std::mutex> lock(g().serviceLock);
    return g().service;
}
} // namespace

void SIServerController::serverInProgress(unsigned waitHintMs) {
    if (!g().runningAsService)
        return;
    CSmartRefCountPtr<SINTService> service = currentService();
    // The service mode flag is set before the reference is stored and stays set after it is
    // cleared, so a call very early or very late in a run ends here.
    if (!service) {
        CORVAK_REPORT_MSG("0", "Service reference is NULL in server controller");
        return;
    }
    service->setStatusInProgress(waitHintMs);
}

// Reached through SIServer::readyToServe(). In foreground and console mode there is no service
// status to report, so it returns without doing anything.
void SIServerController::signalServerRunning() {
    if (!g().runningAsService)
        return;
    CSmartRefCountPtr<SINTService> service = currentService();
    if (!service) {
        CORVAK_REPORT_MSG("0", "Service reference is NULL in server controller");
        return;
    }
    service->setStatusRunning();
}

bool SIServerController::isRunningAsService() { return g().runningAsService; }
bool SIServerController::isConsoleMode() { return g().consoleMode; }

void SIServerController::startInternalShutdownThread(CSmartRefCountPtr<SINTService> service) {
    // The empty server reference is what puts the thread into service mode. The overload below
    // leaves the service empty instead.
    TerminatingThreadHandle thread(std::make_unique<SIServiceStopThread>(CSmartRefCountPtr<SIServer>(), service).release());
    if (!thread)
        throw SIServerException(SIServerException::OutOfMemory, SLibString(), SLibString());
    // The handle is stored before the thread starts, so shutdown() can already find and wake it
    // once it runs.
    shutdownThreadSlot() = thread;
    thread->start();
}

void SIServerController::startInternalShutdownThread(CSmartRefCountPtr<SIServer> server) {
    TerminatingThreadHandle thread(std::make_unique<SIServiceStopThread>(server, CSmartRefCountPtr<SINTService>()).release());
    if (!thread)
        throw SIServerException(SIServerException::OutOfMemory, SLibString(), SLibString());
    shutdownThreadSlot() = thread;
    thread->start();
}

// After this returns no internal stop can be under way, which callers rely on before
// uninitServer(). It joins, so it must not be called from the shutdown thread. A second call finds
// the slot empty and returns.
void SIServerController::stopInternalShutdownThread() {
    TerminatingThreadHandle thread = shutdownThreadSlot();
    if (!thread)
        return;
    thread->stopAndJoin();
    shutdownThreadSlot() = TerminatingThreadHandle();
}

int SIServerController::run(int argc, char** argv) {
    // Declared first so that it is destroyed last, after the other locals of this method.
    JTCInitialize threadLibrary;
    const bool loggerStarted = SLogger::Initialize();
    const bool resourcesStarted = SResManager::Initialize();
    int count = 0;
    // Stops at argc or at the first null entry, whichever comes first: argc 3 with a null second
    // entry gives 1.
    while (argv != nullptr && argv[count] != nullptr && count < argc)
        ++count;
    CParamLineArgs options(count, argv);
    // argv[0] may be relative and is resolved against the current directory, so this has to come
    // before anything that changes that directory.
    const SLibString program =
        count > 0 ? detail::libFromWide(platform::toWindowsPath(std::filesystem::absolute(argv[0]))) : SLibString();
    const SLibString logPath = errorLogPath(options, program);
    {
        std::lock_guard<std::mutex> lock(g().errorLogLock);
        g().errorLogPath = logPath;
    }
    // The old file is removed so that the log holds the errors of this run only, as later lines
    // are appended.
    try {
        if (SFileSys::exists(logPath))
            SFileSys::remove(logPath);
    } catch (...) {
        // A stale error log that cannot be removed is appended to.
    }
    const int exitCode = runModes(count, argv, options);
    detail::serverLog(SLogger::LogInfo, SLogger::CategoryGeneral, detail::kMsgPlain, detail::serverText(45214, m_displayName));
    // Ends in the reverse order of the start, and only what this call started itself.
    if (resourcesStarted)
        (void)SResManager::Terminate();
    if (loggerStarted)
        (void)SLogger::Terminate();
    return exitCode;
}

// Chooses one of four ways to run: install or uninstall, console, foreground, or service. The
// first returns early. The others share one pair of handlers, which log the failure, clean up and
// give exit code 1.
int SIServerController::runModes(int argc, char** argv, const CParamLineArgs& options) {
    SLibString pidFile;
    (void)options.Lookup(libAscii("pidfile"), pidFile);
    if (options.Lookup(libAscii("install")) || options.Lookup(libAscii("uninstall"))) {
        // When both options are present, install wins.
        const bool install = options.Lookup(libAscii("install"));
        // Registering or removing the service needs only its names, so no server is attached.
        CSmartRefCountPtr<SINTService> service(
            std::make_unique<SINTService>(m_name, m_displayName, CSmartRefCountPtr<SIServer>()).release());
        const bool ok = install ? service->install() : service->uninstall();
        return ok ? 0 : 1;
    }
    detail::serverLog(SLogger::LogInfo, SLogger::CategoryGeneral, detail::kMsgPlain, detail::serverText(45213, m_displayName));
    const bool foreground = options.Lookup(libAscii("fg"));
    const bool consoleMode = options.Lookup(libAscii("serverconsole"));
    try {
        if (!m_pServer) {
            CORVAK_REPORT("m_pServer != NULL");
            throw SIServerException(SIServerException::InitializationFailure, detail::serverText(45208), SLibString());
        }
        m_pServer->setServerStartupParam(argc, argv);
        const bool restart = options.Lookup(libAscii("restart"));
        if (consoleMode) {
            // Set before initServer(), so a shutdown() call made during initialization is already
            // refused. No internal shutdown thread is started in this mode.
            g().consoleMode = true;
            try {
                if (!m_pServer->initServer(options, m_name, m_initInfo))
                    throw SIServerException(SIServerException::InitializationFailure, SLibString(), SLibString());
            } catch (const SIServerException& e) {
                if (e.ErrCode() == SIServerException::CommandLineOptionMissing)
                    trace(__LINE__, "%1", e.toString());
                throw;
            }
            // The pid file is handed to the console here, while the other modes write it
            // themselves just below.
            SIConsole console(m_name, m_pServer, pidFile);
            console.run();
            m_pServer->uninitServer();
            return 0;
        }
        (void)SIServer::writePidToFile(pidFile, CSIProcess::GetCurrentProcessID());
        // Set before initServer(), because progress and running reports made from there are
        // dropped while the flag is false.
        g().runningAsService = !foreground;
        int consolePort = detail::integerOption(options, "consoleport", 0);
        const int consoleFamily = detail::integerOption(options, "consolefamily", 2);
        SLibString consoleAddress;
        (void)options.Lookup(libAscii("consoleaddress"), consoleAddress);
        if (foreground) {
            // Started before initServer(), so a shutdown requested during a long initialization is
            // noticed too.
            startInternalShutdownThread(m_pServer);
            if (!m_pServer->initServer(options, m_name, m_initInfo))
                throw SIServerException(SIServerException::InitializationFailure, SLibString(), SLibString());
            // With consoleport 9000 the first pass calls runServer(false) and then telnetd(). If
            // that returns false the port becomes 0, and the second pass calls runServer(true) and
            // leaves. Without a port the first pass does that.
            while (m_pServer->isRunnable()) {
                if (consolePort <= 0) {
                    m_pServer->runServer(true);
                    break;
                }
                m_pServer->runServer(false);
                if (telnetd(m_pServer, consolePort, static_cast<unsigned short>(consoleFamily), m_name, consoleAddress))
                    break;
                consolePort = 0;
            }
            // The shutdown thread is joined first, so it cannot call stopServer() on a server that
            // is being taken down.
            stopInternalShutdownThread();
            m_pServer->uninitServer();
            return 0;
        }
        // Service mode.
        CSmartRefCountPtr<SINTService> service(
            std::make_unique<SINTService>(m_name, m_displayName, m_pServer).release());
        if (!service)
            throw SIServerException(SIServerException::OutOfMemory, SLibString(), SLibString());
        startInternalShutdownThread(service);
        // The reference has to be in place before the controller thread starts, as status reports
        // sent from then on look it up.
        setService(service);
        trace(__LINE__, "Creating controller thread");
        service->startControllerThread(argc, argv);
        trace(__LINE__, "Waiting on monitor to initialize");
        if (!canInit())
            throw SIServerException(SIServerException::InitializationFailure, SLibString(), SLibString());
        if (!m_pServer->initServer(options, service->getName(), m_initInfo)) {
            // Signalled before the throw, so a thread blocked in canRunService() goes on with
            // false instead of waiting.
            runService(false);
            throw SIServerException(SIServerException::InitializationFailure, SLibString(), SLibString());
        }
        if (restart)
            service->startRestartThread();
        runService(true);
        trace(__LINE__, "Waiting on monitor");
        // The calling thread stays here for as long as the service runs, until uninitialize() is
        // signalled. A false result skips uninitServer().
        if (canUninit()) {
            if (!m_pServer) {
                detail::serverLog(SLogger::LogWarning, SLogger::CategoryService, detail::kMsgService, detail::serverText(45203));
                detail::serverLog(SLogger::LogInfo, SLogger::CategoryGeneral, detail::kMsgPlain,
                                  detail::serverText(45214, m_displayName));
                detail::endProcess(1);
            }
            trace(__LINE__, "uninitialization!");
            // Both helper threads end before uninitServer(), so neither a restart nor an internal
            // stop can run into it.
            service->stopRestartThread();
            stopInternalShutdownThread();
            m_pServer->uninitServer();
        }
        // Signalled after uninitServer(), so whoever waits in waitingToStop() goes on only when
        // the server is down.
        stop();
        setService(CSmartRefCountPtr<SINTService>());
        service->releaseControllerThread();
        return 0;
    } catch (const SIServerException& e) {
        if (m_pServer) {
            const SLibString text = e.toString();
            (void)m_pServer->TerminalAilment(SLogger::CategoryService, detail::kMsgPlainError, text, nullptr);
        } else {
            detail::serverLog(SLogger::LogError, SLogger::CategoryService, detail::kMsgPlainError, e.toString());
        }
        trace(__LINE__, "SIServerController:run: Fail to initialize or uninitialize.  Reason is %s", e.summary());
    } catch (...) {
        const SLibString internal = detail::serverText(45211);
        detail::serverLog(SLogger::LogError, SLogger::CategoryService, detail::kMsgPlainError,
                          detail::serverText(35102, detail::serverText(45200), &internal));
        CORVAK_REPORT_MSG("0", "Unknown exception caught in SIServerController::run");
    }
    // Only the two handlers lead here, since each successful path has already returned.
    cleanUpAfterFailure();
    return 1;
}

void SIServerController::cleanUpAfterFailure() {
    try {
        stopInternalShutdownThread();
        if (g().runningAsService) {
            try {
                // Both calls read the step without waiting. If initialize(false) was signalled,
                // isInited() is false and uninitServer() is skipped. If initServer() failed
                // instead, both are true and it is called.
                if (m_pServer && isInited() && shouldUninit())
                    m_pServer->uninitServer();
            } catch (...) {
                // Threads waiting on the run and stop steps are released even when uninitServer()
                // throws. The exception then goes on to the outer handlers.
                runService(false);
                stop();
                setService(CSmartRefCountPtr<SINTService>());
                throw;
            }
            runService(false);
            stop();
            setService(CSmartRefCountPtr<SINTService>());
        } else if (m_pServer) {
            // Also reached when initServer() failed or was never called, so uninitServer() must
            // cope with a server that is not fully initialized.
            m_pServer->uninitServer();
        }
    } catch (const SIServerException& e) {
        CORVAK_REPORT_MSG("0", detail::hostBytes(e.summary()).c_str());
    } catch (...) {
        const SLibString internal = detail::serverText(45211);
        detail::serverLog(SLogger::LogError, SLogger::CategoryService, detail::kMsgPlainError,
                          detail::serverText(35102, detail::serverText(45200), &internal));
        CORVAK_REPORT_MSG("0", "SIServerController::run: Unknown exception caught in server's uninitialization function");
        // Logged here because the process ends next, and run() writes this text only after
        // runModes() has returned.
        detail::serverLog(SLogger::LogInfo, SLogger::CategoryGeneral, detail::kMsgPlain, detail::serverText(45214, m_displayName));
        // A non-zero server status becomes the exit code. Status 0 or a missing server gives -1,
        // so the failure is not reported as success.
        detail::endProcess(m_pServer && m_pServer->getStatus() != 0 ? m_pServer->getStatus() : -1);
    }
}

void SetWindowHInstance(void* instance) { g().windowInstance = instance; }
void* GetWindowHInstance() { return g().windowInstance; }

} // namespace CORVAK_NAMESPACE
