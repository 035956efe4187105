// State.cpp — a device's description and configuration together.
#include <tralvo/admin/State.h>

#include <ostream>

namespace Tralvo400::Admin {

State::State() = default;

void State::print(std::ostream& os) const {
    info.print(os);
    os << '\n';
    config.print(os);
}

std::ostream& operator<<(std::ostream& os, const State& state) {
    state.print(os);
    return os;
}

}  // namespace Tralvo400::Admin
