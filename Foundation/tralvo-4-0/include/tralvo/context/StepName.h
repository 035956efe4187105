// StepName.h — the name of a workflow step: component and method.
#pragma once

#include <tralvo/TralvoExport.h>

#include <iosfwd>
#include <string>

namespace Tralvo400::Context {

struct TRALVO_API StepName {
    std::string component;
    std::string method;

    bool empty() const { return component.empty() && method.empty(); }
    /// component "." method, or "-" when both are empty; control characters escaped.
    void print(std::ostream& os) const;
    bool operator==(const StepName& other) const = default;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const StepName& name);

}  // namespace Tralvo400::Context
