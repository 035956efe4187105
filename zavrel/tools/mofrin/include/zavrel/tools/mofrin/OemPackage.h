// OemPackage.h — the package pipeline: one install package turned into its OEM form in an output
// folder, for one baseline (the earlier installers the package is installed over).
#pragma once

#include <zavrel/tools/oemparser/OemDeltaParser.h>

#include <string>
#include <vector>

/// Results of ProcessOemPackage; they become the tool's exit code.
enum OemPackageResult : int {
    OemPackageSucceeded = 0,
    /// No install state for a baseline or the package, or a step that left the output broken.
    OemPackageNoTargetState = 3,
    OemPackageNoPatchDelta = 4,
    OemPackageNoBaseline = 5,
    OemPackageValidationFailed = 6,
    OemPackageNoProductDU = 7,
};

/// Writes the OEM form of the package into the output folder (with `generate` false, the product
/// DUs are still changed in the output but every other copy is only reported and no DU is
/// renamed). Never throws: a failure is reported on the console and answered with its code.
/// Nothing written before a failure is removed.
int ProcessOemPackage(const std::wstring& outputFolder, const std::vector<std::wstring>& baseline,
                      const OemParser::OemDeltaPair& deltas, const std::wstring& packageFolder, bool generate);
