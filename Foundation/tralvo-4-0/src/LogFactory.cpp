/*
 * Keeps one process-wide, mutex-guarded map from file extension to log factory, and lets the
 * factory found there build the writer for a device. An extension that is not in the map gets the
 * factory last registered as default, and with no default set, LogExt::create() returns null.
 */
#include <tralvo/log/LogExt.h>
#include <tralvo/log/LogFactory.h>
#include <tralvo/log/LogFile.h>

#include <map>
#include <mutex>

namespace Tralvo400 {

LogFactory::~LogFactory() = default;

namespace LogKinds {
namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<LogFactory>> kinds;
    std::shared_ptr<LogFactory> fallback;
};

Registry& registry() {
    static Registry* r = new Registry;  // devices may look kinds up until the process ends
    return *r;
}

}  // namespace

void register_kind(std::shared_ptr<LogFactory> factory, bool isDefault) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (isDefault) r.fallback = factory;
    const std::string extension = factory->extension();
    // Registering an extension again replaces its factory here, while an earlier default stays in
    // `fallback` until another default is registered.
    r.kinds[extension] = std::move(factory);
}

std::shared_ptr<LogFactory> lookup(const std::string& extension) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto it = r.kinds.find(extension);
    return it != r.kinds.end() ? it->second : r.fallback;
}

void clear() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.kinds.clear();
    r.fallback.reset();
}

}  // namespace LogKinds

std::unique_ptr<LogFile> LogExt::create(const DerodInfo& info) const {
    // The lock is released once lookup() returns; this shared pointer keeps the factory alive
    // during create() even if clear() runs on another thread.
    const std::shared_ptr<LogFactory> factory = LogKinds::lookup(extension_);
    return factory ? factory->create(info) : nullptr;
}

}  // namespace Tralvo400
