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
// either manifest) is about to land; with ZAVREL_TEST_KILL_IN_PRUNE = N, as the N-th progress
// report of the cache pruning after the commit reaches the program's monitor (a revision about
// to be removed, or a DU folder done). "whole report" prints "commits <n> prune <m>" at the end.
// ZAVREL_TEST_SCENARIO chooses the new transaction: "install" (the default), "upgrade" (to the
// second revision, WriteSecondRevision), "repair" (the journal DU reinstalled) or "uninstall";
// all but "install" start from the installed product. The scenarios "sample-install",
// "sample-uninstall" and "sample-upgrade" run the same over the sample package
// (runner/SampleMachine.h; the packages written by the test).
#include "runner/SampleMachine.h"
#include "sequence/TransactionMachine.h"

#include <zavrel/core/runner/InstallTransactionRunner.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>

namespace {

int commits = 0;
int killAtCommit = 0;
int pruneReports = 0;
int killInPrune = 0;

std::string Scenario() {
    const char* text = std::getenv("ZAVREL_TEST_SCENARIO");
    return text != nullptr && *text != '\0' ? text : "install";
}

int CountCommit(void*) {
    if (++commits == killAtCommit) std::raise(SIGKILL);
    return 0;
}

/// Installed on every SQLite connection the process opens.
int HookConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, CountCommit, nullptr);
    return SQLITE_OK;
}

/// The caller's monitor of a whole transaction: counts the progress reports of the cache pruning
/// (from its task name on) and raises SIGKILL at the chosen one.
class PruneCountingMonitor final : public IProgressMonitor {
public:
    void beginTask(const std::wstring&, int total) override { total_ = total; }
    int remainingWork() override { return total_ - worked_; }
    void worked(int units) override {
        worked_ += units;
        Report();
    }
    void done() override {}
    void setTaskName(const std::wstring& name) override {
        pruning_ = name.find(L"UncachingDUs") != std::wstring::npos;
    }
    void subTask(const std::wstring& name) override {
        if (!name.empty()) Report();
    }
    bool isCanceled() override { return false; }
    void setCanceled(bool) override {}
    void enableCancel(bool) override {}

private:
    void Report() {
        if (pruning_ && ++pruneReports == killInPrune) std::raise(SIGKILL);
    }
    int total_ = 0;
    int worked_ = 0;
    bool pruning_ = false;
};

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
        const std::string scenario = Scenario();
        const auto current = machine.manifest->GetCurrentProcessedInstallState(false);
        auto reinstall = std::make_shared<std::set<RevisionedID>>();
        std::shared_ptr<IProcessedInstallState> target;
        InstallMode mode = InstallMode::Install;
        if (scenario == "install") {
            target = machine.Target();
        } else if (scenario == "uninstall") {
            target = machine.UninstallTarget();
            mode = InstallMode::Uninstall;
        } else if (scenario == "repair") {
            target = current;
            reinstall->insert(machine.du->getId());
            mode = InstallMode::Repair;
        } else if (scenario == "upgrade") {
            machine.product = machine.manager->GetProductModel(txmachine::kCache + L"p-1.0-core-nu\\2\\");
            if (!machine.product) return txmachine::NothingToResume;
            target = machine.UpgradeTarget(machine.product);
            mode = InstallMode::Upgrade;
        } else {
            return txmachine::NothingToResume;
        }
        machine.UseState(target);
        if (mode != InstallMode::Install)
            machine.installData->SetBaseStatePropertyResolver(
                std::make_shared<PropertyResolver>(current->GetDUIndex(), machine.product));
        const auto delta = InstallCalculator::CalculateDelta(current, target, reinstall, false);
        runner = InstallTransactionRunner::Create(machine.installData, machine.product, machine.manifest, delta,
                                                  machine.manager, current, target, mode, false);
    }
    return runner->Run(std::make_shared<PruneCountingMonitor>()) ? txmachine::Committed : txmachine::Abandoned;
}

/// A whole transaction of the sample package: the unfinished one recovered, else the scenario's.
int RunSampleTransaction(bool resumeOnly, const std::string& scenario) {
    samplemachine::Machine machine;
    if (!machine.Ready()) return 10;
    auto runner = machine.Recover();
    if (!runner) {
        if (resumeOnly) return txmachine::NothingToResume;
        if (scenario == "sample-install") {
            runner = machine.CreateInstall();
        } else if (scenario == "sample-uninstall") {
            runner = machine.CreateUninstall();
        } else if (scenario == "sample-upgrade") {
            machine.product = machine.SecondRevision();
            if (machine.product) runner = machine.CreateInstall(InstallMode::Upgrade);
        }
        if (!runner) return 10;
    }
    return runner->Run(std::make_shared<PruneCountingMonitor>()) ? txmachine::Committed : txmachine::Abandoned;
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
        const char* pruneText = std::getenv("ZAVREL_TEST_KILL_IN_PRUNE");
        killInPrune = pruneText != nullptr ? std::atoi(pruneText) : 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(HookConnection));
    }
    try {
        if (whole && Scenario().rfind("sample-", 0) == 0) {
            const int code = RunSampleTransaction(resumeOnly, Scenario());
            if (argc > 2 && std::strcmp(argv[2], "report") == 0) std::printf("commits %d prune %d\n", commits, pruneReports);
            return code;
        }
        txmachine::Machine machine;
        if (!machine.manifest || !machine.product || !machine.du) return 10;
        if (whole) {
            const int code = RunWholeTransaction(machine, resumeOnly);
            if (argc > 2 && std::strcmp(argv[2], "report") == 0) std::printf("commits %d prune %d\n", commits, pruneReports);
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
