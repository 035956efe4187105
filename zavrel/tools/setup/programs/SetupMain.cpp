// SetupMain.cpp — the bootstrap program. Built twice: `setup` and, with
// SETUP_OLDER_BUILD defined, the older build `setup_older`.
#include <zavrel/tools/setup/Bootstrap.h>

#include <platform/Utf8.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.push_back(platform::fromUtf8(argv[i]));
#ifdef SETUP_OLDER_BUILD
    constexpr auto build = setuptool::BootstrapBuild::Older;
#else
    constexpr auto build = setuptool::BootstrapBuild::Current;
#endif
    return setuptool::RunBootstrap(arguments, build);
}
