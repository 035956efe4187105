// InstallStates.h — what is installed of a feature, instance or DU (InstalledState) and what
// the run is to do with it (InstallingState), with the text names the log shows.
#pragma once

#include <string>

/// What the run is to do with a feature, instance or DU. The numbers are stored and
/// compared by callers and must not change.
class InstallingState {
public:
    enum Value : int { NoChange = 0, Install = 1, Uninstall = 2, Unknown_Instance = 3, Repair = 4, Patch = 5 };

    constexpr InstallingState() noexcept = default;
    constexpr InstallingState(Value value) noexcept : value_(value) {}  // NOLINT: implicit by design
    constexpr operator Value() const noexcept { return value_; }        // NOLINT: switch and compare

    /// "NoChange", "Install", "Uninstall", "Unknown_Instance", "Repair", "Patch"; any other
    /// value "*** Unrecognized InstallingState ***".
    static std::wstring ToString(InstallingState state);

private:
    Value value_ = NoChange;
};

/// What is installed of a feature or instance.
class InstalledState {
public:
    enum Value : int { Absent = 0, Installed = 1, Unknown_Instance = 2, Broken = 3, CorruptInventory = 4, Install_Incomplete = 5 };

    constexpr InstalledState() noexcept = default;
    constexpr InstalledState(Value value) noexcept : value_(value) {}  // NOLINT: implicit by design
    constexpr operator Value() const noexcept { return value_; }       // NOLINT: switch and compare

    /// "Absent", "Installed", "Unknown_Instance", "Broken", "CorruptInventory",
    /// "Install_Incomplete"; any other value "UnknownInstalledState".
    static std::wstring ToString(InstalledState state);

private:
    Value value_ = Absent;
};
