// ARPEntry.h — one product's entry in the list of installed programs: the key
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{<product code>}" of the machine or the
// current user's hive, its display values and its uninstall command.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/InstallRegistry.h>

#include <cstdint>

namespace uncategorized {

/// Value slots of an entry (0 and 16 are never used).
enum ARPSlot : int {
    kDisplayName = 1,
    kDisplayIcon = 2,
    kDisplayVersion = 3,
    kEstimatedSize = 4,
    kInstallDate = 5,
    kInstallLocation = 6,
    kInstallSource = 7,
    kNoModify = 8,
    kNoRepair = 9,
    kLanguage = 10,
    kHelpLink = 11,
    kPublisher = 12,
    kInfoLink = 13,
    kUpdateLink = 14,
    kLaunchAsUninstall = 15,
    kSlotCount = 17,
};

/// One entry. Write and Remove answer false on failure and leave the Windows error in
/// `lastError` and a description in GetErrorText; the registry class may throw a `long` (5) for
/// a key that withholds access, which the caller handles.
class CARPEntry {
public:
    /// A non-empty install folder gets a trailing "\".
    CARPEntry(const CString& productCode, const CString& installFolder, const CString& productId, bool machineWide);
    virtual ~CARPEntry() = default;

    /// Creates or opens the key and writes every value; true when the key was written and the
    /// version had three or four numbers.
    bool Write();
    /// Deletes the key with all its sub-keys.
    bool Remove();
    /// Whether the key is there (read access).
    bool Exists();

    void SetValue(int slot, const CString& value);
    CString GetErrorText() const { return m_errorText; }
    std::uint32_t lastError = 0;

    /// The key path below the hive.
    CString KeyPath() const;
    /// The uninstall command: "\"<folder>setup.exe\" -u|-i <product id>".
    CString UninstallCommand() const;

private:
    HKEY Hive() const { return m_machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
    bool Fail(const CString& text);

    CInstallRegistry m_registry;
    bool m_machineWide;
    CString m_errorText;
    CString m_productCode;
    CString m_installFolder;
    CString m_productId;
    CStringArray m_values;
};

/// The truth test of the entry's switch arguments: trimmed and lower-cased, "true", "yes", "on"
/// and "1" are true.
bool IsTrueText(const CString& text);

}  // namespace uncategorized
