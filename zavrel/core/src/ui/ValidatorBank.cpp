// ValidatorBank.cpp — runs the validators of an old-style page in order and collects results.
#include <zavrel/core/ui/ValidatorBank.h>

bool ValidatorBank::Add(const std::shared_ptr<IValidator>& validator) {
    if (!validator) return false;
    validators_.push_back(validator);
    return true;
}

std::shared_ptr<ValidationResults> ValidatorBank::Validate(const std::vector<std::wstring>& optionalWriteProperties) {
    auto results = std::make_shared<ValidationResults>();
    for (const auto& validator : validators_) {
        if (validator->validate(optionalWriteProperties)) {
            results->results.emplace(0, std::wstring());
            continue;
        }
        // The severity is read after validate: a validator that could not run turns blocking.
        results->results.emplace(validator->GetSeverity() == 2 ? 2 : 1, validator->GetMessage());
        results->allValid = false;
    }
    return results;
}
