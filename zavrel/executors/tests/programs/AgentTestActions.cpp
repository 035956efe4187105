// AgentTestActions.cpp — actions for the executor's tests beyond the shared test actions: they
// end the agent mid-run, crash it or never end, write output, log at every severity, report
// their process, the PATH, environment and folder they see, change them, and report the values
// their context hides.
#include <zavrel/core/action/IActionContext.h>
#include <zavrel/core/action/ISecretValues.h>

#include <platform/Msi.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#define TEST_ACTION extern "C" __attribute__((visibility("default"))) std::int32_t

/// Ends the process at once, before any result is reported.
TEST_ACTION ExitMidRun(std::shared_ptr<IActionContext>) { _exit(0); }

/// Writes 1 MiB to standard output and 1 MiB to standard error, then succeeds.
TEST_ACTION Chatter(std::shared_ptr<IActionContext>) {
    const std::string line(1023, 'x');
    for (int i = 0; i < 1024; ++i) {
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stdout);
    return 0;
}

/// Sets "Secret" to each hidden value the context gives, in its order, after "Round" "1"; then
/// sets "Hidden.Late" to "late; value" and does the same after "Round" "2". A context that is no
/// ISecretValues gets "Round" "none" and nothing else.
TEST_ACTION RecordSecrets(std::shared_ptr<IActionContext> context) {
    const auto secrets = std::dynamic_pointer_cast<ISecretValues>(context);
    if (!secrets) {
        context->SetProperty(L"Round", L"none");
        return 0;
    }
    for (const wchar_t* round : {L"1", L"2"}) {
        if (round[0] == L'2') context->SetProperty(L"Hidden.Late", L"late; value");
        context->SetProperty(L"Round", round);
        const auto values = secrets->GetSecretValues();
        for (const std::wstring& value : *values) context->SetProperty(L"Secret", value);
    }
    return 0;
}

/// Logs "level <n>" at the severities 0 to 4 and at 9.
TEST_ACTION LogLevels(std::shared_ptr<IActionContext> context) {
    for (int level : {0, 1, 2, 3, 4, 9}) context->LogMessage(static_cast<Severity>(level), L"level " + std::to_wstring(level));
    return 0;
}

/// Writes the PATH the action sees to the property "SeenPath" ("<unset>" when there is none).
TEST_ACTION ReportPath(std::shared_ptr<IActionContext> context) {
    const char* path = std::getenv("PATH");
    const std::string text = path ? path : "<unset>";
    context->SetProperty(L"SeenPath", std::wstring(text.begin(), text.end()));
    return 0;
}

/// Writes its process id to "Process", its current folder to "Folder" and the value of the
/// environment variable named by the argument "Variable" to "Variable" ("<unset>" for none);
/// then counts "Counter" in a static of the library up by one and writes it to "Counter".
TEST_ACTION ReportProcess(std::shared_ptr<IActionContext> context) {
    static int counter = 0;
    const auto widen = [](const std::string& text) { return std::wstring(text.begin(), text.end()); };
    context->SetProperty(L"Process", std::to_wstring(getpid()));
    context->SetProperty(L"Folder", widen(std::filesystem::current_path().string()));
    const auto name = context->GetArgument(L"Variable");
    const char* value = name ? std::getenv(std::string(name->begin(), name->end()).c_str()) : nullptr;
    context->SetProperty(L"Variable", value ? widen(value) : L"<unset>");
    context->SetProperty(L"Counter", std::to_wstring(++counter));
    return 0;
}

/// Opens the Windows Installer package named by the argument "Package" read-only and closes it
/// again, writing the open's result to "Opened"; then writes the number of descriptors the
/// process holds to "Descriptors" and its process id to "Process".
TEST_ACTION OpenPackage(std::shared_ptr<IActionContext> context) {
    const auto path = context->GetArgument(L"Package");
    platform::MsiHandle database = 0;
    const std::uint32_t opened = platform::msiOpenDatabase(path ? *path : L"", platform::kMsiDbOpenReadOnly, &database);
    if (opened == platform::kMsiErrorSuccess) (void)platform::msiCloseHandle(database);
    context->SetProperty(L"Opened", std::to_wstring(opened));
    std::size_t descriptors = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++descriptors;
    context->SetProperty(L"Descriptors", std::to_wstring(descriptors));
    context->SetProperty(L"Process", std::to_wstring(getpid()));
    return 0;
}

/// Writes "crashing by <how>" to standard error, then ends the process by the signal named in
/// the argument "Signal" ("segv" or "abort") before any result is reported.
TEST_ACTION Crash(std::shared_ptr<IActionContext> context) {
    const auto how = context->GetArgument(L"Signal");
    const bool abort = how && *how == L"abort";
    std::fprintf(stderr, "crashing by %s\n", abort ? "abort" : "segv");
    std::fflush(stderr);
    if (abort) std::abort();
    std::raise(SIGSEGV);
    return 0;
}

/// Writes the argument "Text" and a line end to standard output and succeeds.
TEST_ACTION Print(std::shared_ptr<IActionContext> context) {
    const auto text = context->GetArgument(L"Text");
    std::printf("%s\n", text ? std::string(text->begin(), text->end()).c_str() : "");
    return 0;
}

