// MofrinMain.cpp — the process entry of the OEM tool: the installer log reaches the console at
// level error, the arguments (UTF-8, already split by the host shell) become wide texts once,
// and OemMain's result is the exit code.
//
// The engine code compiled into the tool ends the process through its fatal-error path (an
// abort) when a package's seeds contradict what it requires; it has logged why by then. A
// console tool answers such a package with an exit code, not a crash: the abort signal ends the
// run with the code of invalid input after one more error line.
#include <zavrel/tools/mofrin/OemMain.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/shared/StringConversion.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

extern "C" void endOnFatalError(int) {
    static constexpr char kText[] = "[Error] Mofrin stopped: the installer engine refused the package (see above).\n";
    // Only async-signal-safe calls here.
    const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)written;
    std::_Exit(OemExitInvalidInput);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGABRT, endOnFatalError);
    attachInstallLogToConsole();
    std::vector<std::wstring> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.push_back(PocoWrapper::toWide(argv[i]));
    return OemMain(arguments, argc);
}
