// OemMain.h — the OEM tool's run from its command line to its exit code: checks, listing,
// console level, description, baselines, one package pipeline per baseline, the merge of
// several baseline runs, and the final banner.
//
// Exit codes: 0 success; 1 command line; 3 invalid description, output folder not creatable or
// no target install state (and any step that left the output broken); 4 to 7 from the package
// pipeline; 8 baselines not computable; 9 a baseline result missing at the merge; 10 a move,
// copy or removal of the merge failed. Never throws.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum OemExitCode : int {
    OemExitSuccess = 0,
    OemExitCommandLine = 1,
    OemExitInvalidInput = 3,
    OemExitBaselineError = 8,
    OemExitMergeOutputMissing = 9,
    OemExitMergeFailed = 10,
};

/// Merges the results of baseline runs 0 to count-1 (output\temp\i\) into the output folder;
/// 0, 9 or 10 (above) after the error line.
int mergeBaselineResults(const std::wstring& outputFolder, std::size_t baselineCount, bool debug);

/// Runs the tool on the arguments (element 0 the program) and answers the exit code.
int OemMain(const std::vector<std::wstring>& arguments, int count);
