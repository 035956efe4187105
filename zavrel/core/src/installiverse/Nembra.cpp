/*
 * Opens the pair of manifests behind a Nembra and serves what is stored in them: cached
 * properties, processed install states and the cleanup of leftover rows. Transaction properties
 * live in the working manifest, where CacheProperties stores each value protected and hex-encoded
 * and the readers reverse both steps; DU properties and installed DUs come from the current
 * manifest. Each manifest has a processed state that is computed on first request and then shared,
 * so code that changes a manifest must also drop or refresh the matching state.
 */
#include <zavrel/core/installiverse/Nembra.h>

#include <zavrel/core/installiverse/CachedPropertyException.h>
#include <zavrel/core/installiverse/InstallRootPaths.h>
#include <zavrel/core/installiverse/ManifestSavepointScope.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/util/InstallDataOwnership.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/DataProtection.h>
#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include "installiverse/CurrentProcessedInstallState.h"

#include <filesystem>

namespace {

constexpr const wchar_t* kRebootProperty = L"setup.core.prime-4.0-core$InstallNeedsReboot";

std::wstring ToHex(const std::string& bytes) {
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(bytes.size() * 2);
    // The unsigned type matters: a byte of 0x80 or above held in a signed char would shift to a
    // negative index. Byte 0x4f becomes "4f", high half first.
    for (const unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 0x0f]);
    }
    return text;
}

// Reverses ToHex and accepts only the lowercase digits it writes. "4f" gives (4 << 4) | 15 = 79.
// Odd lengths and other characters return false, and `bytes` may then hold a decoded prefix that
// callers must ignore; empty text succeeds with no bytes.
bool FromHex(const std::wstring& text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 2 != 0) return false;
    auto nibble = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<char>((high << 4) | low));
    }
    return true;
}

// The protected form of a value: the user's data protection over its UTF-8 bytes, as hex text.
std::wstring Protect(const std::wstring& id, const std::wstring& value) {
    std::string sealed;
    // A value that cannot be protected stops the operation instead of being stored in plain form.
    // The log names the property but leaves out its value.
    if (!platform::protectData(platform::toUtf8(value), sealed)) {
        InstallLog::Error(L"Could not protect the value of property " + id + L" for the current user");
        throw CachedPropertyException();
    }
    return ToHex(sealed);
}

// The error_code overload reports a failed lookup as "does not exist" instead of throwing.
bool FileExists(const std::wstring& windowsPath) {
    std::error_code error;
    return std::filesystem::exists(platform::toHostPath(windowsPath), error);
}

}  // namespace

Nembra::Nembra(std::shared_ptr<IManifestDB> currentManifest, std::shared_ptr<IManifestDB> workingManifest,
               std::shared_ptr<IInstallModelManager> modelManager, std::wstring installRoot, bool debug)
    : currentManifest_(std::move(currentManifest)),
      workingManifest_(std::move(workingManifest)),
      modelManager_(std::move(modelManager)),
      installRoot_(std::move(installRoot)),
      debug_(debug) {}

// Returns the manifest's own answer on whether it converted. If the conversion throws, the
// unreleased savepoint rolls its writes back.
bool Nembra::ConvertToLatestSchema() {
    INSTALL_ASSERT_MSG(currentManifest_ != nullptr, L"currentManifest");
    ManifestSavepointScope savepoint(currentManifest_, L"ConvertToLatestSchema");
    const bool converted = currentManifest_->ConvertToLatestSchema();
    savepoint.Release();  // a conversion the file refuses is a failure, not done
    return converted;
}

void Nembra::CachePreExecuteProperties(const std::shared_ptr<IPropertyBank>& propertyBank, bool isInstall) {
    ManifestSavepointScope savepoint(workingManifest_, L"CachePreExecuteProperties");
    // CacheProperties opens its own point inside this one, so its rows become durable only when
    // the enclosing point is released.
    InstalliverseHelper::CacheProperties(propertyBank, kPreExecuteKey, isInstall, workingManifest_);
    savepoint.Release();  // a write the file refuses is a failure, not done
}

// Collects the rows of one element and one direction into a new bank, which is empty if none
// match. A single value that cannot be opened throws, so callers never work with a partly loaded
// set.
std::shared_ptr<IPropertyBank> Nembra::GetCachedProperties(const std::wstring& key, bool isInstall) {
    auto bank = std::make_shared<BasicPropertyBank>();
    const int flag = isInstall ? 1 : 0;
    const auto rows = workingManifest_->GetProperties();
    for (const auto& row : *rows) {
        if (row.coordinate != key || row.isInstall != flag) continue;
        std::string sealed, plain;
        // The steps of Protect in reverse order: hex first, then the user's data protection, then
        // UTF-8 below.
        if (!FromHex(row.value, sealed) || !platform::unprotectData(sealed, plain)) {
            InstallLog::Error(L"The cached value of property " + row.id + L" of element " + key +
                              L" could not be opened for the current user; the cached properties are not loaded.");
            throw CachedPropertyException();
        }
        bank->setValue(row.id, platform::fromUtf8(plain));
    }
    return bank;
}

