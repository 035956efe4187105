// DLHandle.h — a loadable library held by the trace library.
#pragma once

#include <tralvo/TralvoExport.h>

#include <memory>
#include <string>

namespace VEVador400::Portable {

/// Holds at most one loaded library. Going away forgets the library without unloading it (a
/// library whose functions were handed out must stay); close() unloads it.
class TRALVO_API DLHandle {
public:
    DLHandle();
    ~DLHandle();
    DLHandle(const DLHandle&) = delete;
    DLHandle& operator=(const DLHandle&) = delete;

    /// Loads the library by `name`, and when that fails by `name` followed by ".dll" (the
    /// platform finds "Name.dll" as its host library). True when a library is loaded.
    bool open(const std::string& name);
    /// True when a library is loaded.
    bool get() const;
    /// Forgets the library without unloading it.
    void clear();
    /// Unloads the library when one is loaded and forgets it.
    void close();
    /// The address of an exported function, or null.
    void* symbol(const std::string& name) const;

private:
    struct Record;
    std::unique_ptr<Record> record_;
};

}  // namespace VEVador400::Portable
