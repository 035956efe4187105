// TransactionChild.cpp — the engine side of the kill test: one run of the small install
// transaction of TransactionMachine.h on the install root under the inherited system root.
//
//   zavrel_core_transaction_child run|resume [report]
//
// "run" starts a new transaction unless the manifest holds an unfinished one, which it resumes;
// "resume" only resumes (exit 4 when there is nothing to resume). With ZAVREL_TEST_KILL_AT = N
// the program raises SIGKILL right after its N-th manifest write. With "report" it prints
// "writes <n>" at the end. It ends with 0 (committed) or 3 (abandoned); 10 when the package
// cannot be loaded, 20 on an exception.
#include "sequence/TransactionMachine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    const bool resumeOnly = argc > 1 && std::strcmp(argv[1], "resume") == 0;
    const char* killText = std::getenv("ZAVREL_TEST_KILL_AT");
    const int killAt = killText != nullptr ? std::atoi(killText) : 0;
    int writes = 0;
    int outcome = 0;
    try {
        txmachine::Machine machine;
        if (!machine.manifest || !machine.product || !machine.du) return 10;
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
