// Process.cpp — the process data kept between the first and the last ProcessInitExit.
//
// The arguments come from /proc/self/cmdline, which holds what the program was started with
// whoever made the process; when it cannot be read, the program file is the only argument.
#include <tralvo/vevador/Pathname.h>
#include <tralvo/vevador/Portable.h>
#include <tralvo/vevador/Process.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

extern char** environ;

namespace VEVador400::Portable {
namespace {

struct ProcessData {
    std::vector<std::string> args;
    std::vector<char*> argv;  // pointers into args, ended by null
    int id = 0;
    std::string name;
};

int instances = 0;
std::unique_ptr<ProcessData> data;

std::vector<std::string> commandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < all.size()) {
        const auto end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

std::string programFile() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The module file name is read into a buffer of 1024 characters.
    std::string text = ec ? std::string() : exe.string();
    if (text.size() > 1023) text.resize(1023);
    return text;
}

std::unique_ptr<ProcessData> collect() {
    auto d = std::make_unique<ProcessData>();
    d->args = commandLine();
    if (d->args.empty()) d->args.push_back(programFile());
    for (auto& a : d->args) d->argv.push_back(a.data());
    d->argv.push_back(nullptr);
    d->id = Portable::getpid();
    // The first argument is a host path; the system sees its program by its Windows name.
    const std::string windowsName = Pathname(platform::toUtf8(platform::toWindowsPath(d->args.front()))).basename();
    d->name = windowsName.size() > 4 && windowsName.compare(windowsName.size() - 4, 4, ".exe") == 0
                  ? windowsName.substr(0, windowsName.size() - 4)
                  : windowsName;
    return d;
}

const std::vector<std::string> noArgs;
const std::string noName;
char* const noArgv[] = {nullptr};

}  // namespace

ProcessInitExit::ProcessInitExit() { init(); }
ProcessInitExit::ProcessInitExit(const ProcessInitExit&) { init(); }
ProcessInitExit& ProcessInitExit::operator=(const ProcessInitExit&) = default;
ProcessInitExit::~ProcessInitExit() { exit(); }

void ProcessInitExit::init() {
    if (instances++ == 0) data = collect();
}

void ProcessInitExit::exit() {
    if (instances > 0 && --instances == 0) data.reset();
}

int Process::argc() { return data ? static_cast<int>(data->args.size()) : 0; }
char* const* Process::argv() { return data ? data->argv.data() : noArgv; }
const std::vector<std::string>& Process::args() { return data ? data->args : noArgs; }
char* const* Process::envp() { return environ; }
int Process::id() { return data ? data->id : 0; }
const std::string& Process::name() { return data ? data->name : noName; }

}  // namespace VEVador400::Portable
