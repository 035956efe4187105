// InstallMode.h — the mode of an engine run, decided by product detection.
#pragma once

/// The mode of a run. `Unknown` is the mode before product detection has decided it (the
/// first product sequence runs under it). The numbers are logged and must not change.
enum class InstallMode : int {
    Install = 0,
    Uninstall = 1,
    Maintenance = 2,
    Repair = 3,
    Modify = 4,
    Upgrade = 5,
    Unknown = 6,
};
