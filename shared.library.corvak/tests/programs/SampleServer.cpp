// SampleServer.cpp — a server program of the framework for the tests: it records each call of
// the framework in the file named by CORVAK_SAMPLE_LOG (one line per call) and takes console
// commands: "echo <text>" prints the text, "false" ends the console, "shutdown" asks for the
// internal shutdown, "restart" requests a restart, "crash" raises a segmentation fault.
// Option -stopafter <ms> asks for the internal shutdown after that time; -failinit fails the
// start.
#include <corvak/SIServer.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#if defined(CORVAK_WIDE_UNITS)
#define TEXT(t) u"" t
#else
#define TEXT(t) t
#endif

using namespace CORVAK_NAMESPACE;

namespace {

std::string narrow(const SLibString& s) {
    std::string out;
    for (const SLibUnit* p = s; *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

void record(const std::string& line) {
    const char* path = std::getenv("CORVAK_SAMPLE_LOG");
    if (path == nullptr)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

class SampleServer : public SIServer {
public:
    bool initServer(const CParamLineArgs& args, const SLibString& name, const SLibString& initInfo) override {
        record("initServer " + narrow(name) + " " + narrow(initInfo));
        SLibString value;
        if (args.Lookup(SLibString(TEXT("stopafter")), value)) {
            const int ms = std::atoi(narrow(value).c_str());
            m_stopper = std::thread([ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                SIServerController::shutdown();
            });
        }
        return !args.Lookup(SLibString(TEXT("failinit")));
    }
    bool isRunnable() override {
        std::lock_guard<std::mutex> lock(m_lock);
        return !m_stopped;
    }
    void runServer(bool blocking) override {
        record(std::string("runServer ") + (blocking ? "1" : "0"));
        if (!blocking)
            return;
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_stopped; });
    }
    void stopServer() override {
        record("stopServer");
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }
    void uninitServer() override {
        record("uninitServer");
        if (m_stopper.joinable())
            m_stopper.join();
    }
    bool doCommand(const SLibString& command) override {
        const std::string line = narrow(command);
        record("doCommand " + line);
        if (line.rfind("echo ", 0) == 0)
            std::cout << line.substr(5) << std::endl;
        else if (line == "false")
            return false;
        else if (line == "shutdown")
            SIServerController::shutdown();
        else if (line == "restart")
            SIServerController::setServerRestartFlag();
        else if (line == "crash")
            std::raise(SIGSEGV);
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopped = false;
    std::thread m_stopper;
};

} // namespace

int main(int argc, char** argv) {
    CSmartRefCountPtr<SIServer> server(std::make_unique<SampleServer>().release());
    SIServerController controller(SLibString(TEXT("CorvakSample")), SLibString(TEXT("Corvak Sample Server")),
                                  SLibString(TEXT("info")), server);
    const int code = controller.run(argc, argv);
    record("exit " + std::to_string(code));
    return code;
}
