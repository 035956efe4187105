/*
 * Loads a library by name, finds functions in it and lets several CSharedLibrary objects share one
 * loaded library through a counted record. LoadLibrary tries the given name first, then the path
 * that DllName2FileName builds, and throws with both errors if neither loads. Copying an object
 * adds a use to the record, and release gives one back and deletes the record with the last. The
 * constructor that takes a name hides a failed load, so its callers must check GetHandle or the
 * address from GetFunction. A table of message texts and a registry helper follow.
 */
#include <corvak/SharedLibrary.h>
#include <corvak/SystemErrors.h>

#include "HostText.h"
#include "LibAssert.h"
#include "WideText.h"

#include <platform/ModuleFolder.h>
#include <platform/SharedLibrary.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace CORVAK_NAMESPACE {

// One record per successful load, shared by all copies of the object. The count starts at 1 for
// the object that loaded it.
struct CSharedLibrary::SSharedLibImpl {
    std::atomic<int32_t> useCount{1};
    platform::SharedLibrary library;
    SWCharString fileName;
    // Kept in the record and not in the object, so the choice made at loading holds for every
    // copy.
    bool freeOnDestruction = true;
};

namespace {

using detail::wideOf;
using detail::wcharOf;
using detail::wcharOfWide;

// The company key's "Shared" area, which names the installation's binary folder.
class SharedAreaRegistry : public CompanyRegistry {
public:
    SharedAreaRegistry() : CompanyRegistry(detail::libFromWide(L"Shared"), true) {}
};

bool hasFolder(const std::wstring& name) { return name.find_first_of(L"\\/:") != std::wstring::npos; }

SWCharString errorText(uint32_t code) { return detail::wcharOfWide(detail::hostWide(GetWin32Error(code))); }

} // namespace

// The extension is looked for in the file part only, so a dot in a folder name does no harm:
// "C:\v1.2\net" gives "C:\v1.2\net.dll". Only the last extension is replaced: "net.core.so" gives
// "net.core.dll".
SWCharString CSharedLibrary::DllName2FileName(const SWCharString& name) {
    std::wstring text = wideOf(name);
    const auto slash = text.find_last_of(L"\\/:");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : text.substr(0, slash + 1);
    std::wstring file = slash == std::wstring::npos ? text : text.substr(slash + 1);
    const auto dot = file.find_last_of(L'.');
    if (dot != std::wstring::npos)
        file.erase(dot);
    // The registry is read only for a name without a folder. If BINDIR is empty there, the result
    // is a bare file name, which LoadLibrary does not try to load.
    if (folder.empty()) {
        SharedAreaRegistry shared;
        folder = detail::hostWide(shared.ReadValue(detail::libFromWide(L"BINDIR")));
        if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
            folder.push_back(L'\\');
    }
    return wcharOfWide(folder + file + L".dll");
}

SWCharString CSharedLibrary::FileName2DllName(const SWCharString& name) {
    const std::u16string text = detail::u16Of(name);
    // Cuts at the first ".dll" in lower case and keeps the folder: "C:\bin\net.dll" gives
    // "C:\bin\net", while "net.DLL" comes back unchanged.
    const auto at = text.find(u".dll");
    return at == std::u16string::npos ? name : wcharOf(text.substr(0, at));
}

CSharedLibrary::CSharedLibrary(const SWCharString& name, LoadMode mode, bool freeOnDestruction) {
    try {
        // A failed load leaves the object without a library instead of throwing; call LoadLibrary
        // directly to get the reason.
        LoadLibrary(name, mode, freeOnDestruction);
    } catch (const CSharedLibraryException&) {
    }
}

CSharedLibrary::CSharedLibrary(const CSharedLibrary& other) noexcept : m_impl(other.m_impl) {
    if (m_impl != nullptr)
        m_impl->useCount.fetch_add(1);
}

