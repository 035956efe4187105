// LogFactory.h — makes the log file writer of one file kind.
#pragma once

#include <tralvo/TralvoExport.h>

#include <memory>
#include <string>

namespace Tralvo400 {

class DerodInfo;
class LogFile;

class TRALVO_API LogFactory {
public:
    virtual ~LogFactory();
    /// The registered extension text.
    virtual std::string extension() const = 0;
    /// A new writer of this kind for the device's log info.
    virtual std::unique_ptr<LogFile> create(const DerodInfo& info) const = 0;
};

/// The factory of writer class `T`, constructed from the device's log info.
template <class T>
class LogFactoryImpl : public LogFactory {
public:
    explicit LogFactoryImpl(std::string extension) : extension_(std::move(extension)) {}
    std::string extension() const override { return extension_; }
    std::unique_ptr<LogFile> create(const DerodInfo& info) const override { return std::make_unique<T>(info); }

private:
    std::string extension_;
};

/// The process's registry of log file kinds. A lookup of an unregistered text (the empty one
/// included) answers the default factory.
namespace LogKinds {
/// Registers (or replaces) the factory of `factory->extension()`; `isDefault` also makes it
/// the default.
TRALVO_API void register_kind(std::shared_ptr<LogFactory> factory, bool isDefault = false);
/// The factory for `extension`, or the default one; null while nothing is registered.
TRALVO_API std::shared_ptr<LogFactory> lookup(const std::string& extension);
/// Forgets every kind (library shutdown).
TRALVO_API void clear();
}  // namespace LogKinds

}  // namespace Tralvo400
