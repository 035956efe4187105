// SIConsole.h — the local maintenance console: commands from standard input to the server's
// doCommand, "quit" (any case) or the end of input to stop, and "debug" to offer a debugger
// when the options key allows it ("DebugAgents" = yes).
#pragma once

#include <corvak/RefCount.h>
#include <corvak/SIServer.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SIConsole {
public:
    // Writes the pid file first; throws SIServerException (code 7, detail "No server specify!")
    // without a server.
    SIConsole(const SLibUnit* title, CSmartRefCountPtr<SIServer> server, const SLibString& pidFile);
    SIConsole(const SIConsole&) = default;
    SIConsole& operator=(const SIConsole&) = default;
    virtual ~SIConsole();

    // Banner, runServer(false), the command loop, then stopServer.
    virtual void run();

private:
    SLibString m_title;
    CSmartRefCountPtr<SIServer> m_server;
};

} // namespace CORVAK_NAMESPACE
