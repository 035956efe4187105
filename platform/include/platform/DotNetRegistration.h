// DotNetRegistration.h — stands in for the .NET runtime's assembly loading and COM registration
// services (Assembly.LoadFrom, RegistrationServices.RegisterAssembly / UnregisterAssembly).
//
// An assembly here is a small text file (UTF-8) that names the assembly and its COM-visible
// types; it is what the tests and samples lay out where a product ships a .NET assembly:
//
//     zavrel-assembly 1
//     name=Vormil.Widgets, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null
//     runtime=v2.0.50727
//     type=Vormil.Widgets.Counter;{8E0F7C2A-61D4-4F1B-9A53-0C7E2B1D4A10};Vormil.Counter
//
// The first line is exactly "zavrel-assembly 1". `name` is required; `runtime` defaults to
// "v2.0.50727". Each `type` line gives the type's full name, its class id (a GUID in braces) and,
// optionally, its ProgId (default: the type's full name). Blank lines and lines starting with
// "#" are ignored.
//
// Registration writes, in HKEY_CLASSES_ROOT, for each type: "<ProgId>" (default value the type
// name) with "CLSID" (the class id); "CLSID\<class id>" (default the type name) with
// "InprocServer32" (default "mscoree.dll", "ThreadingModel" "Both", "Class", "Assembly",
// "RuntimeVersion" and, with SetCodeBase, "CodeBase" as a "file:///" URL of the assembly's path),
// "ProgId" (default the ProgId) and "Implemented Categories\{62C8FE65-4EBB-45E7-B440-6E39B2CDBF29}".
// Unregistration removes the "CLSID\<class id>" tree, and under "<ProgId>" the default values it
// wrote, deleting "<ProgId>\CLSID" and "<ProgId>" only once they are empty (what another component
// keeps under a shared ProgId stays); missing keys are fine.
//
// Error contract: failures throw ManagedException carrying the full name of the .NET exception
// type the runtime would throw and its message: System.ArgumentException (empty path),
// System.IO.FileNotFoundException (no such file), System.BadImageFormatException (a file that is
// no assembly of this form), System.UnauthorizedAccessException (a registry key that refuses the
// change) and System.IO.IOException (any other registry failure). A registration that fails
// half-way leaves what it had written.
#pragma once

#include <platform/PlatformExport.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dotnet {

/// A failure as the .NET runtime reports it.
class PLATFORM_API ManagedException : public std::runtime_error {
public:
    ManagedException(std::wstring typeName, std::wstring message);
    /// The exception type's full name ("System.IO.FileNotFoundException").
    const std::wstring& typeName() const { return typeName_; }
    /// The exception's message.
    const std::wstring& message() const { return message_; }

private:
    std::wstring typeName_;
    std::wstring message_;
};

/// AssemblyRegistrationFlags.
enum class RegistrationFlags { None = 0, SetCodeBase = 1 };

/// A COM-visible type of an assembly.
struct ComType {
    std::wstring fullName;
    std::wstring classId;  // "{...}"
    std::wstring progId;
};

/// A loaded assembly.
struct Assembly {
    std::wstring path;  // the Windows path it was loaded from
    std::wstring fullName;
    std::wstring runtimeVersion;
    std::vector<ComType> types;
};

/// Loads the assembly file at a Windows path.
[[nodiscard]] PLATFORM_API Assembly loadAssemblyFrom(std::wstring_view path);

/// Registers the assembly's types for COM; true when it had types to register.
PLATFORM_API bool registerAssembly(const Assembly& assembly, RegistrationFlags flags);

/// Removes the assembly's COM registration; true when it had types to unregister.
PLATFORM_API bool unregisterAssembly(const Assembly& assembly);

}  // namespace platform::dotnet
