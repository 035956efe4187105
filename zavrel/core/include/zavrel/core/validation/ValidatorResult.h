// ValidatorResult.h — the contract between the engine and a validator of a wizard page: the
// result record, the context a validator reads its arguments from, and the entry point that
// validator libraries export.
//
// The record and the context cross library boundaries, so their layout and the order of
// their fields are fixed.
#pragma once

#include <memory>
#include <string>
#include <vector>

/// What a validator answers.
struct ValidatorResult {
    /// 0 pass, 1 fail. The engine treats any other value as a fault of the validator.
    int code = 0;
    /// "block" or "warn"; empty takes the severity of the reference or the declaration.
    std::wstring severity;
    /// Only the first element is used: it is the text of "[$validator.output]".
    std::vector<std::wstring> messageArguments;
    /// A text or a UI text id between number signs; empty takes the error message of the
    /// reference or the declaration.
    std::wstring message;
};

/// What a validator reads its arguments from.
class IValidatorContext {
public:
    virtual ~IValidatorContext() = default;
    /// The argument's value with its property references replaced; never null (the empty text
    /// for an argument that does not exist).
    virtual std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) = 0;
};

/// A validator entry point: an exported C function that constructs its result in the storage
/// the caller provides and releases the context it was given. It must let no exception out.
using ValidatorEntryPoint = ValidatorResult (*)(std::shared_ptr<IValidatorContext> context);
