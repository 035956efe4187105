// EnvironmentCopy.cpp — the temporary environment setting and the recursive file copy.
#include <zavrel/windows/EnvironmentCopy.h>
#include <zavrel/windows/Logging.h>

#include <platform/Environment.h>
#include <platform/HostPath.h>
#include <platform/WindowsErrors.h>

#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The Windows error number of a refused set: a name the system does not take is invalid.
std::uint32_t setError(int error) { return error == EINVAL ? platform::kErrorInvalidParameter : static_cast<std::uint32_t>(error); }

// True when the name's last part holds a wildcard the shell would expand.
bool hasWildcard(const std::wstring& name) { return name.find_first_of(L"*?") != std::wstring::npos; }

// A shell wildcard match, without regard to case.
bool wildcardMatch(std::wstring_view pattern, std::wstring_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == L'*') return wildcardMatch(pattern.substr(1), name) || (!name.empty() && wildcardMatch(pattern, name.substr(1)));
    if (name.empty()) return false;
    const bool same = pattern[0] == L'?' || std::towlower(pattern[0]) == std::towlower(name[0]);
    return same && wildcardMatch(pattern.substr(1), name.substr(1));
}

// Copies one file or folder tree to `target`, replacing files. 0 or a Windows error number.
std::uint32_t copyEntry(const fs::path& from, const fs::path& target) {
    std::error_code ec;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    if (fs::is_directory(from, ec)) fs::create_directories(target, ec);
    if (!ec) fs::copy(from, target, options, ec);
    if (!ec) return 0;
    return ec == std::errc::permission_denied ? platform::kErrorAccessDenied : platform::kErrorPathNotFound;
}

std::uint32_t copyTree(const std::wstring& source, const std::wstring& destination) {
    const fs::path sourcePath = platform::toHostPath(source);
    const fs::path destinationPath = platform::toHostPath(destination);
    std::error_code ec;
    std::vector<fs::path> sources;
    const std::wstring pattern = sourcePath.filename().wstring();
    if (hasWildcard(pattern)) {
        for (fs::directory_iterator it(sourcePath.parent_path(), ec), end; !ec && it != end; it.increment(ec))
            if (wildcardMatch(pattern, it->path().filename().wstring())) sources.push_back(it->path());
    } else if (fs::exists(sourcePath, ec)) {
        sources.push_back(sourcePath);
    }
    if (sources.empty()) return platform::kErrorFileNotFound;
    // Into an existing folder, or several matches into a new one; a single entry to a new name.
    const bool intoFolder = fs::is_directory(destinationPath, ec) || sources.size() > 1 || hasWildcard(pattern);
    if (intoFolder) fs::create_directories(destinationPath, ec);
    for (const auto& from : sources) {
        if (const auto error = copyEntry(from, intoFolder ? destinationPath / from.filename() : destinationPath)) return error;
    }
    return 0;
}

}  // namespace

CString temporarySetEnvironmentVariable(std::shared_ptr<ILogger> logger, CString name, CString value, bool& existed) {
    std::wstring former;
    existed = platform::readEnvironmentVariable(name.str(), former) == 0;
    if (!existed) LogMessage(logger, L"Environment variable " + name.str() + L" does not exist.\n");
    if (const int error = platform::setEnvironmentVariable(name.str(), value.str())) {
        LogMessage(logger, L"SetEnvironmentVariable failed (" + std::to_wstring(setError(error)) + L")\n");
        return CString();
    }
    return existed ? CString(former) : CString();
}

bool restoreEnvironmentVariable(std::shared_ptr<ILogger> logger, CString name, CString formerValue, bool existed) {
    if (!existed) {
        (void)platform::unsetEnvironmentVariable(name.str());
        return true;
    }
    if (const int error = platform::setEnvironmentVariable(name.str(), formerValue.str())) {
        LogMessage(logger, L"SetEnvironmentVariable failed (" + std::to_wstring(setError(error)) + L")\n");
        return false;
    }
    return true;
}

bool FileRecursiveCopy(std::shared_ptr<ILogger> logger, CString source, CString destination) {
    const std::uint32_t code = copyTree(source.str(), destination.str());
    LogMessage(logger, L"FileRecursiveCopy - SHFileOperation return code: " + std::to_wstring(code));
    return code == 0;
}
