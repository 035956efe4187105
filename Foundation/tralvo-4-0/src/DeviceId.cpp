// DeviceId.cpp — the printed form of a device number.
#include <tralvo/admin/DeviceId.h>

#include <ostream>

namespace Tralvo400::Admin {

void DeviceId::print(std::ostream& os) const {
    if (id_ == 1) os << "MainDevice";
    else if (id_ > 1) os << "Device_" << id_;
    else os << "UndefinedDevice";
}

std::ostream& operator<<(std::ostream& os, const DeviceId& id) {
    id.print(os);
    return os;
}

}  // namespace Tralvo400::Admin
