// IInstallState.h — the read-only view of what is installed: install entries (products and
// patches, enabled or disabled), their instances and DUs, and DU folders.
//
// The manifest-backed current state, the processed states and the state decorators of the
// migration implement it. Every list result is a list object, never a null pointer; nothing
// is an empty list or an empty text.
#pragma once

#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/manifest/NembraExport.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

/// Kind of an install entry; its text is stored in the manifest's `type` column.
enum class InstallEntryType : int { Product = 0, Patch = 1 };

/// "Patch" for `Patch`, "Product" for every other value.
NEMBRA_API std::wstring InstallEntryTypeToString(InstallEntryType type);
/// `Product` for exactly "Product", `Patch` for exactly "Patch". The manifest's writers store
/// only these two texts: any other is a damaged manifest, logged and thrown as InstallException
/// (code SqliteManifest::DamagedManifestCode).
NEMBRA_API InstallEntryType InstallEntryTypeFromString(const std::wstring& text);

/// One installed product or patch. Identity is the key text (id, oem, product DU id and type
/// joined by "@"); the display name takes no part in equality or order. An aggregate: it is
/// made with designated initializers, so the three texts cannot be given in each other's place.
struct InstallEntry {
    /// id + "@" + oem + "@" + product DU id text + "@" + type text.
    std::wstring GetKey() const {
        return id + L"@" + oem + L"@" + productDU.w_str() + L"@" + InstallEntryTypeToString(type);
    }

    friend bool operator==(const InstallEntry& a, const InstallEntry& b) { return a.GetKey() == b.GetKey(); }
    friend bool operator<(const InstallEntry& a, const InstallEntry& b) { return a.GetKey() < b.GetKey(); }

    std::wstring id;
    std::wstring name;
    std::wstring oem;
    ResolvedID productDU;
    InstallEntryType type = InstallEntryType::Product;
};

using InstallEntryList = std::vector<InstallEntry>;
/// (install entry id, DU revision that entry holds).
using DUHaveInfo = std::pair<std::wstring, RevisionedID>;
using DUHaveInfoList = std::vector<DUHaveInfo>;

class NEMBRA_API IInstallState {
public:
    virtual ~IInstallState() = default;
    /// The install entries that are enabled.
    virtual std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const = 0;
    /// The install entries that are disabled; every entry is in exactly one of the two lists.
    virtual std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const = 0;
    /// The instance ids of an install entry; empty for an unknown or disabled entry.
    virtual std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const = 0;
    /// One pair per install entry and revision holding the DU; the list is shared, read only.
    virtual std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const = 0;
    /// The DUs, with revisions, that an install entry holds; empty for an unknown entry.
    virtual std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const = 0;
    /// The folder of the cached files of a DU revision; empty when the state holds none.
    virtual std::wstring GetDUFolder(const RevisionedID& du) const = 0;
    /// The ids of the installed products.
    virtual std::vector<std::wstring> GetInstalledProducts() const = 0;
};
