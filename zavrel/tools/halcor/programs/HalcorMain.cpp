// HalcorMain.cpp — the manifest dump tool `Halcor`.
#include <zavrel/tools/halcor/ManifestDump.h>

#include <cstdio>
#include <string>
#include <vector>

// Passes all arguments, program name included, to RunHalcor and exits with its result; POSIX
// parents see -1 as 255.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    const int code = halcor::RunHalcor(arguments, stdout);
    std::fflush(stdout);
    return code;
}
