// DLHandle.cpp — one loaded library over the platform's library loader.
#include <tralvo/vevador/DLHandle.h>

#include <platform/SharedLibrary.h>
#include <platform/Utf8.h>

namespace VEVador400::Portable {

struct DLHandle::Record {
    platform::SharedLibrary library;
};

DLHandle::DLHandle() = default;

DLHandle::~DLHandle() { clear(); }

bool DLHandle::open(const std::string& name) {
    close();
    for (const std::string& candidate : {name, name + ".dll"}) {
        std::uint32_t error = 0;
        auto library = platform::SharedLibrary::load(platform::fromUtf8(candidate), error);
        if (library.loaded()) {
            record_ = std::make_unique<Record>(Record{std::move(library)});
            return true;
        }
    }
    return false;
}

bool DLHandle::get() const { return record_ && record_->library.loaded(); }

void DLHandle::clear() {
    // The library stays loaded: functions taken from it may still be in use.
    if (record_) record_->library.keepLoaded();
    record_.reset();
}

void DLHandle::close() { record_.reset(); }

void* DLHandle::symbol(const std::string& name) const {
    if (!get()) return nullptr;
    std::uint32_t error = 0;
    return record_->library.findFunction(name, error);
}

}  // namespace VEVador400::Portable
