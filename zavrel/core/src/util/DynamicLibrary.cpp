// DynamicLibrary.cpp — binding one exported function of a library by name at run time.
#include <zavrel/core/util/DynamicLibrary.h>

#include <platform/SharedLibrary.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

namespace {

// Carries the library's module handle with the function pointer. It releases nothing: a library
// that loaded stays loaded until the process ends, so functions handed out never dangle.
struct handle_deleter {
    const void* module;
    void operator()(void*) const noexcept {}
};

void report(const std::shared_ptr<ILogger>& logger, const std::wstring& message) {
    if (logger) logger->LogMessage(Severity::Error, message);
    else InstallLog::Error(message);
}

// An exported name must turn into the exact same byte name: no NUL, no surrogate half, nothing
// beyond the Unicode range, so a lookup never lands on a different, truncated name.
bool convertsInFull(const std::wstring& name) {
    for (const wchar_t c : name) {
        const auto code = static_cast<char32_t>(c);
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    }
    return true;
}

std::shared_ptr<void> bind(const std::wstring& libraryPath, const std::wstring& functionName,
                           const std::shared_ptr<ILogger>& logger) {
    std::uint32_t error = 0;
    platform::SharedLibrary library = platform::SharedLibrary::load(libraryPath, error);
    if (!library.loaded()) {
        report(logger, PocoWrapper::format(L"Couldn't load library '%s'.  Error code: %d", libraryPath, static_cast<int>(error)));
        return nullptr;
    }
    if (!convertsInFull(functionName)) {
        report(logger, PocoWrapper::format(L"Couldn't convert function name '%s' from a wide to a multibyte string.", functionName));
        return nullptr;  // `library` releases its reference
    }
    void* address = library.findFunction(PocoWrapper::toNarrow(functionName), error);
    if (address == nullptr) {
        report(logger, PocoWrapper::format(L"Couldn't get function '%s'.  Error code: %d", functionName, static_cast<int>(error)));
        return nullptr;
    }
    const void* module = library.moduleHandle();
    library.keepLoaded();
    return std::shared_ptr<void>(address, handle_deleter{module});
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::wstring& libraryPath, const std::wstring& functionName)
    : DynamicLibrary(libraryPath, functionName, nullptr) {}

DynamicLibrary::DynamicLibrary(const std::wstring& libraryPath, const std::wstring& functionName,
                               std::shared_ptr<ILogger> logger)
    : function_(bind(libraryPath, functionName, logger)) {}
