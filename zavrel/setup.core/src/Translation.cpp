// Translation.cpp — translating texts with UI text markers (#Id#) from one UI text file.
#include <zavrel/setupcore/Sketto.h>

#include "ActionFrame.h"

#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringResolver.h>

namespace {

// Resolves the text markers in one string against one UI text file and leaves the result in the
// context property TranslatedString. Both exported entries reach this function through
// sketto::RunAction, the second only after its two conditions compare equal. The string library is
// built anew from file and language on each call, so nothing is shared between calls.
std::int32_t Translate(IActionContext& c) {
    const std::wstring language = sketto::ReadArgument(c, L"LangCode");
    const std::wstring file = sketto::ReadArgument(c, L"UITextFile");
    const std::wstring text = sketto::ReadArgument(c, L"StringToTranslate");
    const std::shared_ptr<IStringLibrary> library = std::make_shared<BasicStringLibrary>(file, language);
    c.SetProperty(L"TranslatedString", StringLibraryUtility::FormatString(text, library));
    return ActionResult::Success;
}

}  // namespace

extern "C" std::int32_t TranslateString(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"TranslateString", context, Translate);
}

// The comparison is exact, including case. Unequal conditions still answer Success, and
// TranslatedString is then not touched.
extern "C" std::int32_t TranslateStringIfConditionsEqual(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"TranslateStringIfConditionsEqual", context, [](IActionContext& c) -> std::int32_t {
        const std::wstring left = sketto::ReadArgument(c, L"LHSCondition");
        const std::wstring right = sketto::ReadArgument(c, L"RHSCondition");
        if (left != right) return ActionResult::Success;
        return Translate(c);
    });
}
