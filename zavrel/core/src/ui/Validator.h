// Validator.h — a validator of an old-style page over its library's "ValidatorsDispatch".
#pragma once

#include <zavrel/core/ui/LegacyValidator.h>

class Validator final : public IValidator {
public:
    Validator(std::shared_ptr<InstallModel::IValidatorData> data, std::shared_ptr<IPropertyProvider> provider,
              std::shared_ptr<IMessageDialogProvider> messages);

    bool validate(const std::vector<std::wstring>& optionalWriteProperties) override;
    /// The declared severity; 2 after a call that could not run the check.
    int GetSeverity() override;
    /// The error message with the last call's output in place of "[$validator.output]"; after
    /// a call that could not run the check and without an error message, the fault's text.
    std::wstring GetMessage() override;

private:
    /// Logs the fault, tells the message provider, and makes the validator fail blocking.
    bool fault(const std::wstring& text);
    std::wstring text(const InstallModel::SeedText& value) const { return value ? *value : std::wstring(); }

    std::shared_ptr<InstallModel::IValidatorData> data_;
    std::shared_ptr<IPropertyProvider> provider_;
    std::shared_ptr<IMessageDialogProvider> messages_;
    int severity_ = 0;
    std::wstring output_;
    std::wstring faultText_;  // empty unless the last call could not run the check
};