CSharedLibrary& CSharedLibrary::operator=(const CSharedLibrary& other) {
    // Two objects that share a record, or are both empty, already agree, so the count is left
    // alone.
    if (this == &other || m_impl == other.m_impl)
        return *this;
    try {
        release(true);
    } catch (const CSharedLibraryException&) {
    }
    m_impl = other.m_impl;
    if (m_impl != nullptr)
        m_impl->useCount.fetch_add(1);
    return *this;
}

CSharedLibrary::~CSharedLibrary() {
    // With freeOnDestruction false this object's use is never given back. The count then cannot
    // reach zero through the other copies, and the library stays loaded after the last object is
    // gone.
    if (m_impl != nullptr && m_impl->freeOnDestruction) {
        try {
            release(true);
        } catch (const CSharedLibraryException&) {
        }
    }
}

void CSharedLibrary::release(bool throwOnFailure) {
    SSharedLibImpl* impl = m_impl;
    // Cleared before anything else, so a second release on this object does nothing.
    m_impl = nullptr;
    // fetch_sub returns the count before the subtraction. With two copies the first release sees 2
    // and leaves, the second sees 1 and deletes the record.
    if (impl == nullptr || impl->useCount.fetch_sub(1) != 1)
        return;
    // dlclose has no failure the caller could act on; the record goes with the last use.
    delete impl;
    (void)throwOnFailure;
}

void CSharedLibrary::LoadLibrary(const SWCharString& name, LoadMode, bool freeOnDestruction) {
    // The old library is given up before the new one is tried, so after a failed load the object
    // holds neither.
    if (m_impl != nullptr && m_impl->useCount.load() > 0)
        release(true);
    auto* impl = new SSharedLibImpl;
    // The name as the caller gave it, not the path that worked in the end; GetFileName and the
    // error text of GetFunction show this one.
    impl->fileName = name;

    // First attempt: the name itself by its full path; a bare name from this library's folder.
    std::wstring first = wideOf(name);
    // As the system's loader does, a file name without an extension is a ".dll".
    const auto lastSlash = first.find_last_of(L"\\/:");
    const std::wstring fileName = lastSlash == std::wstring::npos ? first : first.substr(lastSlash + 1);
    // Only the part after the last separator is searched, so a dot in a folder name does not pass
    // for an extension.
    if (!fileName.empty() && fileName.find(L'.') == std::wstring::npos)
        first += L".dll";
    // Stands as the reported error if no load is tried at all, as with an empty name or an unknown
    // module folder.
    uint32_t firstError = platform::kErrorModNotFound;
    if (!first.empty() && !hasFolder(first)) {
        // The function serves only as an address inside this module, from which the module's own
        // folder is found.
        const auto folder = platform::moduleFolderOf(reinterpret_cast<const void*>(&InitDelayLoad));
        if (!folder.empty())
            impl->library = platform::SharedLibrary::loadFromHostFolder(folder, first, firstError);
    } else if (!first.empty()) {
        impl->library = platform::SharedLibrary::load(first, firstError);
    }
    if (!impl->library.loaded()) {
        const SWCharString second = DllName2FileName(name);
        uint32_t secondError = platform::kErrorModNotFound;
        const std::wstring secondPath = wideOf(second);
        // A path still without a folder is not tried, and secondError keeps its starting value.
        if (hasFolder(secondPath))
            impl->library = platform::SharedLibrary::load(secondPath, secondError);
        if (!impl->library.loaded()) {
            // Nothing was published in m_impl yet, so the record is deleted here and the object
            // stays empty when the exception leaves.
            delete impl;
            m_impl = nullptr;
            SWCharString text = detail::wcharOfAscii("Loading shared object failed. First tried to load library ");
            text += name;
            text += detail::wcharOfAscii(" and failed because of error: [");
            text += errorText(firstError);
            text += detail::wcharOfAscii("]. Second tried to load library ");
            text += second;
            text += detail::wcharOfAscii(" and failed because of error: [");
            text += errorText(secondError);
            text += detail::wcharOfAscii("]");
            throw CSharedLibraryException(CSharedLibraryException::LoadOperation, text);
        }
    }
    impl->freeOnDestruction = freeOnDestruction;
    // Set last, after a library has loaded, so m_impl from here never points to a record whose
    // load failed.
    m_impl = impl;
}

