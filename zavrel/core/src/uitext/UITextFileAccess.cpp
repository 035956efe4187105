// UITextFileAccess.cpp — file queries of the UI text code through the platform path mapping.
#include "UITextFileAccess.h"

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <filesystem>
#include <system_error>

namespace UITextFileAccess {

// Answers file queries for Windows path texts by mapping them to host paths and asking
// std::filesystem. The error_code overloads turn a failed query into false instead of an
// exception. Only fileName works on the text alone.
bool exists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::exists(platform::toHostPath(path), error);
}

bool isFile(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(platform::toHostPath(path), error);
}

// "C:\a\b.xml" gives "b.xml", and a path that ends with a separator gives an empty name.
std::wstring fileName(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

bool listNames(const std::wstring& folder, std::vector<std::wstring>& names) {
    std::error_code error;
    std::filesystem::directory_iterator it(platform::toHostPath(folder), error);
    if (error) {
        InstallLog::Error(L"Could not list folder " + folder + L": " + PocoWrapper::toWide(error.message()));
        return false;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        names.push_back(PocoWrapper::toWide(it->path().filename().string()));
    }
    // An error during the walk gives false without a log line, and the names read before it stay
    // in the caller's vector.
    return !error;
}

}  // namespace UITextFileAccess
