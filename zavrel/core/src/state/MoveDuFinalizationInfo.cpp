// MoveDuFinalizationInfo.cpp — carrying the finalisation cache of a run's target state into
// the install cache, where a later run reads it for its current state.
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Exception.h>

bool MoveDuFinalizationInfo(const std::wstring& installRoot) {
    const std::wstring dataFolder = PathUtil::JoinPath(installRoot, L"InstallData");
    PocoWrapper::File source(PathUtil::JoinPath(dataFolder, kDUFinalizationInfoFileName));
    if (!source.exists()) {
        InstallLog::Info("DuFinalizationInfo.config is not in installdata folder. It must be a final uninstallation");
        return true;
    }
    try {
        const std::wstring cacheFolder = PathUtil::JoinPath(dataFolder, L"InstallCache");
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
