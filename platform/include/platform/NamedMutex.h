// NamedMutex.h — system-wide named mutexes, as the engine uses them to keep a second engine
// away from the same installiverse or install root.
//
// A name is an 8-bit text; it names the lock file <system root>/mutex/<name>, each "/" in the
// name written as "_". The lock is an exclusive flock() on that file, so the kernel frees it
// the moment the owning process ends, however it ends, and a lock never outlives its owner.
// Lock files stay behind after use; an existing file is no sign of a held lock.
//
// Ownership is per process: a process that holds a name takes it again at once (through this
// object or another one for the same name and system root), and the file is unlocked when the
// last of those holds is given back. Another process's attempt fails while any hold remains.
// The descriptor is close-on-exec, so a started program never inherits a hold.
//
// Error contract: tryLock returns a Windows error number and sets `locked`; `locked` is false
// on every error. kErrorInvalidParameter for an empty name or one holding a NUL byte,
// kErrorInvalidName for "." and "..", kErrorFilenameTooLong for a name of more than 255 bytes,
// kErrorAccessDenied when the lock file may not be made or opened, kErrorPathNotFound when the
// mutex folder cannot be made.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;

class PLATFORM_API NamedMutex {
public:
    /// Names the mutex below the current system root; nothing is opened or locked yet.
    explicit NamedMutex(std::string name);
    /// Gives back every hold this object still has.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    /// Takes the mutex without waiting. `locked` is true when this process now holds it (also
    /// when it held it already); false when another process holds it or on an error.
    [[nodiscard]] std::uint32_t tryLock(bool& locked);
    /// Gives back one hold of this object; nothing when it has none.
    void unlock();
    /// The holds this object has.
    int holdCount() const { return holds_; }
    const std::string& name() const { return name_; }

    /// The lock file that stands for `name` below the current system root.
    static std::filesystem::path lockFilePath(std::string_view name);

private:
    std::string name_;
    std::filesystem::path file_;
    int holds_ = 0;
};

}  // namespace platform
