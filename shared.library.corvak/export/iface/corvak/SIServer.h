// SIServer.h — the server framework: the abstract server a server program derives, its
// exception, and the one controller per process that runs it in the foreground, with the local
// console, or as a service, and that installs and removes the service.
//
// One server program, start to end: main constructs the SIServerController with the service
// name, display name, an information text and its SIServer, and returns what run returns.
// Options of run (dash and name, names without regard to case): install, uninstall,
// serverconsole, fg, restart, pidfile <path>, consoleport <n>, consolefamily <2|23>,
// consoleaddress <address|any> (network console interface; loopback when absent), loggingPath
// <folder prefix>, port <text>.
//
// The controller steps (initialize, run, uninitialize, stop) are one-shot monitors through which
// the service threads and the main thread hand over; each is signalled at most once.
#pragma once

#include <corvak/ParamLineArgs.h>
#include <corvak/RefCount.h>
#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class SINTService;

class CORVAK_API SIServerException {
public:
    enum ErrorCodes : int {
        NoError = 0,
        InternalError = 1,
        OutOfMemory = 2,
        InitializationFailure = 3,
        ShutdownProblem = 4,
        ConfigurationProblem = 5,
        NTServiceInitializationProblem = 6,
        ConsoleInitializationProblem = 7,
        CommandLineOptionMissing = 8,
    };

    SIServerException();
    SIServerException(ErrorCodes code, const SLibString& reason, const SLibString& detail);
    SIServerException(const SIServerException&) = default;
    SIServerException& operator=(const SIServerException&) = default;
    virtual ~SIServerException();

    // Code 8: "Command line option '<reason>' is missing". Otherwise the code's text, as
    // "The root server reported an error <code text>." or, with a reason, "... <code text>.
    // (Reason: <reason><detail>)."
    virtual SLibString toString() const;
    // toString() + ":" + detail.
    virtual SLibString summary() const;
    ErrorCodes ErrCode() const noexcept { return m_code; }

private:
    ErrorCodes m_code = NoError;
    SLibString m_reason;
    SLibString m_detail;
};

class CORVAK_API SIServer : public CRefCount {
public:
    using CleanupFunction = int (*)();

    // Prepares the server; false fails the start.
    virtual bool initServer(const CParamLineArgs& args, const SLibString& name, const SLibString& initInfo) = 0;
    // True while the server is to keep serving (the consoles poll it).
    virtual bool isRunnable() = 0;
    // blocking: serve and return when stopped; otherwise start serving and return at once.
    virtual void runServer(bool blocking) = 0;
    virtual void stopServer() = 0;
    virtual void uninitServer() = 0;
    // One console command; false ends the console.
    virtual bool doCommand(const SLibString& command) = 0;
    // -1 asks whether the server is ready now (default true); another non-zero value reports
    // readiness to the service control; 0 answers false.
    virtual bool readyToServe(int state);
    virtual CleanupFunction getServerCleanup();
    // A fatal error: a log record and one line in the error log. The SLog result.
    virtual bool TerminalAilment(int category, uint32_t messageId, const SLibUnit* text1, const SLibUnit* text2);

    // The startup arguments parsed from argv (up to its first null entry).
    void setServerStartupParam(int argc, char** argv);
    const CParamLineArgs& getServerStartupParam() const { return m_startupArgs; }
    signed char getStatus() const noexcept { return m_status; }
    void setStatus(signed char status) noexcept { m_status = status; }
    // Service mode: reports work in progress with a wait hint (ms).
    void serverInProgress(unsigned waitHintMs);
    // Replaces the file by the decimal pid (no line end); an empty path does nothing. False when
    // the file cannot be written.
    static bool writePidToFile(const SLibString& path, uint32_t pid);

protected:
    SIServer();
    SIServer(const SIServer& other);
    SIServer& operator=(const SIServer& other);
    ~SIServer() override;

private:
    CParamLineArgs m_startupArgs;
    signed char m_status = 0;
    int32_t m_reserved = 0;
};

class CORVAK_API SIServerController {
public:
    enum _ERestartFlag { NoRestart = 0, RestartRequested = 1 };

    SIServerController(SLibString name, SLibString displayName, SLibString initInfo, CSmartRefCountPtr<SIServer> server);
    SIServerController(const SIServerController&) = delete;
    SIServerController& operator=(const SIServerController&) = delete;
    virtual ~SIServerController();

    // The whole life of the server. 0 when it ran and stopped (or installed or removed the
    // service) without a failure; 1 when a start or stop failure was reported.
    virtual int run(int argc, char** argv);

    static SIServerController& instance();
    static bool hasInstance();
    CSmartRefCountPtr<SIServer> getServer() const { return m_pServer; }

    // Internal shutdown request (not in local console mode): the shutdown thread stops the
    // server within its next poll.
    static void shutdown();
    static void shutdown(int category, uint32_t messageId, const SLibUnit* text1, const SLibUnit* text2);
    static void setServerRestartFlag();
    static void setServerRestartFlag(_ERestartFlag flag);
    static _ERestartFlag getServerRestartFlag();
    static bool getServerShutdownFlag();

    // The network console on the loopback address of the family (2 or 23). False only when the
    // first listener cannot be set up.
    static bool telnetd(CSmartRefCountPtr<SIServer>& server, int port, unsigned short family, const SLibString& name);
    // The same on an explicit interface: an address text, or "any" for every interface.
    static bool telnetd(CSmartRefCountPtr<SIServer>& server, int port, unsigned short family, const SLibString& name,
                        const SLibString& bindAddress);

    // ---- controller steps ----
    static void initialize(bool result);
    static void runService(bool result);
    static void uninitialize(bool result);
    static void stop();
    static void waitingToInitialize();
    static void waitingToRunService();
    static void waitingToUninitialize();
    static void waitingToStop();
    static bool canInit();
    static bool canRunService();
    static bool canUninit();
    static bool isInited();
    static bool shouldUninit();

    // ---- service link ----
    static void setService(CSmartRefCountPtr<SINTService> service);
    static void serverInProgress(unsigned waitHintMs);
    static void signalServerRunning();
    static bool isRunningAsService();
    static bool isConsoleMode();

    void startInternalShutdownThread(CSmartRefCountPtr<SINTService> service);
    void startInternalShutdownThread(CSmartRefCountPtr<SIServer> server);
    void stopInternalShutdownThread();

private:
    int runModes(int argc, char** argv, const CParamLineArgs& options);
    void cleanUpAfterFailure();

    CSmartRefCountPtr<SIServer> m_pServer;
    SLibString m_name;
    SLibString m_displayName;
    SLibString m_initInfo;
};

// A process-wide module handle for windowed server programs; stored and returned as given.
CORVAK_API void SetWindowHInstance(void* instance);
CORVAK_API void* GetWindowHInstance();

} // namespace CORVAK_NAMESPACE
