// Validator.cpp — old-style validators: binding "ValidatorsDispatch" by library name and
// reading its answer; the page file loader and the required-property check.
#include "ui/Validator.h"

#include "seed/SeedFiles.h"
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/core/util/WideStringReplace.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>

namespace {

// Answers of the library's dispatch function that validate knows. Any other number, 2 included,
// lands in its default branch and counts as a fault.
constexpr int kPass = 0;
constexpr int kFail = 1;
constexpr int kCrashed = 3;

}  // namespace

Validator::Validator(std::shared_ptr<InstallModel::IValidatorData> data, std::shared_ptr<IPropertyProvider> provider,
                     std::shared_ptr<IMessageDialogProvider> messages)
    : data_(std::move(data)), provider_(std::move(provider)), messages_(std::move(messages)) {
    // Reads data_ because the parameter has already been moved from. The match is exact: "block"
    // gives 2, "warn" gives 1, and a missing or differently cased word gives 0.
    const std::wstring severity = text(data_->getSeverity());
    severity_ = severity == L"block" ? 2 : severity == L"warn" ? 1 : 0;
}

bool Validator::fault(const std::wstring& text) {
    InstallLog::Error(text);
    // Keeping this text non-empty is what turns GetSeverity to 2, so a check that could not run
    // blocks even when only "warn" was declared.
    faultText_ = text;
    // The provider logs and shows (or, silent, only logs): no box is waited for in a silent run.
    if (messages_) (void)MessageDialogHelper::ShowMessage(messages_, nullptr, L"Validator Error", text);
    return false;
}

bool Validator::validate(const std::vector<std::wstring>& optionalWriteProperties) {
    // Without this, a fault of an earlier call would keep the severity at 2 after a later call
    // that did run.
    faultText_.clear();
    const std::wstring library = text(data_->getLibrary()) + L".dll";
    const std::wstring folder = provider_ ? provider_->getValue(L"$ui.binary.dir") : std::wstring();
    // A null provider also ends here, which is why the kFail branch below can use provider_
    // without a test.
    if (folder.empty()) return fault(L"[UIBinaryDir] is Missing...");

    const std::wstring path = folder + library;
    const DynamicLibrary entry(path, kValidatorsDispatchName);
    const auto dispatch = entry.as<ValidatorsDispatchFunction>();
    if (dispatch == nullptr) return fault(L"Unable to get validator funtions from DLL: " + path);

    InstallLog::Debug(L"Calling Validator Entry Point..");
    const std::wstring checkingProperty = text(data_->getCheckingProperty());
    const int answer = dispatch(text(data_->getFunction()), checkingProperty, text(data_->getArguments()), provider_,
                                &output_);
    switch (answer) {
        case kPass: return true;
        case kFail: {
            // A failed check still passes when the property is blank and listed as optional. The
            // value is trimmed first, so three spaces count as blank, and names are compared in
            // lower case, so "InstallDir" matches "INSTALLDIR".
            const std::wstring value = StringUtil::Trim(provider_->getValue(checkingProperty));
            std::wstring checking = checkingProperty;
            PocoWrapper::toLowerInPlace(checking);
            const bool optional = std::any_of(optionalWriteProperties.begin(), optionalWriteProperties.end(),
                                              [&checking](std::wstring name) {
                                                  // The name is taken by value, so lowering it leaves
                                                  // the caller's list as it was.
                                                  PocoWrapper::toLowerInPlace(name);
                                                  return name == checking;
                                              });
            if (value.empty() && optional) {
                InstallLog::Info(L"Validator::validate return true the optional write property is empty: " +
                                 checkingProperty);
                return true;
            }
            InstallLog::Info(L"Validation Failed for : " + checkingProperty);
            return false;
        }
        case kCrashed: return fault(L"Validation crashed : " + text(data_->getLibrary()));
        default: return fault(L"Validation function is unkown or invalid: " + text(data_->getFunction()));
    }
}

int Validator::GetSeverity() { return faultText_.empty() ? severity_ : 2; }

std::wstring Validator::GetMessage() {
    // A declared message wins over the fault's text, which is used only when the message is empty
    // after the replacement.
    const std::wstring message = PocoWrapper::replace(text(data_->getErrorMessage()), L"[$validator.output]", output_);
    return message.empty() && !faultText_.empty() ? faultText_ : message;
}

std::shared_ptr<IValidator> CreateValidator(std::shared_ptr<InstallModel::IValidatorData> data,
                                            std::shared_ptr<IPropertyProvider> provider,
                                            std::shared_ptr<IMessageDialogProvider> messages) {
    // The constructor reads the data at once, so null data has to be turned away before it is
    // built.
    if (!data) return nullptr;
    return std::make_shared<Validator>(std::move(data), std::move(provider), std::move(messages));
}

std::shared_ptr<InstallModel::IDialogDeclaration> LoadDialogDeclarationFile(const std::wstring& path) {
    return ReadStandaloneDialogFile(path);
}

// The answer is true when the property is missing, not when it is fine: an empty value logs an
// error and returns true.
bool RequirePropertySet(const std::wstring& name, const std::wstring& value) {
    if (!value.empty()) return false;
    InstallLog::Error(L"Property: [" + name + L"] needs to be set...");
    return true;
}
