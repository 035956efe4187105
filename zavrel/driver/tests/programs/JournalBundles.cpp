// JournalBundles.cpp — the DU bundle actions of the engine's kill tests, standing in for the
// framework library the sample package names ("Sketto.dll", entries InstallDUBundle and
// UninstallDUBundle; the second is also the first's rollback).
//
// Each run appends "<entry>-<bundle> begin" and, once done, "<entry>-<bundle> end" to the file
// named by ZAVREL_TEST_JOURNAL (each line synced to the disk), and logs the same two lines
// through the action context, so that a test killing the engine at a line of its log can stop
// it inside an action. It succeeds; the package's bundles are never touched.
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

std::int32_t journal(IActionContext& context, const std::wstring& entry) {
    const auto bundle = context.GetArgument(L"bundle");
    const std::wstring name = entry + L"-" + (bundle ? *bundle : std::wstring());
    const std::string narrow(name.begin(), name.end());
    const char* path = std::getenv("ZAVREL_TEST_JOURNAL");
    for (const char* stage : {" begin", " end"}) {
        if (path != nullptr && *path != '\0') appendLine(path, narrow + stage);
        context.LogMessage(Severity::Info, L"Journal: " + name + std::wstring(stage, stage + std::char_traits<char>::length(stage)));
    }
    return 0;
}

}  // namespace

JOURNAL_ACTION InstallDUBundle(std::shared_ptr<IActionContext> context) noexcept try {
    return journal(*context, L"InstallDUBundle");
} catch (...) {
    return 3;
}

JOURNAL_ACTION UninstallDUBundle(std::shared_ptr<IActionContext> context) noexcept try {
    return journal(*context, L"UninstallDUBundle");
} catch (...) {
    return 3;
}
