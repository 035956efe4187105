// RefCountedObjectDeleter.h — internal: lets a std::shared_ptr hold one reference of a POCO
// reference-counted object (channel, formatter, logger) and release it instead of deleting.
#pragma once

#include <Poco/AutoPtr.h>

#include <memory>

namespace PocoWrapper {

struct RefCountedObject_deleter {
    template <typename T>
    void operator()(T* object) const noexcept {
        if (object != nullptr) object->release();
    }
};

/// A shared pointer that owns one new reference of `object` (taken here).
template <typename T>
std::shared_ptr<T> shareReference(const Poco::AutoPtr<T>& object) {
    return std::shared_ptr<T>(Poco::AutoPtr<T>(object).duplicate(), RefCountedObject_deleter());
}

}  // namespace PocoWrapper
