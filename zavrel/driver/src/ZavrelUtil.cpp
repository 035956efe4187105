// ZavrelUtil.cpp — the run's registry values, install-root names and small file services.
#include <zavrel/driver/ZavrelUtil.h>

#include <zavrel/driver/Terminal.h>

#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/LastTransactionValue.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/manifest/IInstallState.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

namespace registry = platform::registry;
using namespace InstallerConstants;

namespace {

// Gives the driver its registry access, its paths below the install root, and its file operations
// on manifests, logs and finalization data. The registry functions build their key from an
// installiverse id, and most failures are logged and returned as false, an empty string or null.
// Moving the logs folder is the one operation with a strict order: the log is closed, the folder
// moved, and the file and terminal targets attached again, on failure as well as on success.
constexpr std::size_t kMaxPathLength = 130;

std::wstring withoutTrailingBackslash(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') path.pop_back();
    return path;
}

// Gives Logs for C:\Data\Logs\, and an empty string when the path has no folder below its root.
std::wstring lastFolderName(const std::wstring& folder) {
    const PocoWrapper::Path path = PocoWrapper::Path::forDirectory(folder);
    return path.depth() > 0 ? path.directory(path.depth() - 1) : std::wstring();
}

void reportPocoException(const Poco::Exception& e) {
    InstallLog::Error(e.displayText());
    InstallLog::Error("Poco Exception while moving a file/folder.");
}

}  // namespace

// The key has to exist before a value can be written into it, and both steps use the 64-bit view
// so that they reach the same key. errorText is set only on failure; logging it is left to the
// caller.
bool WriteValueToRegistry(registry::Hive rootKey, const std::wstring& subKey, const std::wstring& valueName,
                          const std::wstring& value, std::wstring& errorText) {
    if (registry::createKey(rootKey, subKey, registry::View::Registry64) != platform::kErrorSuccess) {
        errorText = L"WriteValueToRegistry:: failed to create registry key.";
        return false;
    }
    if (registry::writeValue(rootKey, subKey, valueName, registry::Value::string(value), registry::View::Registry64) !=
        platform::kErrorSuccess) {
        errorText = L"WriteValueToRegistry:: failed to set registry value.";
        return false;
    }
    return true;
}

std::wstring GetInstalliverseRegistryKey(const std::wstring& installiverseId) {
    return InstallerRegistryKey + L"\\" + installiverseId;
}

// A failed read is logged as information and gives an empty string, so callers cannot tell it from
// a stored empty value.
std::wstring ReadLastTransactionPath(const std::wstring& installiverseId) {
    std::wstring value;
    std::wstring error;
    if (!ReadValueFromRegistry(registry::Hive::CurrentUser, GetInstalliverseRegistryKey(installiverseId),
                               LastTransactionPathValue, value, error)) {
        InstallLog::Info(error);
        return {};
    }
    return value;
}

// The current user's value wins over the machine's. An empty value counts as missing, so the
// search goes on to the machine hive; if that yields nothing either, the result is empty.
std::wstring ReadInstallerPath(const std::wstring& installiverseId) {
    const std::wstring key = GetInstalliverseRegistryKey(installiverseId);
    std::wstring value;
    for (const auto hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
        std::wstring errorText;
        if (!ReadValueFromRegistry(hive, key, InstallerPathValue, value, errorText)) InstallLog::Info(errorText);
        if (!value.empty()) break;
    }
    return value;
}

bool WriteLastTransactionPath(const std::wstring& installiverseId, const std::wstring& installRoot) {
    std::wstring error;
    if (!WriteValueToRegistry(registry::Hive::CurrentUser, GetInstalliverseRegistryKey(installiverseId),
                              LastTransactionPathValue, installRoot, error)) {
        InstallLog::Error(error);
        return false;
    }
    return true;
}

// Every status other than success becomes false.
bool DeleteRegistryKey(const std::wstring& installiverseId) {
    const std::uint32_t deleted = DeleteLastTransactionValue(installiverseId);
    if (deleted == platform::kErrorInvalidParameter) return false;  // refused and logged
    if (deleted != platform::kErrorSuccess) {
        InstallLog::Error("DeleteRegistryKey:: failed to delete registry key value.");
        return false;
    }
    return true;
}

// Accepts the root with or without a trailing backslash, unlike the manifest path functions below.
std::wstring GetInstallCacheDir(const std::wstring& installRoot) {
    return PathUtil::AddTrailingBackslash(installRoot) + InstallCacheFolder;
}

std::wstring GetInstallTempDir(const std::wstring& installRoot) {
    return PathUtil::AddTrailingBackslash(installRoot) + InstallDataTempFolder;
}

// The root must end in a backslash, as the folder name is appended directly.
std::wstring GetManifestPath(const std::wstring& installRoot) {
    return installRoot + InstallDataFolderName + L"\\" + ManifestFileName;
}

std::wstring GetWorkingManifestPath(const std::wstring& installRoot) {
    return installRoot + InstallDataFolderName + L"\\" + WorkingManifestFileName;
}

std::wstring GetManifestPathFromEngineDir(const std::wstring& engineFolder, bool working) {
    return engineFolder + L"..\\" + (working ? WorkingManifestFileName : ManifestFileName);
}

// The limit itself is still accepted: 130 characters pass, 131 are too long. The length is that of
// the parsed path's string form, not of the raw argument.
bool IsPathTooLong(const std::wstring& path) { return PocoWrapper::Path(path).toString().size() > kMaxPathLength; }

