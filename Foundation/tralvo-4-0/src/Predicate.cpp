// Predicate.cpp — constant or object-backed record filters.
#include <tralvo/admin/Predicate.h>

#include <ostream>

namespace Tralvo400::Admin {

Predicate::Intf::~Intf() = default;
// 0 means evaluate must be asked for each message; 1 stands for constant false and 2 for constant
// true.
int Predicate::Intf::shortcut() const { return 0; }
void Predicate::Intf::print_name(std::ostream& os) const { os << "Predicate"; }

Predicate::Predicate(bool value) : shortcut_(value ? 2 : 1), value_(value) {}

Predicate::Predicate(std::unique_ptr<Intf> object) : shortcut_(1), value_(false) {
    // A null object leaves the constant false set up above.
    if (!object) return;
    const int s = object->shortcut();
    if (s == 1 || s == 2) {
        shortcut_ = s;
        value_ = s == 2;
        return;  // the object goes; the constant says all it would
    }
    shortcut_ = 0;
    object_ = std::move(object);
}

Predicate::Predicate(const Predicate& other)
    : shortcut_(other.shortcut_), value_(other.value_), object_(other.object_ ? other.object_->clone() : nullptr) {}

Predicate& Predicate::operator=(const Predicate& other) {
    // The clone is made in a temporary and then moved in, so a clone that throws leaves this
    // predicate unchanged.
    if (this != &other) *this = Predicate(other);
    return *this;
}

Predicate::Predicate(Predicate&&) noexcept = default;
Predicate& Predicate::operator=(Predicate&&) noexcept = default;
Predicate::~Predicate() = default;

bool Predicate::evaluate(const Message& message) const {
    if (shortcut_ == 2) return true;
    // The null check matters after a move: the source keeps shortcut_ 0 but has lost its object,
    // and then counts as false, here and in print.
    if (shortcut_ == 1 || !object_) return false;
    return object_->evaluate(message);
}

void Predicate::print(std::ostream& os) const {
    if (shortcut_ == 2) os << "True";
    else if (shortcut_ == 1 || !object_) os << "False";
    else object_->print_name(os);
}

std::ostream& operator<<(std::ostream& os, const Predicate& p) {
    p.print(os);
    return os;
}

}  // namespace Tralvo400::Admin
