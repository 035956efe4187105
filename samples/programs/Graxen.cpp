// Graxen.cpp — the sample product's validator library: "ValidateInstallDir" passes a folder
// given as an absolute Windows path ("X:\..." or "X:/..."), and fails anything else with its
// text as the message argument.
#include <zavrel/core/validation/ValidatorResult.h>

#include <cwctype>
#include <memory>
#include <string>

#define GRAXEN_EXPORT extern "C" __attribute__((visibility("default")))

GRAXEN_EXPORT ValidatorResult ValidateInstallDir(std::shared_ptr<IValidatorContext> context) {
    ValidatorResult result;
    try {
        const std::wstring folder = *context->GetArgument(L"folder");
        const bool absolute = folder.size() >= 3 && std::iswalpha(folder[0]) && folder[1] == L':' &&
                              (folder[2] == L'\\' || folder[2] == L'/');
        if (!absolute) {
            result.code = 1;
            result.messageArguments.push_back(folder);
        }
    } catch (...) {
        result.code = 1;
        result.severity = L"block";
        result.message = L"ValidateInstallDir failed";
    }
    return result;
}