// Three things must hold: the engine folder begins with the bootstrapper folder, and the install
// data folder below the latter holds both a manifest and a cache folder. The prefix test is
// case-sensitive, and bootstrapperFolder must end in a backslash because names are appended to it.
bool IsLaunchedFromInstallDir(const std::wstring& bootstrapperFolder, const std::wstring& engineFolder) {
    if (engineFolder.compare(0, bootstrapperFolder.size(), bootstrapperFolder) != 0) return false;
    if (!PocoWrapper::File(bootstrapperFolder + InstallDataFolderName + L"\\" + ManifestFileName).isFile()) return false;
    return PocoWrapper::File(bootstrapperFolder + InstallDataFolderName + L"\\" + InstallCacheFolderName).isDirectory();
}

bool MoveDuFinalizationInfo(const std::wstring& finalizationFile, const std::wstring& installRoot) {
    const std::wstring destination = installRoot + L"\\" + InstallCacheFolder;
    PocoWrapper::File source(finalizationFile);
    // No file means there is nothing to carry over, which is a success and not an error.
    if (!source.exists()) {
        InstallLog::Info("DuFinalizationInfo.config is not in installdata folder. It must be a final uninstallation");
        return true;
    }
    try {
        // The destination is a folder, so it is created before the file is moved there.
        PocoWrapper::File(destination).createDirectories();
        source.moveTo(destination);
    } catch (const Poco::Exception& e) {
        reportPocoException(e);
        InstallLog::Info("Error moving file DuFinalizationInfo.config");
        return false;
    }
    InstallLog::Info("Successfully moved the file DuFinalizationInfo.config");
    return true;
}

// Returns null, after logging an error, both when there is no file and when the file cannot be
// opened. The file check comes first so that the log tells the two cases apart.
std::shared_ptr<IManifestDB> OpenManifestAt(const std::wstring& manifestPath) {
    if (!PocoWrapper::File(manifestPath).isFile()) {
        InstallLog::Error(L"There is no manifest in the path " + manifestPath + L" .");
        return nullptr;
    }
    std::shared_ptr<IManifestDB> manifest;
    try {
        manifest = SqliteManifest::GetSqliteManifest(manifestPath, SqliteManifest::ManifestOpenType::OpenExisting, L"");
    } catch (const std::exception&) {
        manifest = nullptr;  // a damaged file is reported like one that cannot be opened
    }
    if (!manifest) {
        InstallLog::Error(L"The manifest in the path " + manifestPath + L" cannot be opened.");
        return nullptr;
    }
    return manifest;
}

bool RelocateLogFile(const std::shared_ptr<InstallData>& installData, const std::wstring& destinationBase, bool debug) {
    const std::wstring current = installData->GetLogsFolder();
    if (!PocoWrapper::File(current).exists()) {
        InstallLog::Error(L"Source logs folder doesn't exists " + current);
        return false;
    }
    const std::wstring target = PathUtil::AddTrailingBackslash(destinationBase) + lastFolderName(current);
    // Both sides get a trailing backslash so that this difference in spelling alone does not
    // trigger a move. When they match, the log stays open and nothing changes.
    if (PathUtil::AddTrailingBackslash(target) == PathUtil::AddTrailingBackslash(current)) {
        InstallLog::Info(L"Current logs folder is already in destination folder location : " + target);
        return true;
    }
    InstallLog::Info(L"New logs folder is: " + target);
    // The log file lies in the folder about to move, and Windows can refuse to rename a folder
    // while a file in it is open. From here on, each way out has to attach the log targets again.
    InstallLog::close();
    try {
        PocoWrapper::File(PathUtil::AddTrailingBackslash(destinationBase)).createDirectories();
        // A rename keeps the folder as it is, owner-only included; POCO's move copies it into a
        // new folder of default access, so it is only the way across file systems.
        try {
            // Only a file exception leads to the slower move below; other Poco exceptions go
            // straight to the outer handler, as does a failure of that move.
            PocoWrapper::File(withoutTrailingBackslash(current)).renameTo(target);
        } catch (const Poco::FileException&) {
            PocoWrapper::File(withoutTrailingBackslash(current)).moveTo(target);
        }
    } catch (const Poco::Exception& e) {
        const std::wstring restored = PathUtil::AddTrailingBackslash(current) + EngineLogFileName;
        // Logging resumes in the old folder before the exception is reported, since the targets
        // were closed for the move. InstallData still names that folder because it is updated only
        // after a successful move.
        InstallLog::AddFileLogTarget(restored, debug, L"", InstallLog::LogLevel::Debug);
        terminal::AttachLog();
        reportPocoException(e);
        InstallLog::Info(L"Restore log file to location: " + restored);
        return false;
    }
    const std::wstring folder = PathUtil::AddTrailingBackslash(target);
    const std::wstring file = folder + EngineLogFileName;
    InstallLog::Info(L"New log file is: " + file);
    installData->SetLogsFolder(folder);
    InstallLog::AddFileLogTarget(file, debug, L"", InstallLog::LogLevel::Debug);
    // Closing the log for the move took the terminal's target with the others.
    terminal::AttachLog();
    // The closing summary prints this path, so it has to follow the log to its new place.
    terminal::NoteLogFile(file);
    InstallLog::Info(L"Resetting log file to permanent location: " + file);
    return true;
}

// A null list counts as empty. Disabled entries count too, so a state with no enabled entries but
// one disabled entry is not empty.
bool IsInstallStateEmpty(const IInstallState& state) {
    const auto enabled = state.GetEnabledInstallEntries();
    const auto disabled = state.GetDisabledInstallEntries();
    return (!enabled || enabled->empty()) && (!disabled || disabled->empty());
}

std::wstring ToWideString(const std::string& text) { return PocoWrapper::toWide(text); }
