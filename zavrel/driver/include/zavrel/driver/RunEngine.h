// RunEngine.h — one run of the engine program: from its command line through the start-up
// (options, log, free space, the engine's folders, setup.ini, product id and model, the UI
// properties, the DU index, the property banks and the agent port test) and the first product
// sequence, to the point where the run knows whether the install root is fixed; then the
// single-engine locks, the manifest and a transaction left in progress, the install mode, the
// hand-over to the installed engine, and the features of the run; then the install phase.
//
// Exit codes (the process's, passed on by `setup`):
//   0  the run completed;
//   1  the run ended on an error it detected (and logged), a command-line error, a failed
//      page check of a silent run and a damaged install package (a seed that breaks the seed
//      format, reported with its file and line) included;
//   2  the user cancelled (a page's Cancel, the resume-after-cache question, or declined to
//      resume a transaction left in progress);
//   3  an exception escaped the run (logged before the process ends);
//   4  the run completed, but actions of its install transaction failed (each named at the
//      end of the log, on the terminal and in ErrorsAndWarnings.log); the transaction went on
//      past them, so the product is installed without what they should have done;
//   a run handed over to the installed engine answers that engine's exit code.
// A failed assertion aborts the process (SIGABRT) after its log lines, as everywhere.
//
// Error contract: RunEngine catches every exception and answers kExitException for it, except
// DamagedSeedException (a damaged package is input, not a fault of the run), which answers
// kExitError.
#pragma once

#include <string>
#include <vector>

enum RunExitCode : int {
    kExitCompleted = 0,
    kExitError = 1,
    kExitCancelled = 2,
    kExitException = 3,
    kExitCompletedWithFailedActions = 4,
};

/// Runs the engine over its arguments (element 0 is the program) and answers the exit code.
int RunEngine(const std::vector<std::wstring>& arguments);

/// Switches the logging of every UI text translation on or off for the whole process.
void SetUITextTracing(bool on);
