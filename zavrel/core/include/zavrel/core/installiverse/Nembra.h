// Nembra.h — the engine's handle on an install root's main and working manifests.
//
// Not the manifest library of the same name: this is the one object through which the engine
// reads and writes both manifest files of the install root it installs to.
#pragma once

#include <zavrel/core/InstallMode.h>
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/manifest/ManifestRecords.h>
#include <zavrel/shared/InstallException.h>

#include <cstdint>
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
class IInstallDelta;
namespace InstallModel {
class IProduct;
}

/// Manifest rows that break the transaction protocol (a committed or missing transaction handed
/// to a commit, an abandonment or a resume; an element committed twice; an unknown DU action
/// type; recorded coordinates that name no element of the sequence). The operation logged why
/// at Error and changed nothing.
class TransactionProtocolException : public InstallException {
public:
    static constexpr int Code = 2315;
    TransactionProtocolException() noexcept : InstallException(Code) {}
};

namespace InstalliverseHelper {
/// The summary of an unfinished transaction.
struct TransactionSimpleInfo {
    std::wstring transactionId;  ///< decimal key of its DUTransaction row
    RevisionedID productId;
    std::wstring installUserId;
};
}  // namespace InstalliverseHelper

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
    /// Every key's bank for that direction from one read of the table (as GetCachedProperties
    /// gives each), for a recovery that needs the banks of many elements.
    std::map<std::wstring, std::shared_ptr<IPropertyBank>> GetAllCachedProperties(bool isInstall);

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

    // The transaction protocol (NembraTransaction.cpp, docs/transaction.md). Order for one
    // transaction: RegisterCurrentTransaction; per sequence element
    // RegisterCurrentTransactionElement before it and CommitCurrentTransactionElement after it,
    // where a completion followed by the next element's start is the single write
    // CommitCurrentTransactionElementAndRegisterNext; then UpdateDUProperties and
    // CommitCurrentTransaction, or AbandonCurrentTransaction.

    /// Empties the working manifest, writes the target state and the bank ("pre-execute") into
    /// it, then adds the transaction row (committed 0), one history row per DU (reused when the
    /// revision has one) and its DU actions, uninstalls first, to the main manifest inside
    /// "RegisterCurrentTransaction", and rewrites the inventory. Returns the transaction id.
    std::wstring RegisterCurrentTransaction(InstallMode mode, const RevisionedID& productId,
                                            const std::shared_ptr<IProcessedInstallState>& targetInstallState,
                                            const std::shared_ptr<const IInstallDelta>& installDelta,
                                            const std::wstring& installUserId, const std::wstring& setupLanguage,
                                            const std::shared_ptr<IPropertyBank>& propertyBank,
                                            const std::shared_ptr<IStringResolver>& stringResolver, bool isInstall);
    /// The working manifest's install-state tables become the target state (from the main
    /// manifest's state), inside "CacheTargetInstallState".
    void CacheTargetInstallState(const std::shared_ptr<IProcessedInstallState>& targetInstallState);
    /// Records an element as started (done 0, attempt count 1). The same element in the same
    /// direction twice fails with ManifestAccessException.
    void RegisterCurrentTransactionElement(const std::wstring& coordinates, bool isInstall, bool isForward);
    /// Marks the latest element done and, for a forward element, caches the bank under its
    /// coordinates, in one transaction point. Reads only the latest row (kept by the handle).
    /// No element, or a latest element already done: TransactionProtocolException.
    void CommitCurrentTransactionElement(const std::shared_ptr<IPropertyBank>& propertyBank);
    /// CommitCurrentTransactionElement(propertyBank) and then
    /// RegisterCurrentTransactionElement(coordinates, isInstall, isForward) in one SQLite
    /// transaction of the working manifest (the registration's point nested in the commit's):
    /// one durable commit where the two operations make two. Fails as they do; when only the
    /// registration is refused, the completion is still committed and the registration's error
    /// is thrown, as if the two had run one after the other.
    void CommitCurrentTransactionElementAndRegisterNext(const std::shared_ptr<IPropertyBank>& propertyBank,
                                                        const std::wstring& coordinates, bool isInstall,
                                                        bool isForward);
    /// Writes the target state into the main manifest, refreshes the names of newly installed
    /// product entries and, as the last statement of "CommitCurrentTransaction", marks the
    /// transaction `transactionId` committed: a failure on the way leaves it uncommitted and
    /// resumable, with none of the state rows written. Then rewrites the inventory and empties
    /// the working manifest. `transactionId` must name the last transaction, not committed
    /// (else TransactionProtocolException, nothing written).
    void CommitCurrentTransaction(const std::wstring& transactionId,
                                  const std::shared_ptr<const IInstallDelta>& installDelta,
                                  const std::shared_ptr<IStringResolver>& stringResolver,
                                  const std::shared_ptr<InstallModel::IProduct>& product);
    /// Removes the last transaction (not committed) and its DU actions inside
    /// "AbandonCurrentTransaction", rewrites the inventory from the installed state and empties
    /// the working manifest. No transaction, or a committed last one: TransactionProtocolException.
    void AbandonCurrentTransaction();
    /// Empties the working manifest when it still holds rows although the main manifest
    /// records no unfinished transaction: what a commit or an abandonment left when its run
    /// stopped before emptying it. True when there were such rows; false, changing nothing,
    /// when there were none or a transaction is unfinished (its rows are needed to resume it).
    bool DiscardFinishedTransactionRows();
    /// The last transaction when it is not committed; null otherwise.
    std::shared_ptr<InstalliverseHelper::TransactionSimpleInfo> GetLastTransactionInfo() const;
    /// The latest element of the working manifest; false (outputs untouched) when there is none.
    bool GetLastTransactionElement(std::wstring& coordinates, bool& isInstall, bool& isForward, bool& done);
    /// The DUs the transaction both uninstalls and installs. A DU action of another type than
    /// "install" or "uninstall" (letter case ignored) is logged and thrown as
    /// TransactionProtocolException.
    std::shared_ptr<std::set<RevisionedID>> GetReinstalledDUIds(const std::wstring& transactionId) const;

    /// Rewrites "InstallData\\inventory.txt": one line per installed product (name, revision of
    /// its installed product DU, language packs, instances) and, while the last transaction is
    /// not committed, a line for the product it is installing. Rows it does not understand are
    /// logged and left out.
    void WriteInventory(const std::shared_ptr<IStringResolver>& stringResolver,
                        const std::shared_ptr<IInstallModelManager>& modelManager);
    /// Rewrites "InstallData\inventory.txt" from the installed state: what it shows while no
    /// transaction is in progress, when the working manifest holds nothing.
    void WriteInstalledInventory();

