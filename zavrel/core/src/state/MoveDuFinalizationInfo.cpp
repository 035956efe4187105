// MoveDuFinalizationInfo.cpp — carrying the finalisation cache of a run's target state into
// the install cache, where a later run reads it for its current state.
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/InstallLog.h>

#include "state/DUFinalizationInfo.h"

#include <Poco/Exception.h>

#include <set>

// Moves the finalisation file from InstallData into its InstallCache subfolder.
// SettleDuFinalizationInfo() calls this when the file describes what is really installed, and
// deletes the file otherwise. A missing file counts as success, while a Poco exception is logged
// and reported as false.
bool MoveDuFinalizationInfo(const std::wstring& installRoot) {
    const std::wstring dataFolder = PathUtil::JoinPath(installRoot, L"InstallData");
    PocoWrapper::File source(PathUtil::JoinPath(dataFolder, kDUFinalizationInfoFileName));
    if (!source.exists()) {
        InstallLog::Info("DuFinalizationInfo.config is not in installdata folder. It must be a final uninstallation");
        return true;
    }
    try {
        const std::wstring cacheFolder = PathUtil::JoinPath(dataFolder, L"InstallCache");
        // The target folder must exist before the file can be moved into it.
        PocoWrapper::File(cacheFolder).createDirectories();
        source.moveTo(PathUtil::JoinPath(cacheFolder, kDUFinalizationInfoFileName));
    } catch (const Poco::Exception& e) {
        InstallLog::Error(e.displayText());
        InstallLog::Error("Poco Exception while moving a file/folder.");
        InstallLog::Info("Error moving file DuFinalizationInfo.config");
        return false;
    }
    InstallLog::Info("Successfully moved the file DuFinalizationInfo.config");
    return true;
}

// Decides by content what becomes of a leftover file. It is kept only if the revisioned DUs it
// names are exactly those installed: a file naming A and B is removed when A, B and C are
// installed.
bool SettleDuFinalizationInfo(const std::wstring& installRoot, const IProcessedInstallState& installed) {
    // The file name is appended directly below, so the folder needs its trailing backslash.
    const std::wstring dataFolder = PathUtil::AddTrailingBackslash(PathUtil::JoinPath(installRoot, L"InstallData"));
    PocoWrapper::File source(dataFolder + kDUFinalizationInfoFileName);
    if (!source.exists()) return true;
    // The file names the finalised revision of every DU of the state it was written for.
    std::set<std::wstring> described;
    // If nothing can be read, the set stays empty and the file is removed.
    if (const auto map = ReadDUFinalizationInfo(dataFolder))
        for (const auto& [context, entry] : *map) described.insert(entry.finalizationInfo.first.w_str());
    std::set<std::wstring> held;
    const auto installedIds = installed.GetRevisionedDUIds();
    for (const auto& id : *installedIds) held.insert(id.w_str());
    // The check for an empty set matters because two empty sets would compare equal.
    if (!described.empty() && described == held) return MoveDuFinalizationInfo(installRoot);
    InstallLog::Info(L"Removing the DU finalisation file of a target that was never installed: " + dataFolder +
                     kDUFinalizationInfoFileName);
    try {
        source.remove();
    } catch (const Poco::Exception& e) {
        InstallLog::Warn(L"Could not remove it: " + PocoWrapper::toWide(e.displayText()));
        return false;
    }
    return true;
}
