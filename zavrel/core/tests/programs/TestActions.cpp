// TestActions.cpp — a library of actions for the tests: its entries record what they were
// given through the context, return a chosen result, raise a user error or throw.
//
// Arguments every recording entry reads:
//   "Read"   — names of further arguments, separated by ","; each is read and its answer
//              written to the property "Seen.<name>" ("$" written "_"; "<null>" for no value);
//   "Result" — the result to return, in decimal (0 when empty).
// Each writes "ActionMode" (execute, rollback or cleanup) and logs "TestActions: <mode>".
#include <zavrel/core/action/IActionContext.h>

#include <algorithm>
#include <cstdint>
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
