// ScopeAction.cpp — the do-nothing base of scope actions.
#include <tralvo/admin/ScopeAction.h>

#include <ostream>

namespace Tralvo400::Admin {

ScopeAction::~ScopeAction() = default;
void ScopeAction::print(std::ostream& os) const { os << "ScopeAction"; }
// These empty bodies let a derived action override only the events it needs; whatever it leaves
// alone is ignored, without the message or text being looked at.
void ScopeAction::open(const Message&) {}
void ScopeAction::close(const Message&) {}
void ScopeAction::variable(const std::string&, const std::string&) {}
void ScopeAction::argument(const std::string&, const std::string&) {}
void ScopeAction::result(const std::string&) {}
void ScopeAction::error(const std::string&) {}

}  // namespace Tralvo400::Admin
