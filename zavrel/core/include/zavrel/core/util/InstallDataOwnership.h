// InstallDataOwnership.h — whether an install root's "InstallData" is safe for the installer to write.
#pragma once

#include <string>

namespace InstallDataOwnership {

/// Checks that the root's "InstallData" folder, and each of its children the engine writes
/// (the manifests, the cache, the logs, the temporary and invocation folders, the kept failed
/// actions), is safe to write: none may be a link, and each must belong to the installing user
/// or to root, so that another user of a shared root cannot redirect the installer's writes.
/// What does not exist yet passes. On a refusal the reason ("<path> is a link", "... belongs to
/// user <n>") is logged at Error and false is returned; the manifest open and the install cache
/// both go through here before they touch the folder.
[[nodiscard]] bool CheckInstallDataIsOwn(const std::wstring& installRoot);

}  // namespace InstallDataOwnership
