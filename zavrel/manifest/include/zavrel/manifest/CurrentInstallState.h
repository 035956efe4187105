// CurrentInstallState.h — the installed state of a machine, read from its manifest.
//
// Caches: the rows of tables InstallEntry, DURef and DU, the DU-have-info answers and the index
// behind them are loaded on first use and loaded again whenever the manifest's change counter
// has moved, so every answer reflects the manifest at the time of the call. The entry lists,
// instances and installed products are read afresh on every call. The state never writes.
//
// Error contract: a failing statement passes ManifestAccessException through unchanged (the
// caches keep what they held). Rows that break the manifest's rules (an install entry type
// other than "Product" or "Patch", instances of a disabled entry, two entries with one id, a
// negative entry key) are logged and thrown as InstallException
// (SqliteManifest::DamagedManifestCode); the file is left as it is.
//
// Threads: no lock; the constant operations fill the caches, so one state serves one thread
// at a time. Separate states over one manifest are independent.
#pragma once

#include <zavrel/manifest/IInstallState.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/NembraExport.h>

#include <memory>
#include <string>
#include <vector>

class NEMBRA_API CurrentInstallState final : public IInstallState {
public:
    /// A new state over `manifest` (shared, kept for the state's life). `cachedDUBaseFolder` is
    /// the folder of the cached DU bundles, ending with a backslash. A null manifest or an empty
    /// folder is a caller error (assertion).
    static std::shared_ptr<IInstallState> GetCurrentInstallState(std::shared_ptr<IManifestDB> manifest,
                                                                 const std::wstring& cachedDUBaseFolder);

    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override;
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const override;
    std::wstring GetDUFolder(const RevisionedID& du) const override;
    std::vector<std::wstring> GetInstalledProducts() const override;
    ~CurrentInstallState() override;

private:
    class Impl;
    explicit CurrentInstallState(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl;
};
