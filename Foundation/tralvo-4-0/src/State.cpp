// State.cpp — a device's description and configuration together.
#include <tralvo/admin/State.h>

namespace Tralvo400::Admin {

State::State() = default;

}  // namespace Tralvo400::Admin
