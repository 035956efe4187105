/*
 * Builds the paths of the working manifest, the install cache, the temporary folder and the
 * inventory file under an install root; each function joins one fixed relative path to the root,
 * and the two folder paths end in a backslash.
 */
#include <zavrel/core/installiverse/InstallRootPaths.h>

#include <zavrel/core/util/PathUtil.h>


namespace InstallRootPaths {

std::wstring GetWorkingManifestPath(const std::wstring& installRoot) {
    return PathUtil::JoinPath(installRoot, L"InstallData\\WorkingManifest.sqlite");
}

std::wstring GetInstallCacheDir(const std::wstring& installRoot) {
    return PathUtil::JoinPath(installRoot, L"InstallData\\InstallCache\\");
}

std::wstring GetInstallTempDir(const std::wstring& installRoot) {
    return PathUtil::JoinPath(installRoot, L"InstallData\\tmp\\");
}

std::wstring GetInventoryPath(const std::wstring& installRoot) {
    return PathUtil::JoinPath(installRoot, L"InstallData\\inventory.txt");
}

}  // namespace InstallRootPaths
