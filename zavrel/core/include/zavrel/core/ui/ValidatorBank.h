// ValidatorBank.h — the checks of an old-style page: the validator interface, the bank that
// runs a page's validators in order, and the results record the page runtime passes on.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

/// One check of an old-style page.
class IValidator {
public:
    virtual ~IValidator() = default;
    /// True when the check passes. `optionalWriteProperties` are the page's write properties
    /// that may stay empty.
    virtual bool validate(const std::vector<std::wstring>& optionalWriteProperties) = 0;
    /// 2 blocking, 1 warning, 0 neither.
    virtual int GetSeverity() = 0;
    /// The text shown when the check fails.
    virtual std::wstring GetMessage() = 0;
};

/// What one run of a page's validators found. Keys of `results`: 0 passed (empty text),
/// 1 warning, 2 error; iterating gives passes, then warnings, then errors, each group in the
/// order the validators ran.
struct ValidationResults {
    bool allValid = true;
    std::multimap<int, std::wstring> results;
};

/// The validators of one old-style page, in the order added. Page libraries run the bank they
/// get through the UI context themselves, so its operations are defined here, inline: a library
/// loaded at run time needs no symbol of the engine to call them.
class ValidatorBank {
public:
    /// Appends the validator; false (nothing added) for a null pointer.
    [[nodiscard]] bool Add(const std::shared_ptr<IValidator>& validator) {
        if (!validator) return false;
        validators_.push_back(validator);
        return true;
    }
    /// Runs every validator in order: a pass adds (0, ""), a failure adds (2 for a blocking
    /// validator, else 1, its message) and clears `allValid`. Never null.
    std::shared_ptr<ValidationResults> Validate(const std::vector<std::wstring>& optionalWriteProperties) {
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
    /// The validators in the order added.
    const std::vector<std::shared_ptr<IValidator>>& Validators() const { return validators_; }

private:
    std::vector<std::shared_ptr<IValidator>> validators_;
};
