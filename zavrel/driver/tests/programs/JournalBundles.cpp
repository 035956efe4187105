// JournalBundles.cpp — the DU bundle actions of the engine's kill tests, standing in for the
// framework library the sample package carries ("Sketto.dll", entries InstallDUBundle and
// UnInstallDUBundle; the second is also the first's rollback). The bundle is the file that the
// action's "DUBundle" argument names ("[$du.dir]<file>.msi"); the journal keeps its file name.
//
// Each run appends "<entry>-<bundle> begin" and, once done, "<entry>-<bundle> end" to the file
// named by ZAVREL_TEST_JOURNAL (each line synced to the disk), and logs the same two lines
// through the action context, so that a test killing the engine at a line of its log can stop
// it inside an action. It succeeds; the package's bundles are never touched.
//
// A machine that refuses a bundle: when ZAVREL_TEST_JOURNAL_REFUSE names a bundle's file,
// InstallDUBundle of that bundle does nothing and asks the transaction to roll back (result 2),
// after "<entry>-<bundle> begin" and "<entry>-<bundle> refused" (never "end"). A machine on which
// a bundle fails: when ZAVREL_TEST_JOURNAL_FAIL names a bundle's file, InstallDUBundle of that
// bundle does nothing and fails (result 1), after "<entry>-<bundle> begin" and "... failed";
// ZAVREL_TEST_JOURNAL_FAIL_UNINSTALL does the same to UnInstallDUBundle of the bundle it names.
#include <zavrel/core/action/IActionContext.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#define JOURNAL_ACTION extern "C" __attribute__((visibility("default"))) std::int32_t

namespace {

void appendLine(const char* path, const std::string& line) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) ::fsync(fd);
    ::close(fd);
}

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailed = 1;
constexpr std::int32_t kRollback = 2;

bool names(const char* variable, const std::wstring& file) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' && std::string(file.begin(), file.end()) == value;
}

std::int32_t journal(IActionContext& context, const std::wstring& entry, bool installs) {
    const auto bundle = context.GetArgument(L"DUBundle");
    std::wstring file = bundle ? *bundle : std::wstring();
    if (const auto slash = file.find_last_of(L"\\/"); slash != std::wstring::npos) file.erase(0, slash + 1);
    const std::wstring name = entry + L"-" + file;
    const std::string narrow(name.begin(), name.end());
    const char* path = std::getenv("ZAVREL_TEST_JOURNAL");
    const bool refuse = installs && names("ZAVREL_TEST_JOURNAL_REFUSE", file);
    const bool fail = !refuse && names(installs ? "ZAVREL_TEST_JOURNAL_FAIL" : "ZAVREL_TEST_JOURNAL_FAIL_UNINSTALL", file);
    for (const char* stage : {" begin", refuse ? " refused" : fail ? " failed" : " end"}) {
        if (path != nullptr && *path != '\0') appendLine(path, narrow + stage);
        context.LogMessage(Severity::Info, L"Journal: " + name + std::wstring(stage, stage + std::char_traits<char>::length(stage)));
    }
    return refuse ? kRollback : fail ? kFailed : kSuccess;
}

}  // namespace

JOURNAL_ACTION InstallDUBundle(std::shared_ptr<IActionContext> context) noexcept try {
    return journal(*context, L"InstallDUBundle", true);
} catch (...) {
    return 3;
}

JOURNAL_ACTION UnInstallDUBundle(std::shared_ptr<IActionContext> context) noexcept try {
    return journal(*context, L"UnInstallDUBundle", false);
} catch (...) {
    return 3;
}
