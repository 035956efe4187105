// Com.cpp — Linux: the COM apartment of a thread is a per-thread count and kind; no object
// runs in another apartment, so nothing more is kept.
#include <platform/Com.h>

namespace platform::com {
namespace {

struct ThreadApartment {
    std::uint32_t count = 0;
    Apartment kind = Apartment::SingleThreaded;
};

// One per thread, in the platform library, so every module of the process sees the same count.
thread_local ThreadApartment tApartment;

}  // namespace

HResult initialize(Apartment apartment) {
    if (tApartment.count == 0) {
        tApartment.kind = apartment;
        tApartment.count = 1;
        return kOk;
    }
    if (tApartment.kind != apartment) return kChangedMode;
    ++tApartment.count;
    return kFalse;
}

void uninitialize() {
    if (tApartment.count > 0) --tApartment.count;
}

std::uint32_t initializationCount() { return tApartment.count; }

}  // namespace platform::com
