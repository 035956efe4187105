// Volume.cpp — Linux: drive facts from the mapped drive folders, with overrides.
#include <platform/HostPath.h>
#include <platform/Volume.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {
namespace {

// The drive letter of "X:..." or of "\\?\X:...", upper-cased.
std::optional<char> driveLetter(std::wstring_view path) {
    if (path.size() >= 4 && path.substr(0, 4) == L"\\\\?\\") path.remove_prefix(4);
    if (path.size() >= 2 && path[1] == L':' && ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z')))
        return static_cast<char>(std::toupper(static_cast<int>(path[0])));
    return std::nullopt;
}

bool isUnc(std::wstring_view path) {
    return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
           !(path.size() >= 4 && path.substr(0, 4) == L"\\\\?\\" && driveLetter(path));
}

const char* driveOverride(const char* kind, char letter) {
    const std::string name = std::string("ZAVREL_DRIVE_") + kind + "_" + letter;
    const char* value = std::getenv(name.c_str());
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::optional<std::uint64_t> parseNumber(const char* text) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0') return std::nullopt;
    return value;
}

bool folderExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

DriveType driveType(std::wstring_view rootPath) {
    if (isUnc(rootPath)) return folderExists(toHostPath(rootPath)) ? DriveType::Remote : DriveType::NoRootDir;
    const auto letter = driveLetter(rootPath);
    if (!letter) return DriveType::NoRootDir;
    if (const char* value = driveOverride("TYPE", *letter)) {
        const std::string type = value;
        if (type == "fixed") return DriveType::Fixed;
        if (type == "removable") return DriveType::Removable;
        if (type == "remote") return DriveType::Remote;
        if (type == "cdrom") return DriveType::CdRom;
        if (type == "ramdisk") return DriveType::RamDisk;
        if (type == "none") return DriveType::NoRootDir;
        return DriveType::Unknown;
    }
    const std::wstring root{static_cast<wchar_t>(*letter), L':', L'\\'};
    return folderExists(toHostPath(root)) ? DriveType::Fixed : DriveType::NoRootDir;
}

std::uint32_t volumeFileSystemFlags(std::wstring_view rootPath, std::uint32_t& flags) {
    if (!isUnc(rootPath)) {
        const auto letter = driveLetter(rootPath);
        if (!letter) return kErrorInvalidParameter;
        if (const char* value = driveOverride("FLAGS", *letter)) {
            const auto number = parseNumber(value);
            if (!number || *number > 0xFFFFFFFFull) return kErrorInvalidData;
            flags = static_cast<std::uint32_t>(*number);
            return kErrorSuccess;
        }
    }
    if (!folderExists(toHostPath(rootPath))) return kErrorPathNotFound;
    constexpr std::uint32_t kCasePreservedNames = 0x2, kUnicodeOnDisk = 0x4;
    flags = kCasePreservedNames | kUnicodeOnDisk | kFileSupportsReparsePoints;
    return kErrorSuccess;
}

}  // namespace platform
