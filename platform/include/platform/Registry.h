// Registry.h — the Windows registry, kept in the machine database (<root>/machine.sqlite).
//
// Hives: HKLM, HKCU, HKCR and HKU. HKCU is the current user's key below HKU, so both name the
// same data. Key and value names keep the case they were created with and are compared without
// regard to case. The 64-bit view is the default (one 64-bit build); in the 32-bit view keys
// below HKLM\SOFTWARE are redirected to HKLM\SOFTWARE\WOW6432Node, as on 64-bit Windows; the
// other hives are shared by both views. Sub-keys enumerate in the order of their upper-cased
// names, values in the order they were first written. A fresh system root is seeded with the
// values the system reads (the program-files folders).
//
// Several processes may use the registry at once: every call is one SQLite transaction on a
// database in WAL mode and waits while another process writes.
//
// Error contract: every call returns a Windows error number: kErrorSuccess, kErrorFileNotFound
// (key or value missing), kErrorInvalidParameter (empty path component, a value whose data does
// not match its type), kErrorAccessDenied (deleting a key that still has sub-keys, or a hive
// root) or kErrorRegistryIoFailed (the database could not be read or written). Outputs are
// defined only on success.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

inline constexpr std::uint32_t kErrorRegistryIoFailed = 1016;

enum class Hive { LocalMachine, CurrentUser, ClassesRoot, Users };
enum class View { Registry64, Registry32 };

/// Value types with their Windows numbers.
enum class ValueType : std::uint32_t {
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ
    Binary = 3,        // REG_BINARY
    DWord = 4,         // REG_DWORD
    MultiString = 7,   // REG_MULTI_SZ
    QWord = 11,        // REG_QWORD
};

/// A value's type and data. Only the member that belongs to the type is used: `text` for
/// String and ExpandString, `texts` for MultiString, `number` for DWord (32 bits) and QWord,
/// `bytes` for Binary.
struct PLATFORM_API Value {
    ValueType type = ValueType::String;
    std::wstring text;
    std::vector<std::wstring> texts;
    std::uint64_t number = 0;
    std::vector<std::uint8_t> bytes;

    static Value string(std::wstring text, ValueType type = ValueType::String);
    static Value multiString(std::vector<std::wstring> texts);
    static Value dword(std::uint32_t number);
    static Value qword(std::uint64_t number);
    static Value binary(std::vector<std::uint8_t> bytes);
};

/// Key paths are relative to the hive, components separated by backslashes ("SOFTWARE\Maker");
/// the empty path is the hive's root. Value name "" is the key's default value.

/// Creates the key and any missing parents; an existing key is fine.
[[nodiscard]] PLATFORM_API std::uint32_t createKey(Hive hive, std::wstring_view path, View view = View::Registry64);
/// kErrorSuccess when the key exists, else kErrorFileNotFound.
[[nodiscard]] PLATFORM_API std::uint32_t openKey(Hive hive, std::wstring_view path, View view = View::Registry64);
/// Reads a value into `value`.
[[nodiscard]] PLATFORM_API std::uint32_t readValue(Hive hive, std::wstring_view path, std::wstring_view name, Value& value,
                                      View view = View::Registry64);
/// Writes a value, creating the key when it is missing; the value keeps its place in the
/// enumeration when it is overwritten.
[[nodiscard]] PLATFORM_API std::uint32_t writeValue(Hive hive, std::wstring_view path, std::wstring_view name, const Value& value,
                                       View view = View::Registry64);
/// Deletes one value.
[[nodiscard]] PLATFORM_API std::uint32_t deleteValue(Hive hive, std::wstring_view path, std::wstring_view name,
                                        View view = View::Registry64);
/// Deletes a key that has no sub-keys, with its values.
[[nodiscard]] PLATFORM_API std::uint32_t deleteKey(Hive hive, std::wstring_view path, View view = View::Registry64);
/// The names of a key's sub-keys.
[[nodiscard]] PLATFORM_API std::uint32_t enumSubKeys(Hive hive, std::wstring_view path, std::vector<std::wstring>& names,
                                        View view = View::Registry64);
/// The names of a key's values.
[[nodiscard]] PLATFORM_API std::uint32_t enumValues(Hive hive, std::wstring_view path, std::vector<std::wstring>& names,
                                       View view = View::Registry64);

/// Access marks that stand in for a key's security descriptor. A key marked `Deny` refuses
/// openKey and deleteKey with kErrorAccessDenied, as a key whose ACL withholds read access
/// does; `DenyDelete` refuses only deleteKey. Other calls ignore the marks. Tests and tools set
/// them; a fresh key is `Allowed`.
enum class KeyAccess { Allowed = 0, DenyDelete = 1, Deny = 2 };

/// Marks an existing key (kErrorFileNotFound when it is missing).
[[nodiscard]] PLATFORM_API std::uint32_t setKeyAccess(Hive hive, std::wstring_view path, KeyAccess access,
                                         View view = View::Registry64);

}  // namespace platform::registry
