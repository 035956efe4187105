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

/// The text of a mode as the manifest stores it in a transaction row ("Install" ... "Upgrade");
/// "Unknown" for `Unknown` and for every value outside the enumeration. Nothing parses it back.
inline const char* ToString(InstallMode mode) {
    switch (mode) {
        case InstallMode::Install: return "Install";
        case InstallMode::Uninstall: return "Uninstall";
        case InstallMode::Maintenance: return "Maintenance";
        case InstallMode::Repair: return "Repair";
        case InstallMode::Modify: return "Modify";
        case InstallMode::Upgrade: return "Upgrade";
        case InstallMode::Unknown: break;
    }
    return "Unknown";
}