// Does the work of GetCachedProperties for every element in one pass over the table. The
// pre-execute properties are ordinary rows, so they appear too, under kPreExecuteKey. An element
// without rows for this direction has no map entry, so look it up with find.
std::map<std::wstring, std::shared_ptr<IPropertyBank>> Nembra::GetAllCachedProperties(bool isInstall) {
    std::map<std::wstring, std::shared_ptr<IPropertyBank>> banks;
    const int flag = isInstall ? 1 : 0;
    const auto rows = workingManifest_->GetProperties();
    for (const auto& row : *rows) {
        if (row.isInstall != flag) continue;
        std::string sealed, plain;
        if (!FromHex(row.value, sealed) || !platform::unprotectData(sealed, plain)) {
            InstallLog::Error(L"The cached value of property " + row.id + L" of element " + row.coordinate +
                              L" could not be opened for the current user; the cached properties are not loaded.");
            throw CachedPropertyException();
        }
        // operator[] adds a null pointer for a coordinate seen for the first time; the next line
        // fills it.
        auto& bank = banks[row.coordinate];
        if (!bank) bank = std::make_shared<BasicPropertyBank>();
        bank->setValue(row.id, platform::fromUtf8(plain));
    }
    return banks;
}

std::shared_ptr<IPropertyBank> Nembra::GetPreExecuteProperties(bool isInstall) {
    return GetCachedProperties(kPreExecuteKey, isInstall);
}

void Nembra::RemoveDUProperties(const RefID& duRefId) {
    ManifestSavepointScope savepoint(currentManifest_, L"RemoveDUProperties");
    // Only the DU id is set, so the filter names no particular property.
    ManifestCachedDUProperty filter;
    filter.duId = duRefId.w_str();
    currentManifest_->RemoveCachedDUProperty(filter);
    savepoint.Release();
}

// A null `refIds` loads the properties of every DU, while an empty set loads none. The values are
// used as stored, without the hex and protection steps of the transaction properties.
std::shared_ptr<IPropertyBank> Nembra::LoadCachedDUProperties(const std::shared_ptr<const std::set<RefID>>& refIds) {
    auto bank = std::make_shared<BasicPropertyBank>();
    const auto rows = currentManifest_->GetCachedDUProperties();
    for (const auto& row : *rows) {
        const RefID ref(row.duId);
        if (refIds && refIds->count(ref) == 0) continue;
        // Qualifying the id with its DU keeps equal property names of two DUs apart in the single
        // bank.
        bank->setValue(PropertyId::QualifyWithRefID(row.id, ref), row.value);
    }
    if (!bank->getProperty(kRebootProperty)) return bank;
    // A reboot asked for by an earlier run is never asked for again by loading the cache.
    InstallLog::Info(std::wstring(L"Force ") + kRebootProperty + L" to false");
    // The override sits in a second bank chained to the first; neither the loaded bank nor the
    // manifest row is changed.
    auto forced = std::make_shared<BasicPropertyBank>();
    forced->setValue(kRebootProperty, L"false");
    return ChainedPropertyBank::Create(std::shared_ptr<IPropertyProvider>(bank), forced);
}

// Rows whose installed flag is 0 are skipped, so a DU that merely has a row does not count as
// installed.
std::shared_ptr<std::set<RevisionedID>> Nembra::GetManifestInstalledDUIds() const {
    auto ids = std::make_shared<std::set<RevisionedID>>();
    const auto rows = currentManifest_->GetDUs();
    for (const auto& row : *rows)
        if (row.installed != 0) ids->insert(RevisionedID(row.id, row.version, row.locale, row.objmodel, row.revision));
    return ids;
}

// Returns the shared state unless `refresh` is set or none exists yet. CommitCurrentTransaction
// drops it after writing; other code that changes installed rows must pass true to see them.
// Holders of an earlier pointer keep the old state.
std::shared_ptr<IProcessedInstallState> Nembra::GetCurrentProcessedInstallState(bool refresh) {
    if (refresh || !currentProcessedState_) {
        auto state = CurrentInstallState::GetCurrentInstallState(currentManifest_,
                                                                 InstallRootPaths::GetInstallCacheDir(installRoot_));
        currentProcessedState_ =
            std::make_shared<CurrentProcessedInstallState>(std::move(state), GetManifestInstalledDUIds(), modelManager_);
    }
    return currentProcessedState_;
}

// Clears working rows that outlived their transaction. CommitCurrentTransaction makes its commit
// durable before it resets the working manifest, so a process that stops in between leaves such
// rows behind. Returns true only if something was cleared.
bool Nembra::DiscardFinishedTransactionRows() {
    // This check must come first: with an uncommitted transaction the same rows are what a resume
    // reads.
    if (GetLastTransactionInfo()) return false;  // the rows belong to a transaction to resume
    const auto& working = *workingManifest_;
    if (working.GetAllInstallEntries()->empty() && working.GetDUs()->empty() && working.GetProperties()->empty() &&
        working.GetTransactionElements()->empty())
        return false;
    ResetWorkingManifest();
    return true;
}

