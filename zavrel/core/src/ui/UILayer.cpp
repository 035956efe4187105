/*
 * Adds the property ids of one dialog to the caller's set, so calls for several dialogs accumulate
 * and an id they share is kept once.
 */
#include <zavrel/core/ui/UILayer.h>

#include <zavrel/core/ui/UIContext.h>
#include <zavrel/core/util/PathUtil.h>

namespace UILayerUtils {

void CollectDialogIds(const std::wstring& dialogName,
                      const std::shared_ptr<const InstallModel::DialogDeclarationMap>& declarations,
                      const std::wstring& dialogFolder, std::set<std::wstring>& ids) {
    const auto found = GetDialogPropertyIds(dialogName, declarations, PathUtil::AddTrailingBackslash(dialogFolder));
    ids.insert(found->begin(), found->end());
}

}  // namespace UILayerUtils
