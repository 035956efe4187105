// SharedLibrary.cpp — Linux: Windows library names over dlopen and dlsym.
#include <platform/HostPath.h>
#include <platform/SharedLibrary.h>
#include <platform/Utf8.h>

#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// "Name.dll" -> "libName.so"; a name without an extension is "Name.dll", as Windows adds
// ".dll" to it; any other file name unchanged.
std::wstring hostLibraryName(const std::wstring& fileName) {
    // The lower-case tail test makes "Tool.DLL" become "libTool.so", and "a.b.dll" become
    // "liba.b.so". A bare ".dll" has only four characters, so it falls through unchanged, as does
    // an empty name.
    if (!fileName.empty() && fileName.find(L'.') == std::wstring::npos) return L"lib" + fileName + L".so";
    if (fileName.size() > 4) {
        std::wstring tail = fileName.substr(fileName.size() - 4);
        for (auto& c : tail) c = static_cast<wchar_t>(std::towlower(c));
        if (tail == L".dll") return L"lib" + fileName.substr(0, fileName.size() - 4) + L".so";
    }
    return fileName;
}

// Reads only the four bytes it checks (a stream would read its whole buffer, for every action
// an agent runs from its library).
bool isElfFile(const fs::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    unsigned char magic[4] = {};
    ssize_t got = 0;
    // Reads at offset 0 and repeats when a signal interrupts the call before any data arrives.
    do got = ::pread(file, magic, sizeof magic, 0);
    while (got < 0 && errno == EINTR);
    ::close(file);
    // A file shorter than four bytes gives a smaller count and so is not ELF.
    return got == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The host file of a Windows path with a folder; empty for a path without one.
fs::path hostLibraryFile(const std::wstring& path) {
    // The colon counts as a separator too, so "C:Name.dll" splits into "C:" and "Name.dll". The
    // separator stays with the folder part handed to toHostPath.
    const auto separator = path.find_last_of(L"\\/:");
    if (separator == std::wstring::npos || !isEncodable(path)) return {};
    const std::wstring fileName = hostLibraryName(path.substr(separator + 1));
    if (fileName.empty()) return {};
    return toHostPath(path.substr(0, separator + 1)) / toUtf8(fileName);
}

}  // namespace

// A name without a folder gives false even where load() would find it, because no search is made
// here. The error_code overload turns a failed file query into false instead of an exception.
bool SharedLibrary::fileExists(std::wstring_view windowsPath) {
    const fs::path host = hostLibraryFile(std::wstring(windowsPath));
    std::error_code ec;
    return !host.empty() && fs::is_regular_file(host, ec);
}

// The source must be emptied, or both destructors would close the same handle.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    // Without this test, moving an object to itself would close its library and then keep the dead
    // handle.
    if (this != &other) {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

SharedLibrary SharedLibrary::load(std::wstring_view windowsPath, std::uint32_t& errorCode) {
    const std::wstring path(windowsPath);
    const auto separator = path.find_last_of(L"\\/:");
    const std::wstring fileName = hostLibraryName(separator == std::wstring::npos ? path : path.substr(separator + 1));
    // Set up front, so each early return below reports it unless a more exact code replaces it.
    errorCode = kErrorModNotFound;
    if (fileName.empty() || !isEncodable(path)) return {};

    std::string target;
    if (separator == std::wstring::npos) {
        // The program's own folder first, as Windows searches it first; then the host's search path.
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        const fs::path besideProgram = self.parent_path() / toUtf8(fileName);
        // If the program's link could not be read, or no such file lies beside it, the target is a
        // bare name like "libName.so". Having no slash, it makes dlopen search the host's library
        // path.
        target = !ec && fs::is_regular_file(besideProgram, ec) ? besideProgram.string() : toUtf8(fileName);
    } else {
        const fs::path host = toHostPath(path.substr(0, separator + 1)) / toUtf8(fileName);
        std::error_code ec;
        if (!fs::is_regular_file(host, ec)) return {};
        // Tested before dlopen, which reports failure only as text, so that a file of the wrong
        // format gets its own error code.
        if (!isElfFile(host)) {
            errorCode = kErrorBadExeFormat;
            return {};
        }
        target = host.string();
    }

    SharedLibrary library;
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded later. On failure errorCode still
    // holds kErrorModNotFound.
    library.handle_ = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle_ == nullptr) return {};
    errorCode = 0;
    return library;
}

SharedLibrary SharedLibrary::loadHostFile(const fs::path& hostPath, std::uint32_t& errorCode) {
    errorCode = kErrorModNotFound;
    std::error_code ec;
    // An absolute path is required because dlopen would search for a name without a slash instead
    // of opening that file.
    if (!hostPath.is_absolute() || !fs::is_regular_file(hostPath, ec)) return {};
    if (!isElfFile(hostPath)) {
        errorCode = kErrorBadExeFormat;
        return {};
    }
    SharedLibrary library;
    library.handle_ = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle_ == nullptr) return {};
    errorCode = 0;
    return library;
}

SharedLibrary SharedLibrary::loadFromHostFolder(const fs::path& hostFolder, std::wstring_view windowsFileName,
                                                std::uint32_t& errorCode) {
    errorCode = kErrorModNotFound;
    const std::wstring fileName(windowsFileName);
    // Only a plain file name is taken: joining one that starts with "/" would discard hostFolder.
    if (fileName.empty() || fileName.find_first_of(L"\\/:") != std::wstring::npos || !isEncodable(fileName)) return {};
    return loadHostFile(hostFolder / toUtf8(hostLibraryName(fileName)), errorCode);
}

// The address is usable only while this object, or the one it is moved to, keeps the library open.
// A symbol whose value is null is reported as not found.
void* SharedLibrary::findFunction(const std::string& name, std::uint32_t& errorCode) const {
    errorCode = kErrorProcNotFound;
    if (handle_ == nullptr || name.empty()) return nullptr;
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr) return nullptr;
    errorCode = 0;
    return address;
}

}  // namespace platform
