// DUBundles.h — the DU bundles that a DU's InstallDUBundle actions name, resolved to files of
// its DU folder. Shared by the caching policy and the bundle check.
#pragma once

#include <zavrel/core/model/IActionRef.h>
#include <zavrel/core/model/IDeploymentUnit.h>

#include <memory>
#include <string>
#include <vector>

namespace DUBundles {

/// The bundle of one InstallDUBundle action.
struct Bundle {
    enum class Kind {
        Resolved,       ///< `path` (and `cabPath` for the default bundle) lie inside the DU folder
        OtherProperty,  ///< the text names a property other than "[$du.dir]"
        LeavesFolder,   ///< the text would name a file outside the DU folder: never touched
    };
    Kind kind = Kind::Resolved;
    std::wstring text;         ///< the bundle argument, or the default "[$du.dir]content.msi"
    std::wstring relative;     ///< path below the DU folder
    std::wstring path;         ///< DU folder + relative
    std::wstring cabRelative;  ///< "content.cab" for the default bundle, else empty
    std::wstring cabPath;
};

/// The action references to `actionId` (compared without regard to case) in the DU's install
/// or uninstall root sequence, nested sequences included, in document order.
std::vector<std::shared_ptr<InstallModel::IActionRef>> FindActions(const InstallModel::IDeploymentUnit& du,
                                                                    bool installSequence, const std::wstring& actionId);

/// The first argument of the action whose name equals `name` without regard to case; null
/// when there is none.
std::shared_ptr<const InstallModel::IArgData> FindArg(const InstallModel::IActionRef& action, const std::wstring& name);

/// The bundle that an InstallDUBundle action names in the DU folder `duFolder`.
Bundle Resolve(const InstallModel::IActionRef& action, const std::wstring& duFolder);

/// True when some UninstallDUBundle action of the DU has a "guid" argument that is not empty.
bool UninstallNamesProductCode(const InstallModel::IDeploymentUnit& du);

}  // namespace DUBundles
