/*
 * Prints a step as its name, '#' and its id, or as a lone dash when empty.
 */
#include <tralvo/context/Step.h>

#include <ostream>

namespace Tralvo400::Context {

void Step::print(std::ostream& os) const {
    if (empty()) {
        os << '-';
        return;
    }
    os << name << '#' << id;
}

std::ostream& operator<<(std::ostream& os, const Step& step) {
    step.print(os);
    return os;
}

}  // namespace Tralvo400::Context
