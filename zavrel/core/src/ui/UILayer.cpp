#include <zavrel/core/ui/UILayer.h>

#include <zavrel/core/model/IDialogDeclaration.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>

namespace UILayerUtils {

void CollectDialogIds(const std::wstring& dialogName,
                      const std::shared_ptr<const InstallModel::DialogDeclarationMap>& declarations,
                      const std::wstring& dialogFolder, std::set<std::wstring>& ids) {
    std::shared_ptr<InstallModel::IDialogDeclaration> declaration;
    if (declarations) {
        const auto found = declarations->find(dialogName);
        if (found != declarations->end()) declaration = found->second;
    }
    if (!declaration) {
        InstallLog::Warn(L"Dialog \"" + dialogName +
                         L"\" declaration is not found in Install Model. Falling back to reading " + dialogFolder +
                         dialogName + L".xml");
        InstallLog::Error(L"Dialog \"" + dialogName + L"\" not found.");
        return;
    }
    if (const auto read = declaration->getReadProperties())
        for (const auto& entry : *read) ids.insert(StringUtil::ToLowerAscii(entry.first));
    if (const auto write = declaration->getWriteProperties())
        for (const auto& entry : *write) ids.insert(StringUtil::ToLowerAscii(entry.first));
}

}  // namespace UILayerUtils