/// Changes what the next action must not see: sets the variable named by the argument "Variable"
/// to "changed by an action", PATH to "/nowhere", and makes "/" the current folder.
TEST_ACTION ChangeProcess(std::shared_ptr<IActionContext> context) {
    const auto name = context->GetArgument(L"Variable");
    if (name && !name->empty()) setenv(std::string(name->begin(), name->end()).c_str(), "changed by an action", 1);
    setenv("PATH", "/nowhere", 1);
    return chdir("/") == 0 ? 0 : 1;
}

/// Creates the file named by the argument "Marker" (a host path), then sleeps for ten minutes:
/// an action that never ends.
TEST_ACTION Hang(std::shared_ptr<IActionContext> context) {
    const auto marker = context->GetArgument(L"Marker");
    if (FILE* file = std::fopen(std::string(marker->begin(), marker->end()).c_str(), "w")) std::fclose(file);
    sleep(600);
    return 0;
}

/// Starts the program named (a bare name, looked for along PATH as any program an action starts)
/// by the argument "Program" and writes "Ran" = its exit code, or "not found".
TEST_ACTION RunProgram(std::shared_ptr<IActionContext> context) {
    const auto name = context->GetArgument(L"Program");
    std::string program = name ? std::string(name->begin(), name->end()) : std::string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        context->SetProperty(L"Ran", L"not found");
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    context->SetProperty(L"Ran", WIFEXITED(status) && WEXITSTATUS(status) != 127 ? std::to_wstring(WEXITSTATUS(status)) : L"not found");
    return 0;
}

/// Logs "line 0" to "line <n-1>" at Info (n from the argument "Lines"), waits "Pause"
/// milliseconds (none without it), then ends as "End" says: "return" succeeds, "exit" calls
/// _exit(0), "segv" and "abort" crash the process; none of the three reports a result.
TEST_ACTION LogThenEnd(std::shared_ptr<IActionContext> context) {
    const auto number = [&context](const wchar_t* name) {
        const auto text = context->GetArgument(name);
        return text && !text->empty() ? std::stoi(*text) : 0;
    };
    const int lines = number(L"Lines");
    const int pauseMs = number(L"Pause");
    const auto end = context->GetArgument(L"End");
    for (int i = 0; i < lines; ++i) context->LogMessage(Severity::Info, L"line " + std::to_wstring(i));
    if (pauseMs > 0) usleep(static_cast<useconds_t>(pauseMs) * 1000);
    if (*end == L"exit") _exit(0);
    if (*end == L"abort") std::abort();
    if (*end == L"segv") std::raise(SIGSEGV);
    return 0;
}

/// Makes the context calls of a DU bundle install that needs no Windows Installer work, in its
/// order: reads "Props", "DUBundle", "PerUser" and "$du.dir", logs, reads "$du.id" and
/// "$logs.folder", logs twice; then succeeds (the benchmarks' typical action).
TEST_ACTION BundleCalls(std::shared_ptr<IActionContext> context) {
    const auto props = context->GetArgument(L"Props");
    const auto bundle = context->GetArgument(L"DUBundle");
    const auto perUser = context->GetArgument(L"PerUser");
    const auto duFolder = context->GetArgument(L"$du.dir");
    context->LogMessage(Severity::Info, L"DUBundle arg is not in the seed file. Getting it from special property bank...");
    const auto logFile = *context->GetArgument(L"$logs.folder") + L"InstallDU-" + *context->GetArgument(L"$du.id") + L".log";
    context->LogMessage(Severity::Info, L"Log file name: " + logFile);
    context->LogMessage(Severity::Info, L"Calling msiexec with parameters: " + *props + L" REBOOT=\"ReallySuppress\" ALLUSERS=" +
                                            (*perUser == L"false" ? L"1" : L"\"\"") + L" " + *bundle + *duFolder);
    return 0;
}

/// Does nothing and succeeds (the benchmarks' action).
TEST_ACTION Nothing(std::shared_ptr<IActionContext>) { return 0; }

/// Starts a process that keeps every descriptor but the standard streams (the agent's connection
/// among them) for a minute, writes its process id to the file named by the argument "Marker" (a
/// host path), and ends the agent at once: an agent gone while its connection stays open.
TEST_ACTION ExitLeavingTheConnectionOpen(std::shared_ptr<IActionContext> context) {
    const auto marker = context->GetArgument(L"Marker");
    const pid_t holder = fork();
    if (holder == 0) {
        for (int fd = 0; fd < 3; ++fd) close(fd);
        sleep(60);
        _exit(0);
    }
    if (FILE* file = std::fopen(std::string(marker->begin(), marker->end()).c_str(), "w")) {
        std::fprintf(file, "%d\n", static_cast<int>(holder));
        std::fclose(file);
    }
    _exit(0);
}

/// Closes every descriptor above the standard streams (the agent's connection among them) and
/// then hangs: an agent that is alive but no longer connected.
TEST_ACTION DropConnectionAndHang(std::shared_ptr<IActionContext>) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    sleep(60);
    return 0;
}
