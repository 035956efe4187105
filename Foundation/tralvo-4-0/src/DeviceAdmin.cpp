/*
 * Prints a device from one state() result, so description and configuration come from the same
 * call, separated by a newline.
 */
#include <tralvo/admin/DerodBase.h>
#include <tralvo/admin/DeviceAdmin.h>

#include <ostream>

namespace Tralvo400::Admin {

DeviceAdmin::~DeviceAdmin() = default;

std::ostream& DeviceAdmin::print(std::ostream& os) const {
    const State current = state();
    current.info.print(os);
    os << '\n';
    current.config.print(os);
    return os;
}

DerodBase::~DerodBase() = default;

}  // namespace Tralvo400::Admin
