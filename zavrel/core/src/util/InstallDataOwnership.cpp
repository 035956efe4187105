/*
 * Decides whether an install root's data folder may be used, judging by who owns it and its known
 * entries. The folder and a fixed list of names in it are examined without following links. The
 * first link or foreign owner found is logged and ends the check with false; entries that are not
 * there do not count against it.
 */
#include <zavrel/core/util/InstallDataOwnership.h>

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

#include <platform/HostPath.h>

#include <sys/stat.h>
#include <unistd.h>

namespace InstallDataOwnership {

bool CheckInstallDataIsOwn(const std::wstring& installRoot) {
    const std::wstring data = PathUtil::JoinPath(installRoot, InstallerConstants::InstallDataFolderName);
    // The empty first name stands for the data folder itself, so it is examined before its
    // entries. The suffixed names are separate files beside the manifests and need their own
    // check.
    const std::wstring children[] = {L"",
                                     InstallerConstants::ManifestFileName,
                                     InstallerConstants::WorkingManifestFileName,
                                     InstallerConstants::ManifestFileName + L"-journal",
                                     InstallerConstants::WorkingManifestFileName + L"-wal",
                                     InstallerConstants::WorkingManifestFileName + L"-shm",
                                     InstallerConstants::WorkingManifestFileName + L"-journal",
                                     InstallerConstants::BackupManifestFileName,
                                     InstallerConstants::InstallCacheFolderName,
                                     InstallerConstants::InventoryFileName,
                                     InstallerConstants::DUFinalizationCacheFileName,
                                     InstallerConstants::FailedActionsFileName,
                                     L"logs",
                                     L"tmp",
                                     L"InvocationData",
                                     L"zavrel"};
    const uid_t self = ::geteuid();
    for (const auto& child : children) {
        const std::wstring path = child.empty() ? data : PathUtil::JoinPath(data, child);
        struct stat status {};
        // lstat describes the link itself; stat would follow it, and the S_ISLNK test below could
        // never be true.
        if (::lstat(platform::toHostPath(path).c_str(), &status) != 0) continue;  // not made yet
        std::wstring problem;
        // Tested before the owner, so a link is refused even when root or the installing user owns
        // it. For effective user 1000, entries owned by 1000 or 0 pass and one owned by 1001 is
        // refused.
        if (S_ISLNK(status.st_mode)) problem = path + L" is a link";
        else if (status.st_uid != self && status.st_uid != 0)
            problem = path + L" belongs to user " + std::to_wstring(status.st_uid) + L", not to the installing user or root";
        if (!problem.empty()) {
            InstallLog::Error(L"The install data of " + installRoot + L" is not used: " + problem + L".");
            return false;
        }
    }
    return true;
}

}  // namespace InstallDataOwnership
