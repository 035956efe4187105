// ActionDeclarationProvider.h — which action declaration an action reference of a product
// sequence means, answered from a fixed list of declarations (the product's, handed over
// once per run).
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/ObjectModel.h>

#include <map>
#include <memory>
#include <string>

class IActionDeclarationProvider {
public:
    virtual ~IActionDeclarationProvider() = default;
    /// The declaration whose id equals `actionId` ignoring ASCII letter case; null when there
    /// is none. The object model does not take part in the lookup.
    virtual std::shared_ptr<InstallModel::IActionDeclaration> GetActionDeclaration(const std::wstring& actionId,
                                                                                   ObjectModel objectModel) = 0;
};

class ActionDeclarationProvider final : public IActionDeclarationProvider {
public:
    /// A provider over the list (read, not kept; null reads as empty). Of several declarations
    /// whose ids differ only in letter case, the last one in the list wins.
    static std::shared_ptr<ActionDeclarationProvider> Create(
        const std::shared_ptr<const InstallModel::ActionDeclarationList>& declarations);

    std::shared_ptr<InstallModel::IActionDeclaration> GetActionDeclaration(const std::wstring& actionId,
                                                                           ObjectModel objectModel) override;

private:
    std::map<std::wstring, std::shared_ptr<InstallModel::IActionDeclaration>> declarations_;
};
