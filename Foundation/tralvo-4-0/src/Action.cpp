// Action.cpp — the handle of a device's installed action.
#include <tralvo/admin/Action.h>

#include <ostream>

namespace Tralvo400::Admin {

Action::Intf::~Intf() = default;

Action::Action() = default;
Action::Action(std::shared_ptr<Intf> action) : action_(std::move(action)) {}
Action::~Action() = default;

void Action::print(std::ostream& os) const {
    if (action_) action_->print(os);
    else os << "Nop";
}

// An empty handle yields a null scope action, so the caller has to test the result before using
// it. In handle the empty case does nothing, and print writes Nop.
std::unique_ptr<ScopeAction> Action::make(const Message& message) const {
    return action_ ? action_->make(message) : nullptr;
}

void Action::handle(const Message& message) const {
    if (action_) action_->handle(message);
}

std::ostream& operator<<(std::ostream& os, const Action& a) {
    a.print(os);
    return os;
}

}  // namespace Tralvo400::Admin
