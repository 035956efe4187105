// SimpleUpgradeSteps.h — the condition list of the simple-upgrade actions and the masked form of
// a "machine;port;user;password;authentication" text.
#pragma once

#include <string>

namespace uncategorized {

/// The condition list: "1" (a simple upgrade is wanted), then three flags, each "true" in any
/// letter case: A and B, two releases of the 4.0 line; C, the 11.5 line. Fewer than four pieces:
/// no simple upgrade; pieces after the fourth are ignored.
struct UpgradeConditions {
    bool wanted = false;
    bool flagA = false;
    bool flagB = false;
    bool flagC = false;
    /// A release of the 4.0 line is installed.
    bool line40() const { return flagA || flagB; }
};
UpgradeConditions parseConditions(const std::wstring& text);

/// The system text for the log: everything from the fourth ";"-piece (the password) to the piece
/// before the last shows as "********", so a password that itself holds ";" is hidden whole. A
/// text of three or four pieces shows only the first two (a missing piece moves the password).
std::wstring MaskedSystemText(const std::wstring& text);

}  // namespace uncategorized
