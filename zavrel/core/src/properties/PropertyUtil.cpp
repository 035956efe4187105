// PropertyUtil.cpp — visibility of properties by their declared attributes.
#include <zavrel/core/properties/PropertyUtil.h>

#include <zavrel/core/util/StringUtil.h>

namespace PropertyUtil {

// Decides from declared attributes or from a flag's text whether a property is hidden. The
// defaults are opposite: a missing provider or missing attributes mean hidden, while missing,
// blank or unrecognized text means not hidden.
bool IsPropertyHidden(const std::shared_ptr<IPropertyAttributeProvider>& provider, const std::wstring& id) {
    if (!provider) return true;
    const auto attributes = provider->GetPropertyAttributes(id);
    return !attributes || attributes->IsHidden();
}

bool IsNotHiddenText(const std::wstring* hiddenText) {
    if (hiddenText == nullptr || PocoWrapper::trim(*hiddenText).empty()) return true;
    return !StringUtil::IsTrue(*hiddenText);
}

}  // namespace PropertyUtil
