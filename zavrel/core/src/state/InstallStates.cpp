// InstallStates.cpp — text names of the installing and installed states.
#include <zavrel/core/state/InstallStates.h>

// Switches on the integer value of the state and returns the enumerator's name as text. A value
// outside the listed ones gives a marked placeholder instead of an exception, so even a bad value
// can be printed.
std::wstring InstallingState::ToString(InstallingState state) {
    switch (static_cast<int>(state)) {
        case NoChange: return L"NoChange";
        case Install: return L"Install";
        case Uninstall: return L"Uninstall";
        case Unknown_Instance: return L"Unknown_Instance";
        case Repair: return L"Repair";
        case Patch: return L"Patch";
        default: return L"*** Unrecognized InstallingState ***";
    }
}

// The fallback text here differs from the name of the Unknown_Instance state, so the two stay
// distinguishable.
std::wstring InstalledState::ToString(InstalledState state) {
    switch (static_cast<int>(state)) {
        case Absent: return L"Absent";
        case Installed: return L"Installed";
        case Unknown_Instance: return L"Unknown_Instance";
        case Broken: return L"Broken";
        case CorruptInventory: return L"CorruptInventory";
        case Install_Incomplete: return L"Install_Incomplete";
        default: return L"UnknownInstalledState";
    }
}
