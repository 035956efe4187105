// TransactionChild.cpp — the engine side of the kill test: one run of the small install
// transaction of TransactionMachine.h on the install root under the inherited system root.
//
//   zavrel_core_transaction_child run|resume [report]
//   zavrel_core_transaction_child whole|whole-resume
//
// "run" starts a new transaction unless the manifest holds an unfinished one, which it resumes;
// "resume" only resumes (exit 4 when there is nothing to resume). With ZAVREL_TEST_KILL_AT = N
// the program raises SIGKILL right after its N-th manifest write. With "report" it prints
// "writes <n>" at the end. It ends with 0 (committed) or 3 (abandoned); 10 when the package
// cannot be loaded, 20 on an exception.
//
// "whole" runs the same install as a whole transaction through InstallTransactionRunner
// (recovering an unfinished one first); "whole-resume" only recovers and resumes.
// With ZAVREL_TEST_KILL_AT_COMMIT = N, the program raises SIGKILL as its N-th SQLite commit (of
// either manifest) is about to land; "whole report" prints "commits <n>" at the end.
#include "sequence/TransactionMachine.h"

#include <zavrel/core/runner/InstallTransactionRunner.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

int commits = 0;
int killAtCommit = 0;

int CountCommit(void*) {
    if (++commits == killAtCommit) std::raise(SIGKILL);
    return 0;
}

/// Installed on every SQLite connection the process opens.
int HookConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, CountCommit, nullptr);
    return SQLITE_OK;
}

txmachine::RunOutcome RunWholeTransaction(txmachine::Machine& machine, bool resumeOnly) {
    auto specials = std::make_shared<BasicPropertyBank>();
    specials->setValue(L"$user.name", L"user");
    specials->setValue(L"$zavrel$folder", txmachine::kEngineFolder);
    machine.installData->SetSpecialPropBank(specials);
    machine.installData->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", txmachine::kRoot);
    auto runner = InstallTransactionRunner::Recover(machine.manifest, machine.installData, machine.manager);
    if (runner) {
        machine.UseState(runner->GetTargetState());
    } else {
        if (resumeOnly) return txmachine::NothingToResume;
        const auto current = machine.manifest->GetCurrentProcessedInstallState(false);
        const auto target = machine.Target();
        machine.UseState(target);
        const auto delta = InstallCalculator::CalculateDelta(current, target,
                                                             std::make_shared<const std::set<RevisionedID>>(), false);
        runner = InstallTransactionRunner::Create(machine.installData, machine.product, machine.manifest, delta,
                                                  machine.manager, current, target, InstallMode::Install, false);
    }
    return runner->Run(CreateSilentProgressMonitor()) ? txmachine::Committed : txmachine::Abandoned;
}

}  // namespace

int main(int argc, char** argv) {
    const bool whole = argc > 1 && std::strncmp(argv[1], "whole", 5) == 0;
    const bool resumeOnly = argc > 1 && (std::strcmp(argv[1], "resume") == 0 || std::strcmp(argv[1], "whole-resume") == 0);
    const char* killText = std::getenv("ZAVREL_TEST_KILL_AT");
    const int killAt = killText != nullptr ? std::atoi(killText) : 0;
    int writes = 0;
    int outcome = 0;
    if (whole) {
        const char* commitText = std::getenv("ZAVREL_TEST_KILL_AT_COMMIT");
        killAtCommit = commitText != nullptr ? std::atoi(commitText) : 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(HookConnection));
    }
    try {
        txmachine::Machine machine;
        if (!machine.manifest || !machine.product || !machine.du) return 10;
        if (whole) {
            const int code = RunWholeTransaction(machine, resumeOnly);
            if (argc > 2 && std::strcmp(argv[2], "report") == 0) std::printf("commits %d\n", commits);
            return code;
        }
        outcome = txmachine::RunTransaction(machine, resumeOnly, [&](int n) {
            writes = n;
            if (n == killAt) std::raise(SIGKILL);
        });
    } catch (const std::exception& e) {
        std::printf("exception %s\n", e.what());
        return 20;
    }
    if (argc > 2 && std::strcmp(argv[2], "report") == 0) std::printf("writes %d\n", writes);
    return outcome;
}
