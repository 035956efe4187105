/*
 * Prints a step id as host:pid:tid.data_id:step_id, with the host escaped, or as a lone dash when
 * it is empty.
 */
#include <tralvo/context/StepId.h>

#include "Echo.h"

#include <ostream>

namespace Tralvo400::Context {

void StepId::print(std::ostream& os) const {
    if (empty()) {
        os << '-';
        return;
    }
    os << Echo::escaped(host) << ':' << pid << ':' << tid << '.' << data_id << ':' << step_id;
}

std::ostream& operator<<(std::ostream& os, const StepId& id) {
    id.print(os);
    return os;
}

}  // namespace Tralvo400::Context
