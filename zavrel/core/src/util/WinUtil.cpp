// WinUtil.cpp — the Program Files folders and drive types of the machine.
#include <zavrel/core/util/WinUtil.h>

#include <platform/Volume.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>

namespace WinUtil {

std::wstring GetProgramFilesFolder(const std::wstring& path) {
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    std::wstring folder32, folder64, error;
    if (!ReadValueFromRegistry(platform::registry::Hive::LocalMachine, key, L"ProgramFilesDir (x86)", folder32, error))
        return path;
    // Without the 64-bit folder every path would count as inside an empty folder.
    if (!ReadValueFromRegistry(platform::registry::Hive::LocalMachine, key, L"ProgramFilesDir", folder64, error))
        return path;

    // Simple case mapping keeps every character in its place, so lengths carry over.
    const std::wstring lowerPath = PocoWrapper::toLower(path);
    const std::wstring lower64 = PocoWrapper::toLower(folder64);
    const bool inside = lowerPath == lower64 ||
                        (lowerPath.size() > lower64.size() && lowerPath.compare(0, lower64.size(), lower64) == 0 &&
                         lowerPath[lower64.size()] == L'\\');
    if (!inside) return path;
    return folder32 + path.substr(folder64.size());
}

}  // namespace WinUtil

bool IsOnFixedDrive(const std::wstring& path) {
    return platform::driveType(PathUtil::AddTrailingBackslash(path)) == platform::DriveType::Fixed;
}
