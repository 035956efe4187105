// ActionDeclarationProvider.cpp — action declarations by id, ignoring ASCII letter case.
#include <zavrel/core/sequence/ActionDeclarationProvider.h>

#include <zavrel/core/util/StringUtil.h>

// Builds a lookup of action declarations keyed by lower-cased id and answers from it, folding the
// asked id the same way; an id not found gives null, and the object model plays no part in the
// lookup.
std::shared_ptr<ActionDeclarationProvider> ActionDeclarationProvider::Create(
    const std::shared_ptr<const InstallModel::ActionDeclarationList>& declarations) {
    auto provider = std::make_shared<ActionDeclarationProvider>();
    if (!declarations) return provider;
    for (const auto& declaration : *declarations) {
        if (!declaration || !declaration->getId()) continue;
        // Of ids equal but for ASCII case, the last in the list wins.
        provider->declarations_[StringUtil::ToLowerAscii(*declaration->getId())] = declaration;
    }
    return provider;
}

std::shared_ptr<InstallModel::IActionDeclaration> ActionDeclarationProvider::GetActionDeclaration(
    const std::wstring& actionId, ObjectModel) {
    const auto it = declarations_.find(StringUtil::ToLowerAscii(actionId));
    return it == declarations_.end() ? nullptr : it->second;
}
