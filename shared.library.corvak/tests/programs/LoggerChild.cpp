// LoggerChild.cpp — a program of the logger's tests: starts the logger with its own arguments
// (besides the registry and environment options) and prints what the logger made of them.
#include <corvak/SLogger.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace Corvak500;
    // Traced (at an error level, which the default configuration writes) before the logger
    // starts: the first question makes the trace bridge.
    if (CORVAK_TRACE_ON(SLogger::TraceError, __FILE__, __LINE__))
        STraceObj(SLogger::TraceError, __FILE__, __LINE__, 0)("traced before the start by %s", "child");
    if (!SLogger::Initialize(CParamLineArgs(argc, argv)))
        return 2;
    std::string line;
    const SWCharString cmd = SLogger::GetCmdLine();
    for (const char16_t* p = cmd; *p != 0; ++p)
        line += *p < 128 ? static_cast<char>(*p) : '?';
    std::printf("stackdump=%d nativeassert=%d\ncmdline=%s\n", SLogger::CanStackDump() ? 1 : 0,
                SLogger::IsNativeAssert() ? 1 : 0, line.c_str());
    SLogger::Terminate();
    return 0;
}
