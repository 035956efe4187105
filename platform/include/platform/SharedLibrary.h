// SharedLibrary.h — loading libraries by their Windows names and finding exported functions.
//
// A library named "Name.dll" (any case of ".dll") is the host library "libName.so" in the same
// folder; other names are taken as they are. The folder is a Windows path mapped to the host
// (HostPath.h). A name without a folder is looked for in the running program's folder first,
// then along the host's library search path. Exported entry points are looked up under their
// exact names (extern "C").
//
// Error contract: failures are Windows error numbers, as the system logs them:
// kErrorModNotFound (126) when the library or one it needs cannot be found, kErrorBadExeFormat
// (193) when the file is not a library, kErrorProcNotFound (127) for a missing function.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// One reference to a loaded library. The reference is released when the object goes away,
/// unless keepLoaded() gave it up; the library itself stays while any reference holds it.
class PLATFORM_API SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    /// Loads the library named by a Windows path, binding all its symbols now. On failure
    /// `errorCode` holds the Windows error number and the result is empty; else it is 0.
    static SharedLibrary load(std::wstring_view windowsPath, std::uint32_t& errorCode);
    /// Loads exactly the library file at an absolute host path (one the process found itself,
    /// e.g. beside its own module), never searching anywhere. kErrorModNotFound for a relative
    /// path or a missing file, kErrorBadExeFormat for a file that is no shared library.
    static SharedLibrary loadHostFile(const std::filesystem::path& hostPath, std::uint32_t& errorCode);

    /// Loads the library of a Windows file name ("Name.dll" is "libName.so") from exactly one
    /// host folder (e.g. the folder of the calling module), never searching anywhere. The same
    /// errors as loadHostFile; kErrorModNotFound also for a name that holds a folder.
    static SharedLibrary loadFromHostFolder(const std::filesystem::path& hostFolder, std::wstring_view windowsFileName,
                                            std::uint32_t& errorCode);

    /// True when the library file that `load` would open for a Windows path with a folder
    /// exists there ("Name.dll" and "Name" are "libName.so"); never searches.
    static bool fileExists(std::wstring_view windowsPath);

    /// True when the object holds a loaded library.
    bool loaded() const { return handle_ != nullptr; }
    /// An opaque identity of the loaded library: the same for every load of one library.
    const void* moduleHandle() const { return handle_; }
    /// The address of an exported function, or null with `errorCode` kErrorProcNotFound.
    void* findFunction(const std::string& name, std::uint32_t& errorCode) const;
    /// Gives up the object's reference without releasing it: the library stays loaded until
    /// the process ends.
    void keepLoaded() { handle_ = nullptr; }

private:
    void* handle_ = nullptr;
};

}  // namespace platform
