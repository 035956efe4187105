// SINTService.h — the server framework's service: install and removal in the service control
// stand-in, the dispatcher on a controller thread, the service main function and control
// handler, status reports with check points and wait hints, a debug mode without the service
// control, and the restart machinery (restart thread, crash handler writing a stack dump file).
//
// States: 1 stopped, 2 start pending, 3 stop pending, 4 running. Controls accepted: 4 (shutdown)
// while pending, 5 (stop and shutdown) from running on. Pending states carry exit code 1053.
#pragma once

#include <corvak/RefCount.h>
#include <corvak/SIServer.h>
#include <corvak/SStringClasses.h>

#include <cstdint>
#include <memory>

namespace CORVAK_NAMESPACE {

class CORVAK_API SINTService : public CRefCount {
public:
    SINTService(const SLibUnit* name, const SLibUnit* displayName, CSmartRefCountPtr<SIServer> server);
    SINTService(const SINTService&) = delete;
    SINTService& operator=(const SINTService&) = delete;
    // Stops the restart thread and clears the process's instance.
    ~SINTService() override;

    static SINTService* instance();
    SLibString getName() const { return m_runName; }
    void setDebug(bool debug) { m_debug = debug; }
    bool getDebug() const { return m_debug; }

    // Registers the program (quoted path, no options) as an on-demand service under the local
    // system account; messages on standard output.
    bool install();
    // Stops the service (when running) and deletes it; messages on standard output.
    bool uninstall();
    // The dispatcher (returns when the service has stopped), or in debug mode start() here.
    void run(int argc, char** argv);
    // The service's work: the initialize and run steps, the network console or runServer.
    void start(int argc, char** argv);
    virtual void stop();
    void setStatusInProgress(unsigned waitHintMs);
    void setStatusRunning();

    void startControllerThread(int argc, char** argv);
    void releaseControllerThread();
    void startRestartThread();
    void stopRestartThread();
    bool restartServer();

    // The service main function and the control handler, as the dispatcher calls them.
    void main(int argc, char** argv);
    void control(uint32_t code);

    // The last reported status: state, accepted controls, check point.
    uint32_t currentState() const;
    uint32_t controlsAccepted() const;

protected:
    void statusUpdate(uint32_t state, uint32_t win32ExitCode, uint32_t waitHintMs);

private:
    struct Impl;
    SLibString m_name;
    SLibString m_displayName;
    SLibString m_runName;
    bool m_debug = false;
    CSmartRefCountPtr<SIServer> m_server;
    std::unique_ptr<Impl> m_impl;
};

// The entry points in the form the dispatcher calls.
CORVAK_API void _SI_serviceMain(int argc, char** argv);
CORVAK_API void _SI_serviceCtrl(uint32_t code);

} // namespace CORVAK_NAMESPACE
