// MapContext.h — a validator context of named values, for calling a validator directly.
#pragma once

#include <zavrel/core/validation/ValidatorResult.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace graxentest {

/// A validator context over a fixed map; a name it does not hold reads as the empty text.
class MapContext : public IValidatorContext {
public:
    explicit MapContext(std::map<std::wstring, std::wstring> values) : values_(std::move(values)) {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        const auto found = values_.find(name);
        return std::make_shared<std::wstring>(found == values_.end() ? L"" : found->second);
    }

private:
    std::map<std::wstring, std::wstring> values_;
};

}  // namespace graxentest
