// GraxenTestSupport.h — calling the validators directly with a context of named values.
#pragma once

#include <product/graxen/Graxen.h>

#include <map>
#include <memory>
#include <string>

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

using Validator = ValidatorResult (*)(std::shared_ptr<IValidatorContext>);

inline ValidatorResult Call(Validator validator, std::map<std::wstring, std::wstring> values) {
    return validator(std::make_shared<MapContext>(std::move(values)));
}

}  // namespace graxentest
