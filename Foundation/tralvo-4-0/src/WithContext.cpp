#include <tralvo/scope/WithContext.h>
#include <tralvo/scope/WithDevice.h>

#include "Data.h"
#include "Echo.h"

#include <tralvo/admin/Device.h>
#include <tralvo/admin/DeviceAdmin.h>

namespace Tralvo400::Scope {

WithContext::WithContext() : owner_(false) {
    data_ = Context::install_data(owner_);
    if (owner_) data_->installed_by_guard() = true;
    ++data_->guards();
}

WithContext::~WithContext() {
    // The record a guard installed goes with the last guard holding it, so guards that end out
    // of order never leave another guard holding a deleted record.
    const bool last = --data_->guards() == 0 && data_->installed_by_guard();
    if (last && Context::get_data() == data_) Context::uninstall_data(true);
}

WithDevice::WithDevice(Admin::Device* device) : previous_(data_->derod()), hasDevice_(device != nullptr) {
    if (hasDevice_) {
        TRALVO_ECHO("WithDevice::WithDevice");
        data_->set_derod(&device->device_admin());
    }
}

WithDevice::~WithDevice() {
    if (hasDevice_) {
        TRALVO_ECHO("WithDevice::~WithDevice");
        data_->set_derod(previous_);
    }
}

}  // namespace Tralvo400::Scope
