// PropertyUtil.h — helpers that read a property's declared attributes to decide whether its
// value may be shown.
#pragma once

#include <zavrel/core/properties/IPropertyAttributeProvider.h>

#include <zavrel/shared/InstallException.h>

#include <memory>
#include <string>

namespace PropertyUtil {

/// True when there is no provider, when the provider has no attributes for the id, or when
/// the attributes say hidden. Unknown properties count as hidden so that nothing undeclared
/// is shown by default.
bool IsPropertyHidden(const std::shared_ptr<IPropertyAttributeProvider>& provider, const std::wstring& id);

/// For a declaration's "hidden" attribute text (null when absent): false when the text is a
/// true word (after trimming white space); true when it is absent, blank or anything else.
bool IsNotHiddenText(const std::wstring* hiddenText);

/// Whether a property declaration leaves its value visible, by its `getHidden` text (a
/// pointer-like optional text). Asserts that the declaration is set.
template <class DeclarationPtr>
bool IsNotHidden(const DeclarationPtr& declaration) {
    INSTALL_ASSERT(declaration != nullptr);
    const auto hidden = declaration->getHidden();
    return IsNotHiddenText(hidden ? &*hidden : nullptr);
}

}  // namespace PropertyUtil
