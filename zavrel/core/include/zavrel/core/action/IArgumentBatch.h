// IArgumentBatch.h — several arguments of an action context asked for at once.
//
// A context whose arguments live in another process (the action agent's) answers a batch in one
// exchange instead of one exchange per argument. An action finds it by a cast from its context,
// as it finds ISecretValues, and asks one argument at a time where the context is not one.
#pragma once

#include <memory>
#include <string>
#include <vector>

class IArgumentBatch {
public:
    /// The values of `names`, in their order, each as GetArgument gives it (an empty pointer or
    /// an empty text: no value). Never shorter than `names`.
    virtual std::vector<std::shared_ptr<std::wstring>> GetArguments(const std::vector<std::wstring>& names) = 0;

protected:
    ~IArgumentBatch() = default;
};
