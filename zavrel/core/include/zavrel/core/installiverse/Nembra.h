// Nembra.h — the engine's handle on an install root's main and working manifests.
//
// Not the manifest library of the same name: this is the one object through which the engine
// reads and writes both manifest files of the install root it installs to.
#pragma once

#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/RevisionedID.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IManifestDB;
class IInstallModelManager;
class IProcessedInstallState;
class IPropertyBank;
class IPropertyAttributeProvider;
class InstallData;
class IStringResolver;

/// The key under which the bank before the DU sequences ran is cached.
inline constexpr const wchar_t* kPreExecuteKey = L"pre-execute";

/// Created only by InstalliverseHelper::OpenManifest and held by shared pointer.
class Nembra {
public:
    Nembra(std::shared_ptr<IManifestDB> currentManifest, std::shared_ptr<IManifestDB> workingManifest,
           std::shared_ptr<IInstallModelManager> modelManager, std::wstring installRoot, bool debug);

    std::shared_ptr<IManifestDB> GetCurrentManifest() const { return currentManifest_; }
    std::shared_ptr<IManifestDB> GetWorkingManifest() const { return workingManifest_; }
    const std::wstring& GetInstallRoot() const { return installRoot_; }

    /// Converts the main manifest (not the working one) to the latest layout, inside the
    /// transaction point "ConvertToLatestSchema".
    bool ConvertToLatestSchema();

    // Transaction property banks, kept in the working manifest with their values protected for
    // the current user.
    void CachePreExecuteProperties(const std::shared_ptr<IPropertyBank>& propertyBank, bool isInstall);
    /// A new bank of the rows cached under `key` for that direction; empty (never null) when there
    /// are none. A value that does not open for this user fails the load (CachedPropertyException)
    /// after an Error line naming the element; nothing is returned.
    std::shared_ptr<IPropertyBank> GetCachedProperties(const std::wstring& key, bool isInstall);
    std::shared_ptr<IPropertyBank> GetPreExecuteProperties(bool isInstall);

    // DU properties, kept in the main manifest from one run to the next.
    /// Before the commit: forgets the properties of DUs the target state no longer holds in any
    /// revision, then adds or changes, inside "UpdateDUProperties", every bank property scoped to
    /// a DU of the target state that has a declaration and is not secret (hidden, or named as a
    /// password): those never reach the manifest.
    void UpdateDUProperties(const std::shared_ptr<IPropertyBank>& propBank,
                            const std::shared_ptr<const std::vector<RevisionedID>>& dusToUninstall,
                            const std::shared_ptr<IProcessedInstallState>& targetProcessedInstallState,
                            const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider);
    void RemoveDUProperties(const RefID& duRefId);
    /// The cached DU properties of the listed DUs (every DU for a null set), each qualified with
    /// its DU's reference id; a cached reboot request of the core DU loads as "false".
    std::shared_ptr<IPropertyBank> LoadCachedDUProperties(const std::shared_ptr<const std::set<RefID>>& refIds);

    // What the manifests say is installed.
    std::shared_ptr<IProcessedInstallState> GetCurrentProcessedInstallState(bool refresh);
    std::shared_ptr<IProcessedInstallState> GetWorkingProcessedInstallState();
    std::shared_ptr<std::set<RevisionedID>> GetManifestInstalledDUIds() const;

    /// Rewrites "InstallData\\inventory.txt": one line per installed product (name, revision of
    /// its installed product DU, language packs, instances) and, while the last transaction is
    /// not committed, a line for the product it is installing. Rows it does not understand are
    /// logged and left out.
    void WriteInventory(const std::shared_ptr<IStringResolver>& stringResolver,
                        const std::shared_ptr<IInstallModelManager>& modelManager);

private:
    std::shared_ptr<IManifestDB> currentManifest_;
    std::shared_ptr<IManifestDB> workingManifest_;
    std::shared_ptr<IProcessedInstallState> currentProcessedState_;
    std::shared_ptr<IProcessedInstallState> workingProcessedState_;
    std::shared_ptr<IInstallModelManager> modelManager_;
    std::wstring installRoot_;
    bool debug_;
};

namespace InstalliverseHelper {

/// Opens (creating when missing) both manifests of the root. Empty when either cannot be opened
/// (Error line) or when either records another installiverse id (the conflict message is shown
/// through installData's message dialog provider).
std::shared_ptr<Nembra> OpenManifest(const std::wstring& installRoot, const std::shared_ptr<InstallData>& installData,
                                     const std::shared_ptr<IInstallModelManager>& modelManager,
                                     const std::wstring& installiverseId, bool& manifestExisted, bool debug);

/// Closes this process's connections to both manifest files of the root (before they are deleted
/// or copied). A root without manifest files is left alone.
void CloseManifestDBs(const std::wstring& installRoot);

/// Writes every property of the bank, protected, under `key` for the direction, inside the
/// transaction point "CacheProperties": all rows or none.
void CacheProperties(const std::shared_ptr<IPropertyBank>& propertyBank, const std::wstring& key, bool isInstall,
                     const std::shared_ptr<IManifestDB>& manifest);

/// Writes the lines in key order, each piece after the other, each line ended by "\r\n".
void WriteInventoryFile(const std::map<std::wstring, std::vector<std::wstring>>& lines, const std::wstring& installRoot);

}  // namespace InstalliverseHelper
