// InstalledProducts.h — the Windows Installer's record of installed products, as far as the
// installer asks it: the install state of a product code.
//
// The records live in the machine database (<root>/machine.sqlite, table installed_products):
// one row per product code (compared without regard to letter case, as GUID texts are), holding
// the state the product-state query answers. A product with no row is unknown (-1). Tests and
// tools pose a machine with a product installed by recording it.
//
// Error contract: the query answers kProductStateUnknown when the database cannot be read;
// recording returns a Windows error number (kErrorRegistryIoFailed when the database could
// not be written, kErrorAccessDenied when this process may only read it).
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string_view>

namespace platform {

/// Install states as the Windows Installer's product-state query reports them.
inline constexpr int kProductStateUnknown = -1;     ///< no such product
inline constexpr int kProductStateAdvertised = 1;   ///< advertised, not installed
inline constexpr int kProductStateAbsent = 2;       ///< installed for another user
inline constexpr int kProductStateDefault = 5;      ///< installed for the current user

/// The recorded install state of a product code, or kProductStateUnknown.
[[nodiscard]] PLATFORM_API int productState(std::wstring_view productCode);

/// Records (or replaces) the install state of a product code.
PLATFORM_API std::uint32_t recordProductState(std::wstring_view productCode, int state);

/// Removes the record of a product code (no record is not an error).
PLATFORM_API std::uint32_t removeProductRecord(std::wstring_view productCode);

}  // namespace platform
