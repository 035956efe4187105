// SharedLibrary.h — shared handles to loaded libraries (CSharedLibrary) with the name rules
// that use the installation's binary folder, the library's start-up hook, the "Shared Tools"
// key and the built-in English fallbacks of resource texts.
//
// A library is always loaded by a full path: a name without a folder is looked for in this
// support library's own folder first, then in the folder named by the value "BINDIR" of the
// company key's sub-key "Shared"; it is never handed to a search along the system's paths.
#pragma once

#include <corvak/SStringClasses.h>
#include <registrykeys/CompanyRegistry.h>

namespace CORVAK_NAMESPACE {

// A module handle: the loaded library's identity (null for none or the program itself).
using HMODULE = void*;
using HINSTANCE = HMODULE;

class CORVAK_API CSharedLibraryException {
public:
    enum Operation { LoadOperation = 0, GetFunctionOperation = 1, FreeOperation = 2 };
    CSharedLibraryException(int operation, const SWCharString& message) : m_operation(operation), m_message(message) {}
    int GetOperation() const noexcept { return m_operation; }
    const SWCharString& GetMessage() const noexcept { return m_message; }

private:
    int m_operation;
    SWCharString m_message;
};

class CORVAK_API CSharedLibrary {
public:
    // Accepted for compatibility; libraries load the same way whatever the mode.
    enum LoadMode { LoadDefault = 0, LoadWithAlteredSearchPath = 1 };
    struct SSharedLibImpl;

    CSharedLibrary() noexcept = default;
    // LoadLibrary; a load failure leaves the handle empty instead of throwing.
    explicit CSharedLibrary(const SWCharString& name, LoadMode mode = LoadDefault, bool freeOnDestruction = true);
    CSharedLibrary(const CSharedLibrary& other) noexcept;
    CSharedLibrary& operator=(const CSharedLibrary& other);
    // Releases this handle's use when the library was loaded with freeOnDestruction.
    ~CSharedLibrary();

    // Releases what the handle held, then loads the library: first the name itself (a name
    // without a folder from this library's own folder), then DllName2FileName(name). Throws
    // CSharedLibraryException (load) naming both attempts and their errors.
    void LoadLibrary(const SWCharString& name, LoadMode mode = LoadDefault, bool freeOnDestruction = true);
    // The exported function's address, or null (or CSharedLibraryException, bind, when
    // throwIfMissing); an empty handle asserts and gives null.
    void* GetFunction(const char* name, bool throwIfMissing = false) const;
    // Releases this handle's use; the last use unloads the library. Throws on a failed unload.
    void FreeLibrary();
    HMODULE GetHandle() const noexcept;
    SWCharString GetFileName() const;

    // The file for a library name: its folder, else "BINDIR" of the "Shared" key; base name
    // plus ".dll" (any extension replaced).
    static SWCharString DllName2FileName(const SWCharString& name);
    // The name before the first ".dll", or the name unchanged.
    static SWCharString FileName2DllName(const SWCharString& name);

private:
    void release(bool throwOnFailure);

    SSharedLibImpl* m_impl = nullptr;
};

// Libraries the support library needs are linked normally here, so nothing is left to bind
// late: the hook has nothing to install and the answer is true.
CORVAK_API bool InitDelayLoad();

class CORVAK_API LocalStringResource {
public:
    // The English fallbacks of resource texts; a user pairs a resource id with an index.
    static const char16_t* const m_msg[32];
    LocalStringResource& operator=(const LocalStringResource&) noexcept { return *this; }
};

// The company key's sub-key "Shared Tools" (and "\" + subKey when given).
class CORVAK_API SharedToolsRegistry : public CompanyRegistry {
public:
    explicit SharedToolsRegistry(const SLibString& subKey = SLibString());
    ~SharedToolsRegistry() override;
};

} // namespace CORVAK_NAMESPACE