void* CSharedLibrary::GetFunction(const char* name, bool throwIfMissing) const {
    // A missing library is reported and gives null even when throwIfMissing is set; that flag only
    // concerns a function not found in a loaded library.
    if (m_impl == nullptr || !m_impl->library.loaded()) {
        CORVAK_REPORT("CSharedLibrary::GetFunction: Library is not loaded yet!");
        return nullptr;
    }
    uint32_t error = 0;
    void* address = m_impl->library.findFunction(name == nullptr ? std::string() : std::string(name), error);
    if (address == nullptr && throwIfMissing) {
        SWCharString text = detail::wcharOfAscii("detail = GETFUNCTION: ");
        text += m_impl->fileName;
        text += detail::wcharOfAscii(" error: ");
        text += errorText(error);
        throw CSharedLibraryException(CSharedLibraryException::GetFunctionOperation, text);
    }
    return address;
}

// Gives back this object's use whatever freeOnDestruction says. Other copies keep the library
// loaded, and this object is empty afterwards.
void CSharedLibrary::FreeLibrary() { release(true); }

// The handle is lent, not owned: it is good only while some object still holds a use of the
// record.
HMODULE CSharedLibrary::GetHandle() const noexcept {
    return m_impl == nullptr ? nullptr : const_cast<void*>(m_impl->library.moduleHandle());
}

SWCharString CSharedLibrary::GetFileName() const { return m_impl == nullptr ? SWCharString() : m_impl->fileName; }

// LoadLibrary takes this function's address to find the folder of this module, so it has to stay
// defined in the same library.
bool InitDelayLoad() { return true; }

// A text is known only by its position, so a new one put in the middle would shift those after it.
// The 32 entries fill the array; with fewer, the last pointers would be null.
const char16_t* const LocalStringResource::m_msg[32] = {
    u"%1",
    u"Unable to load %1",
    u"Could find the function %1 in the DLL %2. The DLL is not the correct version.",
    u"%1",
    u"%1",
    u"The root server reported an error %1. (Reason: %2).",
    u"The root server reported an error %1.",
    u"Internal Error",
    u"Out of Memory",
    u"Initialization Failure",
    u"Shutdown Problem",
    u"Configuration Problem",
    u"Unknown",
    u"Console Initialization Problem",
    u"NT Service Initialization Problem",
    u"Server Instantiation Problem",
    u"Unknown exception caught in server",
    u"Cannot update status to NT Service Control Manager",
    u"%1 started",
    u"%1 stopped",
    u"Command line option '%1' is missing",
    u"NT Service message: %1.",
    u"Daemon message from %1: %2.",
    u"Unknown error (exception).  ",
    u"File URL initialization error: %1. ",
    u"No protocol is specified in the file URL %1",
    u"The protocol specified in the file URL %1 is not valid. Protocol should be %2",
    u"No File Repository Server name was specified in the file URL %1",
    u"Cannot find help files. Verify that they are in the following path \"../../../.\"",
    u"The help files were not found for this language. English help files will be displayed instead.",
    u"Help files may be corrupt or missing",
    u"Fail to uninitialize server",
};

SharedToolsRegistry::SharedToolsRegistry(const SLibString& subKey)
    : CompanyRegistry(detail::libFromWide(L"Shared Tools"), true) {
    // With an empty subKey the object stays on the "Shared Tools" key itself.
    if (!subKey.isEmpty())
        appendKey(subKey);
}
SharedToolsRegistry::~SharedToolsRegistry() = default;

} // namespace CORVAK_NAMESPACE
