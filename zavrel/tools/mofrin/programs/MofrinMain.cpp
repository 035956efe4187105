// MofrinMain.cpp — the process entry of the OEM tool: the installer log reaches the console at
// level error, the arguments (UTF-8, already split by the host shell) become wide texts once,
// and OemMain's result is the exit code.
#include <zavrel/tools/mofrin/OemMain.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/shared/StringConversion.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    attachInstallLogToConsole();
    std::vector<std::wstring> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.push_back(PocoWrapper::toWide(argv[i]));
    return OemMain(arguments, argc);
}
