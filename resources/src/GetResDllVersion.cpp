// The one export of a language satellite: the packed version of its string 64321.
#include <resutil/ResUtil.h>

#include <platform/ResourceModule.h>

extern "C" __attribute__((visibility("default"))) int GetResDllVersion() {
    // The module's own handle, as its entry point would have stored it.
    static const void* const self = platform::resources::moduleHandleOf(reinterpret_cast<const void*>(&GetResDllVersion));
    return static_cast<int>(_res_util::moduleVersion(self));
}
