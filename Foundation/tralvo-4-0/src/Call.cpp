/*
 * Tests a call for content and prints it in a readable form. Tick and depth do not count as
 * content, so a call with just these is still empty. The passport counts there but is left out of
 * the print.
 */
#include <tralvo/interceptors/Call.h>

#include "Echo.h"
#include "PrintForms.h"

#include <ostream>

namespace Tralvo400::Interceptors {

bool Call::empty() const {
    return root.empty() && caller.empty() && callee.empty() && vars.empty() && settings.empty() && passport.empty();
}

void Call::print(std::ostream& os) const {
    os << "Call{Tick=" << tick << " Depth=" << depth << " Root=[" << root << "] Caller=[" << caller << "] Callee=["
       << callee << ']';
    PrintForms::named_map(os, "Vars", vars);
    PrintForms::named_map(os, "Settings", settings);
    os << '}';
}

std::ostream& operator<<(std::ostream& os, const Call& call) {
    call.print(os);
    return os;
}

}  // namespace Tralvo400::Interceptors
