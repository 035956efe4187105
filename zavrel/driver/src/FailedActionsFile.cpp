// FailedActionsFile.cpp — the failed actions of an install root's transaction in progress, in
// one small file replaced durably through the platform at every note.
#include <zavrel/driver/FailedActionsFile.h>

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/driver/ZavrelUtil.h>
#include <zavrel/manifest/ManifestRecords.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/FileCopy.h>
#include <platform/HostPath.h>

#include <Poco/Exception.h>

#include <fstream>
#include <sstream>

namespace {

// Begins the first line of the file and marks it as one of ours. ReadFailedActions ignores a file
// that starts otherwise, so changing this word makes files already written unreadable.
constexpr const char* kTransactionField = "transaction";

// Tabs separate fields and line ends separate entries, so each of these characters inside a text
// becomes a space: "a<tab>b" is kept as "a b". The change is not undone on reading.
std::string field(const std::wstring& text) {
    std::string narrow = PocoWrapper::toNarrow(text);
    for (char& c : narrow)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return narrow;
}

}  // namespace

// Joins the row's key and time stamp, so a row with pk 12 and timestamp 1700 gives "12@1700". A
// key used again at another time is thus told apart.
std::wstring TransactionKey(const ManifestDUTransaction& row) {
    return std::to_wstring(row.pk) + L"@" + std::to_wstring(row.timestamp);
}

std::wstring FailedActionsFilePath(const std::wstring& installRoot) {
    return PathUtil::AddTrailingBackslash(installRoot) + InstallerConstants::InstallDataFolderName + L"\\" +
           InstallerConstants::FailedActionsFileName;
}

// Writes the whole file anew: the transaction line first, then one line per action. A failed
// replacement is thrown as a Poco::FileException, so callers must be ready for it.
void WriteFailedActions(const std::wstring& path, const KeptFailedActions& kept) {
    std::string text = std::string(kTransactionField) + "\t" + field(kept.transaction) + "\n";
    for (const auto& action : kept.actions) text += field(action.element) + "\t" + field(action.description) + "\n";
    const std::uint32_t error = platform::replaceFileDurably(path, text);
    if (error != platform::kErrorSuccess)
        throw Poco::FileException("The failed actions could not be kept (system error " + std::to_string(error) + ")",
                                  PocoWrapper::toNarrow(path));
}

// Gives nothing when the file cannot be opened or does not start with the transaction line. A file
// with that line alone gives an entry without actions.
std::optional<KeptFailedActions> ReadFailedActions(const std::wstring& path) {
    std::ifstream in(platform::toHostPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    KeptFailedActions kept;
    std::string line;
    const std::string header = std::string(kTransactionField) + "\t";
    // A line shorter than the header simply compares as different, so the cut at header.size()
    // below stays within the text.
    if (!std::getline(in, line) || line.compare(0, header.size(), header) != 0) {
        InstallLog::Warn(L"Not a file of failed actions; it is ignored: " + path);
        return std::nullopt;
    }
    kept.transaction = PocoWrapper::toWide(line.substr(header.size()));
    while (std::getline(in, line)) {
        // The first tab splits element from description. A line without one is skipped with a
        // warning, and the lines after it are still read.
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            InstallLog::Warn(L"A line of the failed actions that is not one is ignored: " + PocoWrapper::toWide(line));
            continue;
        }
        kept.actions.push_back({PocoWrapper::toWide(line.substr(0, tab)), PocoWrapper::toWide(line.substr(tab + 1))});
    }
    return kept;
}

// Reports failure by a warning and false, not by an exception as WriteFailedActions does.
bool RemoveFailedActions(const std::wstring& path) {
    const std::uint32_t error = platform::removeFileDurably(path);
    if (error == platform::kErrorSuccess) return true;
    InstallLog::Warn(L"The failed actions of an earlier transaction could not be removed (system error " +
                     std::to_wstring(error) + L"): " + path);
    return false;
}

namespace {
const std::wstring kRemovalFailedActionsValue = L"RemovalFailedActions";
}  // namespace

// Keeps the actions in the current user's registry, in the same line form as the file but without
// a transaction line. An empty list stores an empty text.
bool KeepFailedActionsOfRemoval(const std::wstring& installiverseId, const std::vector<FailedAction>& actions) {
    std::string text;
    for (const auto& action : actions) text += field(action.element) + "\t" + field(action.description) + "\n";
    std::wstring error;
    if (WriteValueToRegistry(platform::registry::Hive::CurrentUser, GetInstalliverseRegistryKey(installiverseId),
                             kRemovalFailedActionsValue, PocoWrapper::toWide(text), error))
        return true;
    InstallLog::Error(error);
    return false;
}

// A value that cannot be read gives an empty list, and the error text is dropped without a log
// line. Lines without a tab are skipped silently.
std::vector<FailedAction> FailedActionsOfRemoval(const std::wstring& installiverseId) {
    std::wstring value;
    std::wstring error;
    std::vector<FailedAction> actions;
    if (!ReadValueFromRegistry(platform::registry::Hive::CurrentUser, GetInstalliverseRegistryKey(installiverseId),
                               kRemovalFailedActionsValue, value, error))
        return actions;
    std::istringstream lines(PocoWrapper::toNarrow(value));
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            actions.push_back({PocoWrapper::toWide(line.substr(0, tab)), PocoWrapper::toWide(line.substr(tab + 1))});
    }
    return actions;
}
