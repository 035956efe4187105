// InstallRegistry.h — the registry class of the helper library: one object holds one open key.
//
// Error contract: members that call the registry leave the call's Windows result as the
// thread's last error (GetLastError below), success included; the enumerations leave it only on
// failure, and the final deletion of a key in DeleteKey stores nothing. Opening a key that
// withholds access (OpenKey, DeleteKey and the walk below it, searchRegistry) throws a `long`
// holding 5 and leaves the object with no open key; every other failure is a false result.
// A full path names its hive by one of the seven full hive names (any letter case), a
// backslash and the sub-path; anything else fails with 87.
//
// Views: access bit 0x100 (KEY_WOW64_64KEY) opens the 64-bit view, 0x200 (KEY_WOW64_32KEY) the
// 32-bit view; without either a key opens in the view of the key it is opened below, the
// 64-bit view for a hive. Raw data (GetValue, SetValue) are UTF-16 code units, one per wchar_t,
// with sizes in bytes as Windows counts them.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <platform/LastError.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// An open registry key or one of the predefined hive keys.
struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});
inline HKEY const HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(std::uintptr_t{0x80000004});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(std::uintptr_t{0x80000005});
inline HKEY const HKEY_DYN_DATA = reinterpret_cast<HKEY>(std::uintptr_t{0x80000006});

inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD KEY_WOW64_64KEY = 0x100;
inline constexpr DWORD KEY_WOW64_32KEY = 0x200;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;

/// The calling thread's last-error value.
inline DWORD GetLastError() { return platform::lastError(); }
inline void SetLastError(DWORD code) { platform::setLastError(code); }

class TIVOLT_API CInstallRegistry {
public:
    static constexpr int RegistrySearchType_Directory = 0;
    static constexpr int RegistrySearchType_FileName = 1;
    static constexpr int RegistrySearchType_RawValue = 2;
    static constexpr int RegistrySearchType_64bit = 16;

    CInstallRegistry();
    /// The copy owns its own handles to the same keys.
    CInstallRegistry(const CInstallRegistry& other);
    CInstallRegistry& operator=(const CInstallRegistry& other);
    ~CInstallRegistry();

    /// Opens `subPath` below `root` (a hive or another object's open key).
    bool OpenKey(HKEY root, const CString& subPath, DWORD access);
    bool OpenKey(const CString& fullPath, DWORD access);
    /// Creates or opens the key with all access; no exception on access denied.
    bool CreateKey(HKEY root, const CString& subPath);
    bool CreateKey(HKEY root, const CString& subPath, bool use64BitView);
    bool CreateKey(const CString& fullPath);
    /// Deletes the key with every sub-key below it; true only when all went.
    bool DeleteKey(HKEY root, const CString& subPath);
    bool DeleteKey(const CString& fullPath);

    /// Values of the open key; an empty name is the key's default value.
    bool GetString(const CString& name, CString& value);
    /// REG_SZ as it is, REG_EXPAND_SZ expanded; any other type fails.
    bool GetPathString(const CString& name, CString& value);
    bool SetString(const CString& name, const CString& value, bool expandable = false);
    bool GetDWord(const CString& name, DWORD* value);
    bool SetDWord(const CString& name, DWORD value);
    bool GetMultiString(const CString& name, CStringArray& values);
    bool SetMultiString(const CString& name, CStringArray& values);
    /// The raw value: `data` holds the characters before the first NUL of the data.
    bool GetValue(const CString& name, CString* data, DWORD* type, DWORD* size);
    /// Writes `size` bytes of `data` under `type` (string, expandable, multi-string, DWORD,
    /// QWORD and binary types; others fail with 87, which the registry here does not keep).
    bool SetValue(const CString& name, const wchar_t* data, DWORD type, DWORD size);
    bool DeleteValue(const CString& name);

    /// The next sub-key (value) name; `restart` starts at the first. False with last error 259
    /// after the last.
    bool EnumKeys(CString& name, bool restart);
    bool EnumValues(CString& name, bool restart);

    HKEY GetHKEY() const { return key_.get(); }
    const CString& GetKeyPath() const { return keyPath_; }
    DWORD GetLastValueType() const { return lastValueType_; }
    /// Closes the keys the object holds.
    void CloseKeys();

    /// One value as text for the registry-search actions: a DWORD in signed decimal, any other
    /// type its characters before the first NUL; empty when the key or value cannot be read.
    /// Bit 16 of the search type (decimal text) reads the 64-bit view.
    static CString searchRegistry(CString keyPath, CString valueName, CString searchType);

private:
    /// Closes the keys held, after `root` (which may be the key held) has been used.
    TIVOLT_NO_EXPORT bool reopenBelow(HKEY root, const CString& subPath, DWORD access, bool create);
    TIVOLT_NO_EXPORT bool openBelow(HKEY root, const CString& subPath, DWORD access, bool create);
    TIVOLT_NO_EXPORT bool splitFullPath(const CString& fullPath, HKEY& hive, CString& subPath);
    bool DeleteSubKeys();
    static bool HiveStr2HKEY(const CString& name, HKEY& hive);
    static bool HiveHKEY2Str(HKEY hive, CString& name);

    std::unique_ptr<HKEY__> root_;
    std::unique_ptr<HKEY__> key_;
    CString keyPath_;
    DWORD lastValueType_ = 0;
    DWORD keyIndex_ = 0;
    DWORD valueIndex_ = 0;
    // Names read at the first step of an enumeration, walked by the indexes.
    std::vector<std::wstring> keyNames_;
    std::vector<std::wstring> valueNames_;
};
