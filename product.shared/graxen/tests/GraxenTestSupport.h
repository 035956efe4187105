// GraxenTestSupport.h — calling the validators directly with a context of named values.
#pragma once

#include <product/graxen/Graxen.h>

#include "MapContext.h"

#include <map>
#include <memory>
#include <string>

namespace graxentest {

using Validator = ValidatorResult (*)(std::shared_ptr<IValidatorContext>);

inline ValidatorResult Call(Validator validator, std::map<std::wstring, std::wstring> values) {
    return validator(std::make_shared<MapContext>(std::move(values)));
}

}  // namespace graxentest
