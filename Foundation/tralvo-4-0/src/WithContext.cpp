#include <tralvo/scope/WithContext.h>
#include <tralvo/scope/WithDevice.h>

#include "Data.h"
#include "Echo.h"

#include <tralvo/admin/Device.h>
#include <tralvo/admin/DeviceAdmin.h>

namespace Tralvo400::Scope {

WithContext::WithContext() : owner_(false) { data_ = Context::install_data(owner_); }

WithContext::~WithContext() { Context::uninstall_data(owner_); }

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
