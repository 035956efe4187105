// DerodBase.h — what the library's device object adds to the administration interface.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/admin/DeviceAdmin.h>

namespace Tralvo400::Admin {

class Device;

class TRALVO_API DerodBase : public DeviceAdmin {
public:
    ~DerodBase() override;
    /// The Device that owns this device object, or the main device when none does.
    virtual Device& device() = 0;
    virtual const Device& device() const = 0;
    /// Whether the pulled configuration is current.
    virtual bool is_up_to_date() const = 0;
    /// Marks the configuration for re-reading.
    virtual void invalidate() = 0;
};

}  // namespace Tralvo400::Admin
