/*
 * Prints a step name as component.method, with both parts escaped, or as a lone dash when the name
 * is empty.
 */
#include <tralvo/context/StepName.h>

#include "Echo.h"

#include <ostream>

namespace Tralvo400::Context {

void StepName::print(std::ostream& os) const {
    if (empty()) {
        os << '-';
        return;
    }
    os << Echo::escaped(component) << '.' << Echo::escaped(method);
}

std::ostream& operator<<(std::ostream& os, const StepName& name) {
    name.print(os);
    return os;
}

}  // namespace Tralvo400::Context
