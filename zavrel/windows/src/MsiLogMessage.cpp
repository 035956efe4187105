// MsiLogMessage.cpp — the message object and the library loader that logs through it.
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/MsiLogMessage.h>
#include <zavrel/windows/StringHelpers.h>

#include <platform/HostPath.h>
#include <platform/ModuleFolder.h>
#include <platform/SharedLibrary.h>
#include <platform/Utf8.h>

#include <cstring>

// Formats messages around a "%s" placeholder for a logger, and loads shared libraries while
// reporting the outcome through such a message object. CLibraryInterop keeps a folder and file
// name beside the library: setFileFrom fills in that pair, reload turns it into a loaded library,
// and a copy uses the same pair to load a library of its own. GetFunction needs a successful load
// first, and Unload clears both the library and the pair.
CMsiLogMessage::CMsiLogMessage(std::shared_ptr<ILogger> logger, const wchar_t* format) : logger_(std::move(logger)) {
    SetFormat(format);
}

CMsiLogMessage::~CMsiLogMessage() = default;

void CMsiLogMessage::SetFormat(const wchar_t* format) {
    if (format == nullptr) {
        format_.Empty();
        return;
    }
    format_ = CString(format);
    // A format without the placeholder works as a prefix: "[CLibraryInterop] " gains "%s" at its
    // end. An empty format stays empty, and Log then writes the bare message.
    if (!format_.IsEmpty() && format_.Find(L"%s") < 0) format_ += L"%s";
}

void CMsiLogMessage::Log(const wchar_t* text) {
    if (!logger_) return;
    const std::wstring message = text != nullptr ? text : L"";
    std::wstring line;
    const std::wstring& format = format_.str();
    // The message is spliced in at the first "%s" and not run through printf, so percent signs
    // inside it are harmless text. The 2 below is the placeholder's length.
    const auto at = format.find(L"%s");
    if (format.empty() || at == std::wstring::npos) line = format + message;
    else line = format.substr(0, at) + message + format.substr(at + 2);
    LogInfo(logger_, CString(line));
}

// The new format stays in force for later calls of Log.
void CMsiLogMessage::Log(const wchar_t* format, const wchar_t* text) {
    SetFormat(format);
    Log(text);
}

void CMsiLogMessage::LogError(const wchar_t* text, std::uint32_t error) {
    // The code is printed as a signed number, so 0x80070005 shows as -2147024891, while 5 shows as
    // 5.
    const std::wstring message = std::wstring(text != nullptr ? text : L"") + L" [Error: " +
                                 std::to_wstring(static_cast<std::int32_t>(error)) + L"]";
    Log(message.c_str());
}

// The sign alone picks the word: 0 and positive results such as 1 read as success.
void CMsiLogMessage::LogHResult(const wchar_t* text, std::int32_t result) {
    const std::wstring message = std::wstring(text != nullptr ? text : L"") + (result < 0 ? L" [Failure: " : L" [Success: ") +
                                 std::to_wstring(result) + L"]";
    Log(message.c_str());
}

namespace {

bool isFullPath(std::wstring_view name) {
    return (name.size() >= 3 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/')) ||
           (!name.empty() && (name[0] == L'\\' || name[0] == L'/'));
}

}  // namespace

CLibraryInterop::CLibraryInterop(std::shared_ptr<ILogger> logger, const wchar_t* library)
    : library_(std::make_unique<platform::SharedLibrary>()), logger_(logger), log_(logger, L"[CLibraryInterop] ") {
    // The return address has to be taken here, as in SetFile, because it must lie in the calling
    // module; inside setFileFrom it would point back into this code.
    if (library != nullptr) setFileFrom(library, __builtin_return_address(0));
}

CLibraryInterop::CLibraryInterop(const CLibraryInterop& other)
    : library_(std::make_unique<platform::SharedLibrary>()), logger_(other.logger_), log_(other.log_) {
    *this = other;
}

CLibraryInterop& CLibraryInterop::operator=(const CLibraryInterop& other) {
    // Without this test a self-assignment would unload the library and lose the name needed to
    // load it again.
    if (this == &other) return *this;
    Unload();
    logger_ = other.logger_;
    log_ = other.log_;
    if (other.IsLoaded()) {
        loaded_ = other.loaded_;
        // The copy loads its own library instead of sharing the other's. If that fails the pair is
        // cleared and nothing is logged, so callers have to ask IsLoaded.
        if (!reload()) loaded_ = {};
    }
    return *this;
}

CLibraryInterop::~CLibraryInterop() { Unload(); }

bool CLibraryInterop::IsLoaded() const { return library_ && library_->loaded(); }

bool CLibraryInterop::SetFile(const wchar_t* library) { return setFileFrom(library, __builtin_return_address(0)); }

bool CLibraryInterop::setFileFrom(const wchar_t* library, const void* caller) {
    // The old library goes first, so a failed load leaves the object empty and not on its previous
    // library.
    Unload();
    if (library == nullptr) return false;
    const std::wstring name = library;
    if (isFullPath(name)) {
        // An empty folder tells reload to load the name as a full path.
        loaded_ = {std::filesystem::path(), name};
    } else {
        // A bare or relative name is a file in the calling module's folder, never searched for.
        std::filesystem::path folder = platform::moduleFolderOf(caller);
        // For "sub\tool.dll" the split is at 3: "sub" is added to the module's folder and
        // "tool.dll" becomes the file name.
        const auto split = name.find_last_of(L"\\/");
        if (split != std::wstring::npos) {
            std::wstring relative = name.substr(0, split);
            for (auto& c : relative)
                if (c == L'\\') c = L'/';
            folder /= platform::toUtf8(relative);
        }
        loaded_ = {folder, split == std::wstring::npos ? name : name.substr(split + 1)};
    }
    if (reload()) {
        log_.Log((L"loaded DLL '" + name + L"'").c_str());
        return true;
    }
    loaded_ = {};
    log_.Log((L"failed to load DLL '" + name + L"'").c_str());
    return false;
}

bool CLibraryInterop::reload() {
    std::uint32_t error = 0;
    if (loaded_.first.empty() && loaded_.second.empty()) return false;
    if (loaded_.first.empty()) *library_ = platform::SharedLibrary::load(loaded_.second, error);
    else *library_ = platform::SharedLibrary::loadFromHostFolder(loaded_.first, loaded_.second, error);
    return library_->loaded();
}

FARPROC CLibraryInterop::GetFunction(const wchar_t* name) {
    if (!IsLoaded()) {
        log_.Log(L"cannot load function -- there is no DLL to load from");
        return nullptr;
    }
    if (name == nullptr) {
        log_.Log(L"failed to find DLL function ''");
        return nullptr;
    }
    const CStringA narrow = ToAnsi(name, 1);
    std::uint32_t error = 0;
    void* address = library_->findFunction(narrow.str(), error);
    if (address == nullptr) {
        log_.Log((L"failed to find DLL function '" + std::wstring(name) + L"'").c_str());
        return nullptr;
    }
    FARPROC function = nullptr;
    // The bytes are copied because standard C++ does not promise a cast from an object pointer to
    // a function pointer.
    std::memcpy(&function, &address, sizeof function);
    return function;
}

bool CLibraryInterop::Unload() {
    if (library_) *library_ = platform::SharedLibrary();
    loaded_ = {};
    return true;
}
