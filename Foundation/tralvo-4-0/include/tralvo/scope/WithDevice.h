// WithDevice.h — makes a device the calling thread's current device for the guard's life.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/scope/WithContext.h>

namespace Tralvo400::Admin {
class Device;
class DeviceAdmin;
}  // namespace Tralvo400::Admin

namespace Tralvo400::Scope {

class TRALVO_API WithDevice : public WithContext {
public:
    /// Without a device the thread's device stays as it is.
    explicit WithDevice(Admin::Device* device);
    ~WithDevice() override;

private:
    Admin::DeviceAdmin* previous_;
    bool hasDevice_;
};

}  // namespace Tralvo400::Scope
