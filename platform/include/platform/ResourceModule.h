// ResourceModule.h — resources of a loaded library: string tables, typed resources and version
// strings.
//
// Stands in for LoadStringW, FindResourceW / SizeofResource / LoadResource and the version
// information calls. A resource module is a host shared library that exports one table under
// the name kResourceTableSymbol (layout below); `zavrel_resource_module()` in
// cmake/ResourceModule.cmake generates it from a text description. Libraries are loaded with
// SharedLibrary.h ("Name.dll" is "libName.so"); a module handle is SharedLibrary::moduleHandle().
// A null handle means the running program itself.
//
// Error contract: nothing throws; a module without a table, or without the resource asked
// for, answers "not found" (0, null, an empty optional).
#pragma once

#include <platform/PlatformExport.h>
#include <platform/ResourceTable.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::resources {

inline constexpr const char* kResourceTableSymbol = "zavrel_resource_table";
inline constexpr std::uint32_t kResourceTableMagic = 0x5A52544Bu;
/// Resource types used by the system (RT_STRING, RT_HTML).
inline constexpr std::uint32_t kTypeString = 6;
inline constexpr std::uint32_t kTypeHtml = 23;

/// The module's table, or null when it exports none (or a table of another layout).
[[nodiscard]] PLATFORM_API const ZavrelResourceTable* resourceTable(const void* module);

/// The string of that id as stored (not cut), or an empty optional.
[[nodiscard]] PLATFORM_API std::optional<std::u16string_view> findString(const void* module, std::uint32_t id);
/// The same in a table already found (a caller that keeps the table skips the symbol lookup).
[[nodiscard]] PLATFORM_API std::optional<std::u16string_view> findString(const ZavrelResourceTable* table, std::uint32_t id);

/// As LoadStringW: copies at most bufferUnits - 1 units and a terminator; returns the number
/// of units copied, 0 when the string is missing (or empty) or the buffer has no room.
PLATFORM_API int loadString(const void* module, std::uint32_t id, char16_t* buffer, int bufferUnits);

/// As FindResourceW: the resource of that type and numeric id, or null.
[[nodiscard]] PLATFORM_API const ZavrelResource* findResource(const void* module, std::uint32_t id, std::uint32_t type);
/// As SizeofResource: its size in bytes; 0 for null.
[[nodiscard]] PLATFORM_API std::uint32_t sizeofResource(const ZavrelResource* resource);

/// The first "\VarFileInfo\Translation" pair of the module's version information, or an empty
/// optional when it has none.
struct Translation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};
[[nodiscard]] PLATFORM_API std::optional<Translation> versionTranslation(const void* module);
/// As VerQueryValueW of "\StringFileInfo\<llllcccc>\<name>": the version string, or an empty
/// optional when the block (language and code page as 8 hex digits) or name is missing.
[[nodiscard]] PLATFORM_API std::optional<std::u16string> versionString(const void* module, std::u16string_view block,
                                                                      std::u16string_view name);

/// As GetModuleFileNameW: the host path of the module's file (the program's for null), or
/// an empty path.
[[nodiscard]] PLATFORM_API std::filesystem::path moduleFile(const void* module);

/// The module handle of the loaded library (or program: null) that contains `address`, without
/// adding a reference; null also when no loaded file contains it.
[[nodiscard]] PLATFORM_API const void* moduleHandleOf(const void* address);

}  // namespace platform::resources
