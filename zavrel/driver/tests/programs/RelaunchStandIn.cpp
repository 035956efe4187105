// RelaunchStandIn.cpp — an installed engine for the relaunch tests: it takes the properties
// its parent handed over, as the engine does, and writes what it received to the file named
// by ZAVREL_STANDIN_OUT: "arg:" and each argument, "handed:" with the hand-over variable as it
// found it, "prop:" and each id=value (a line end in a value written "\n"), and "variable:"
// with what is left of the hand-over variable afterwards, and for each name of the
// comma-separated ZAVREL_STANDIN_LOCKS "lock:<name>=taken" or "=held elsewhere" (whether it
// could take that engine lock, as the installed engine must). Exit code 7.
#include <zavrel/driver/InstallZavrelUtil.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/Environment.h>
#include <platform/NamedMutex.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("ZAVREL_STANDIN_OUT");
    if (out == nullptr) return 2;
    std::ofstream report(out);
    for (int i = 1; i < argc; ++i) report << "arg:" << argv[i] << '\n';
    const auto handed = platform::getEnvironmentVariable(kRelaunchPropertiesVariable);
    report << "handed:" << (handed ? PocoWrapper::toNarrow(*handed) : std::string("<unset>")) << '\n';
    const auto properties = TakeRelaunchProperties();
    const auto ids = properties->getPropertyIds();
    for (const auto& id : *ids) {
        std::string line = PocoWrapper::toNarrow(id + L"=" + properties->getValue(id));
        for (std::size_t at = 0; (at = line.find('\n', at)) != std::string::npos; at += 2) line.replace(at, 1, "\\n");
        report << "prop:" << line << '\n';
    }
    const auto left = platform::getEnvironmentVariable(kRelaunchPropertiesVariable);
    report << "variable:" << (left ? PocoWrapper::toNarrow(*left) : std::string("<unset>")) << '\n';
    if (const char* locks = std::getenv("ZAVREL_STANDIN_LOCKS")) {
        std::istringstream names(locks);
        for (std::string name; std::getline(names, name, ',');) {
            platform::NamedMutex mutex(name);
            bool locked = false;
            const bool taken = mutex.tryLock(locked) == 0 && locked;
            report << "lock:" << name << (taken ? "=taken" : "=held elsewhere") << '\n';
        }
    }
    return 7;
}
