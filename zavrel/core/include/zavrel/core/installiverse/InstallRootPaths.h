// InstallRootPaths.h — the files and folders an install root keeps under "InstallData".
#pragma once

#include <string>

namespace InstallRootPaths {

/// "<root>\\InstallData\\WorkingManifest.sqlite": the manifest of the running transaction.
std::wstring GetWorkingManifestPath(const std::wstring& installRoot);
/// "<root>\\InstallData\\InstallCache\\": where DU folders are kept between runs.
std::wstring GetInstallCacheDir(const std::wstring& installRoot);
/// "<root>\\InstallData\\tmp\\", with exactly one separator after the root.
std::wstring GetInstallTempDir(const std::wstring& installRoot);
/// "<root>\\InstallData\\inventory.txt": the people-readable list of installed products.
std::wstring GetInventoryPath(const std::wstring& installRoot);

}  // namespace InstallRootPaths