// The state stays cached until ResetWorkingManifest or CacheTargetInstallState drops it, since
// both change the rows it was computed from.
std::shared_ptr<IProcessedInstallState> Nembra::GetWorkingProcessedInstallState() {
    if (!workingProcessedState_) {
        auto state = CurrentInstallState::GetCurrentInstallState(workingManifest_,
                                                                 InstallRootPaths::GetInstallCacheDir(installRoot_));
        workingProcessedState_ = GetProcessedInstallState(std::move(state), modelManager_, debug_,
                                                          NoFinalizationCache, std::wstring());
    }
    return workingProcessedState_;
}

namespace InstalliverseHelper {

// Returns null if the ownership check fails, a manifest cannot be opened or one carries another
// installiverse id. `manifestExisted` is set in all of these cases, so the caller can read it even
// after a null result.
std::shared_ptr<Nembra> OpenManifest(const std::wstring& installRoot, const std::shared_ptr<InstallData>& installData,
                                     const std::shared_ptr<IInstallModelManager>& modelManager,
                                     const std::wstring& installiverseId, bool& manifestExisted, bool debug) {
    const auto manifestPath = PathUtil::GetManifestPath(installRoot);
    // Must be read before anything is opened, because OpenOrCreate below would create the file and
    // make the answer true on a fresh root.
    manifestExisted = FileExists(manifestPath);
    if (!InstallDataOwnership::CheckInstallDataIsOwn(installRoot)) return nullptr;  // logged why
    const auto workingPath = InstallRootPaths::GetWorkingManifestPath(installRoot);
    const auto open = [&](const std::wstring& path, const wchar_t* what) {
        auto manifest = SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenOrCreate,
                                                          installiverseId);
        if (!manifest) InstallLog::Error(std::wstring(L"Could not open ") + what + L" at: " + path);
        return manifest;
    };
    // Returns true, after telling the user, if the manifest belongs to another installiverse.
    // `installData` may be null; the message helper then receives null providers.
    const auto conflicting = [&](const std::shared_ptr<IManifestDB>& manifest) {
        if (manifest->GetInstalliverseId() == installiverseId) return false;
        MessageDialogHelper::ShowMessage(installData ? installData->GetMessageDialogProvider() : nullptr,
                                         installData ? installData->GetStringResolver() : nullptr,
                                         L"#InternalError.title#",
                                         L"You may not install to this location, as it contains a manifest with a "
                                         L"conflicting installiverse id.\nThis should have been caught in the "
                                         L"InstallDir validator.");
        return true;
    };
    // A manifest that exists is checked before a missing one is created: a refused root must not
    // be left with a new manifest stamped with our id, which would refuse its own installiverse.
    std::shared_ptr<IManifestDB> working;
    // Covers a root that has a working manifest but no main one. In every other case the main
    // manifest is opened and checked first, and the working one follows only once it has passed.
    if (!manifestExisted && FileExists(workingPath)) {
        working = open(workingPath, L"working manifest");
        if (!working || conflicting(working)) return nullptr;
    }
    auto main = open(manifestPath, L"manifest");
    if (!main || conflicting(main)) return nullptr;
    if (!working) {
        working = open(workingPath, L"working manifest");
        if (!working || conflicting(working)) return nullptr;
    }
    // Only the working manifest is committed once per sequence element; it is the engine's own
    // scratch file, read and copied through SQLite alone, so it logs ahead. The main manifest
    // keeps its rollback journal: it is committed a few times per transaction and other
    // programs copy it as a file (see docs/manifest.md). A file that refuses keeps working,
    // only slower.
    (void)working->UseWriteAheadLog();
    return std::make_shared<Nembra>(std::move(main), std::move(working), modelManager, installRoot, debug);
}

void CloseManifestDBs(const std::wstring& installRoot) {
    // OpenExisting keeps this cleanup from creating a manifest just to close it; a path that
    // yields no manifest is skipped.
    for (const auto& path : {PathUtil::GetManifestPath(installRoot), InstallRootPaths::GetWorkingManifestPath(installRoot)})
        if (auto manifest = SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenExisting, L""))
            manifest->CloseDB();
}

// Stores every property of the bank under `key` and the direction flag, the pair that
// GetCachedProperties later matches. CommitElement passes an element's coordinate as the key,
// CachePreExecuteProperties the fixed kPreExecuteKey.
void CacheProperties(const std::shared_ptr<IPropertyBank>& propertyBank, const std::wstring& key, bool isInstall,
                     const std::shared_ptr<IManifestDB>& manifest) {
    INSTALL_ASSERT_MSG(propertyBank != nullptr, L"propertyBank");
    INSTALL_ASSERT_MSG(manifest != nullptr, L"manifest");
    ManifestSavepointScope savepoint(manifest, L"CacheProperties");
    const auto rows = propertyBank->getPropertyIds();
    // Protect can throw midway through the loop; the savepoint then removes the rows already
    // added, so a key is never left with only part of its properties.
    for (const auto& id : *rows)
        manifest->AddTransactionProperty(
            ManifestTransactionProperty{id, Protect(id, propertyBank->getValue(id)), key, isInstall ? 1 : 0});
    savepoint.Release();  // a write the file refuses is a failure, not done
}

}  // namespace InstalliverseHelper
