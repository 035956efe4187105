/*
 * Adapts a file and line filter to the predicate interface, so that a device can select messages
 * by their source position. The filter is held by the predicate and passed on to its clones.
 * Messages without a position get the filter's default flag.
 */
#include <tralvo/admin/ByFileLinePredicate.h>

#include <tralvo/EventInfo.h>
#include <tralvo/admin/DeviceAdmin.h>
#include <tralvo/admin/Message.h>

#include <ostream>

namespace Tralvo400::Admin {

ByFileLinePredicate::ByFileLinePredicate(const ByFileLine& filter) : filter_(filter) {}
ByFileLinePredicate::~ByFileLinePredicate() = default;

bool ByFileLinePredicate::evaluate(const Message& message) const {
    const EventInfo* event = message.event();
    if (event == nullptr || event->at().file == nullptr) return filter_.default_flag();
    const int line = event->at().line;
    return filter_.get(event->at().file, line < 0 ? 0u : static_cast<std::uint32_t>(line));
}

std::unique_ptr<Predicate::Intf> ByFileLinePredicate::clone() const {
    return std::make_unique<ByFileLinePredicate>(filter_);
}

// Without file entries the answer is the same for all messages: 2 stands for on, 1 for off. 0
// means evaluate has to be asked.
int ByFileLinePredicate::shortcut() const {
    if (!filter_.files().empty()) return 0;
    return filter_.default_flag() ? 2 : 1;
}

void ByFileLinePredicate::print_name(std::ostream& os) const { os << "ByFileLinePredicate"; }

Predicate predicate(const ByFileLine& filter) { return Predicate(std::make_unique<ByFileLinePredicate>(filter)); }

void predicate(const ByFileLine& filter, DeviceAdmin& device) { device.predicate(predicate(filter)); }

}  // namespace Tralvo400::Admin
