// ISecretValues.h — the values that an action context knows must never reach a log in clear.
//
// An engine context that knows the property declarations is also an ISecretValues; a helper
// that writes an action's text to the log finds it by a cast from the context (or the logger
// it was handed) and hides each value. A context that is not one (a plain logger) simply has no
// declared secrets to give. The agent's proxy context is one: it asks the engine's context.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ISecretValues {
public:
    /// The current non-empty values of the properties declared hidden or named as passwords,
    /// each once, the longest first (so a value that holds another is hidden whole). Never
    /// null; empty when nothing is secret.
    virtual std::shared_ptr<std::vector<std::wstring>> GetSecretValues() = 0;

protected:
    ~ISecretValues() = default;
};

/// The hidden values of `context` when it is an ISecretValues; an empty list when it is not (or
/// is null). Never null: what a wrapping context forwards, and what a helper hides.
template <class Context>
std::shared_ptr<std::vector<std::wstring>> SecretValuesOf(Context* context) {
    auto* secrets = dynamic_cast<ISecretValues*>(context);
    return secrets ? secrets->GetSecretValues() : std::make_shared<std::vector<std::wstring>>();
}