private:
    void WriteInventoryFrom(const std::shared_ptr<IProcessedInstallState>& state,
                            const std::shared_ptr<IStringResolver>& stringResolver,
                            const std::shared_ptr<IInstallModelManager>& modelManager);
    void ResetWorkingManifest();
    std::shared_ptr<ManifestTransactionElement> LatestElement();
    /// Marks the latest element done (caching the bank of a forward one) and, with `next`,
    /// adds that element in the same transaction point.
    void CommitElement(const std::shared_ptr<IPropertyBank>& propertyBank, const ManifestTransactionElement* next);

    std::shared_ptr<IManifestDB> currentManifest_;
    std::shared_ptr<IManifestDB> workingManifest_;
    std::shared_ptr<IProcessedInstallState> currentProcessedState_;
    std::shared_ptr<IProcessedInstallState> workingProcessedState_;
    std::shared_ptr<IInstallModelManager> modelManager_;
    std::wstring installRoot_;
    bool debug_;
    /// The latest element row of the working manifest as this handle last wrote or read it;
    /// unset until known (read once from the file) and after the working manifest is emptied.
    bool lastElementKnown_ = false;
    std::shared_ptr<ManifestTransactionElement> lastElement_;
    std::uint64_t lastElementStamp_ = 0;  ///< the working manifest's change counter when it was known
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
