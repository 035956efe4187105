// TestActions.cpp — a library of actions for the tests: its entries record what they were
// given through the context, return a chosen result, raise a user error or throw.
//
// Arguments every recording entry reads:
//   "Read"   — names of further arguments, separated by ","; each is read and its answer
//              written to the property "Seen.<name>" ("$" written "_"; "<null>" for no value);
//   "Result" — the result to return, in decimal (0 when empty).
// Each writes "ActionMode" (execute, rollback or cleanup) and logs "TestActions: <mode>".
#include <zavrel/core/action/IActionContext.h>
#include <zavrel/core/action/ISecretValues.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

#define TEST_ACTION extern "C" __attribute__((visibility("default"))) std::int32_t

namespace {

std::wstring argument(IActionContext& context, const std::wstring& name) {
    const auto value = context.GetArgument(name);
    return value ? *value : std::wstring();
}

std::int32_t record(std::shared_ptr<IActionContext> context, const std::wstring& mode) {
    context->LogMessage(Severity::Info, L"TestActions: " + mode);
    context->SetProperty(L"ActionMode", mode);
    const std::wstring names = argument(*context, L"Read");
    std::size_t start = 0;
    while (start < names.size()) {
        const std::size_t end = std::min(names.find(L',', start), names.size());
        const std::wstring name = names.substr(start, end - start);
        if (!name.empty()) {
            const auto value = context->GetArgument(name);
            std::wstring key = name;  // "$" would make the property name a scoped id
            std::replace(key.begin(), key.end(), L'$', L'_');
            context->SetProperty(L"Seen." + key, value ? *value : L"<null>");
        }
        start = end + 1;
    }
    const std::wstring result = argument(*context, L"Result");
    return result.empty() ? 0 : static_cast<std::int32_t>(std::stol(result));
}

}  // namespace

TEST_ACTION RecordExecute(std::shared_ptr<IActionContext> context) { return record(std::move(context), L"execute"); }
TEST_ACTION RecordRollback(std::shared_ptr<IActionContext> context) { return record(std::move(context), L"rollback"); }
TEST_ACTION RecordCleanup(std::shared_ptr<IActionContext> context) { return record(std::move(context), L"cleanup"); }

/// Reports half the work done and writes "Canceled" (true or false).
TEST_ACTION ReportProgress(std::shared_ptr<IActionContext> context) {
    context->PercentComplete(50);
    context->SetProperty(L"Canceled", context->IsCanceled() ? L"true" : L"false");
    return 0;
}

/// Raises the user error "Disk is full" with the detail "C:\" and the flags 4; fails.
TEST_ACTION RaiseUserError(std::shared_ptr<IActionContext> context) {
    auto handler = std::dynamic_pointer_cast<IUserErrorHandler>(context);
    if (!handler) return 3;
    handler->RaiseUserError(L"Disk is full", std::make_shared<std::list<std::wstring>>(std::list<std::wstring>{L"C:\\"}), 4);
    return 1;
}

/// Throws, so the tests see what reaches the caller of the executor.
TEST_ACTION Throw(std::shared_ptr<IActionContext>) { throw std::runtime_error("TestActions: thrown on request"); }

// Journal entries: for the transaction tests, each run appends "<Name> <mode> begin" and, once
// done, "<Name> <mode> end" to the file named by ZAVREL_TEST_JOURNAL (each line flushed to disk),
// and writes the property "<Name>.<mode>" = "done". With ZAVREL_TEST_HANG_AT = N, the run that
// writes the N-th "begin" line of the journal creates "<journal>.hanging" and never returns (the
// test kills the process). The result is the argument "Result", or R on execute when
// ZAVREL_TEST_RESULT_AT is "<Name>:R" ("<Name>:throw" throws instead).
namespace {

void appendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) {
        // nothing to do: the test sees the missing line
    }
    ::fsync(fd);
    ::close(fd);
}

int countBegins(const std::string& path) {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.size() >= 6 && line.compare(line.size() - 6, 6, " begin") == 0) ++count;
    return count;
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::int32_t journal(std::shared_ptr<IActionContext> context, const std::string& mode) {
    const std::string name = narrow(argument(*context, L"Name"));
    const char* path = std::getenv("ZAVREL_TEST_JOURNAL");
    if (path != nullptr && *path != '\0') {
        appendLine(path, name + " " + mode + " begin");
        const char* hangAt = std::getenv("ZAVREL_TEST_HANG_AT");
        if (hangAt != nullptr && *hangAt != '\0' && countBegins(path) == std::atoi(hangAt)) {
            appendLine(std::string(path) + ".hanging", name);
            for (;;) ::pause();
        }
        appendLine(path, name + " " + mode + " end");
    }
    context->SetProperty(std::wstring(name.begin(), name.end()) + L"." + std::wstring(mode.begin(), mode.end()), L"done");
    // "<name>:<result>": the execute run of that action returns the result.
    const char* resultAt = std::getenv("ZAVREL_TEST_RESULT_AT");
    if (mode == "execute" && resultAt != nullptr) {
        const std::string rule = resultAt;
        const auto colon = rule.find(':');
        if (colon != std::string::npos && rule.substr(0, colon) == name) {
            if (rule.substr(colon + 1) == "throw") throw std::runtime_error("TestActions: " + name + " thrown on request");
            return std::atoi(rule.c_str() + colon + 1);
        }
    }
    const std::wstring result = argument(*context, L"Result");
    return result.empty() ? 0 : static_cast<std::int32_t>(std::stol(result));
}

}  // namespace

TEST_ACTION JournalExecute(std::shared_ptr<IActionContext> context) { return journal(std::move(context), "execute"); }
TEST_ACTION JournalRollback(std::shared_ptr<IActionContext> context) { return journal(std::move(context), "rollback"); }

/// Writes "Out": the values the context says must stay hidden, joined by ";" ("<none>" when the
/// context cannot say).
TEST_ACTION WriteSecrets(std::shared_ptr<IActionContext> context) {
    auto secrets = std::dynamic_pointer_cast<ISecretValues>(context);
    std::wstring joined = L"<none>";
    if (secrets) {
        joined.clear();
        const auto values = secrets->GetSecretValues();
        for (const std::wstring& value : *values) joined += (joined.empty() ? L"" : L";") + value;
    }
    context->SetProperty(L"Out", joined);
    return 0;
}

/// Writes the output "Out" (twice: first "first", then the argument "Value") and an unmapped
/// output "Stray".
TEST_ACTION WriteOutputs(std::shared_ptr<IActionContext> context) {
    context->SetProperty(L"Out", L"first");
    context->SetProperty(L"Out", argument(*context, L"Value"));
    context->SetProperty(L"Stray", L"x");
    return 0;
}
