// Wow64Redirection.h — the file-system redirection of a 32-bit program on 64-bit Windows,
// switched off and back on for the calling thread.
//
// The installer's process counts as the 32-bit program of MachineFacts.h: the functions exist
// unless the machine is posed as a Windows without the emulation layer (queryWow64 answers
// FunctionMissing), and switching the redirection off succeeds only under the emulation layer
// (queryWow64 answers Yes). The state belongs to the calling thread alone; no path mapping
// depends on it here (the emulated machine keeps one system folder per view, ShellFolders.h),
// so the stand-in keeps and reports it, for callers that must restore what they changed.
//
// Error contract: nothing here throws; the two switches answer true on success, as the
// Windows functions answer non-zero.
#pragma once

#include <platform/PlatformExport.h>

namespace platform {

/// The thread's saved state, handed from the switch that turns the redirection off to the
/// one that restores it.
struct Wow64RedirectionState {
    bool wasDisabled = false;
};

/// True when the system has the two switches (a Windows with the emulation layer).
[[nodiscard]] PLATFORM_API bool wow64RedirectionAvailable();
/// Switches the calling thread's redirection off, saving the previous state; false (nothing
/// changed) when the switches are missing or the process does not run under the emulation layer.
[[nodiscard]] PLATFORM_API bool wow64DisableFsRedirection(Wow64RedirectionState& saved);
/// Puts the calling thread's redirection back as `saved` holds it; false when the switches are missing.
[[nodiscard]] PLATFORM_API bool wow64RevertFsRedirection(const Wow64RedirectionState& saved);
/// True while the calling thread has the redirection switched off.
[[nodiscard]] PLATFORM_API bool wow64RedirectionDisabled();

}  // namespace platform
