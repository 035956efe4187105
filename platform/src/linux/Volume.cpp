// Volume.cpp — Linux: drive facts from the mapped drive folders, with overrides.
#include <platform/HostPath.h>
#include <platform/Volume.h>

#include "DriveOverrides.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/statvfs.h>

namespace platform {
namespace detail {

std::optional<char> driveLetterOf(std::wstring_view path) {
    if (path.size() >= 4 && path.substr(0, 4) == L"\\\\?\\") path.remove_prefix(4);
    if (path.size() >= 2 && path[1] == L':' && ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z')))
        return static_cast<char>(std::toupper(static_cast<int>(path[0])));
    return std::nullopt;
}

const char* driveOverride(const char* kind, char letter) {
    // Kind "TYPE" and letter 'C' make ZAVREL_DRIVE_TYPE_C. A variable set to an empty text counts
    // as not set, and the returned text still belongs to the environment.
    const std::string name = std::string("ZAVREL_DRIVE_") + kind + "_" + letter;
    const char* value = std::getenv(name.c_str());
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::optional<std::uint64_t> parseNumber(const char* text) {
    // strtoull would take "-1" as the largest number and skip leading blanks.
    if (*text == '-' || std::isspace(static_cast<unsigned char>(*text))) return std::nullopt;
    // strtoull reports overflow only through errno and never clears it, so an old error would make
    // a good number look bad.
    errno = 0;
    char* end = nullptr;
    // Base 0 takes the prefix into account: "0x10" is 16 and "010" is 8. Text left after the
    // digits, as in "10GB", refuses the whole value.
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0') return std::nullopt;
    return value;
}

}  // namespace detail

namespace {

using detail::driveLetterOf;
using detail::driveOverride;
using detail::parseNumber;

bool isUnc(std::wstring_view path) {
    return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
           !(path.size() >= 4 && path.substr(0, 4) == L"\\\\?\\" && driveLetterOf(path));
}

bool folderExists(const std::filesystem::path& path) {
    // The error_code form answers false instead of throwing when the path cannot be examined.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

DriveType driveType(std::wstring_view rootPath) {
    if (isUnc(rootPath)) return folderExists(toHostPath(rootPath)) ? DriveType::Remote : DriveType::NoRootDir;
    const auto letter = driveLetterOf(rootPath);
    if (!letter) return DriveType::NoRootDir;
    // A set override decides alone, without a look at the folder; a word outside the list gives
    // Unknown.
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
    // UNC paths have no letter to build a variable name from, so they skip the override and depend
    // on their folder alone.
    if (!isUnc(rootPath)) {
        const auto letter = driveLetterOf(rootPath);
        if (!letter) return kErrorInvalidParameter;
        if (const char* value = driveOverride("FLAGS", *letter)) {
            const auto number = parseNumber(value);
            // The flags are 32 bits wide; a larger number is refused rather than cut. `flags` is
            // written only on the paths that return success.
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

std::uint32_t diskSpace(std::wstring_view rootPath, DiskSpace& space) {
    const auto letter = driveLetterOf(rootPath);
    if (!letter) return kErrorInvalidParameter;
    // An override that is set must be a number: a posed machine that cannot be read is an
    // error of the test, never silently the host's facts.
    std::optional<std::uint64_t> available, total;
    if (const char* value = driveOverride("FREE", *letter)) {
        if (!(available = parseNumber(value))) return kErrorInvalidData;
    }
    if (const char* value = driveOverride("SIZE", *letter)) {
        if (!(total = parseNumber(value))) return kErrorInvalidData;
    }
    // The host is asked only for what the overrides left open: with both FREE and SIZE set, the
    // drive needs no folder at all.
    if (!available || !total) {
        const std::wstring root{static_cast<wchar_t>(*letter), L':', L'\\'};
        const auto folder = toHostPath(root);
        struct statvfs facts {};
        if (!folderExists(folder) || statvfs(folder.c_str(), &facts) != 0) return kErrorPathNotFound;
        // statvfs counts in units of f_frsize: 1000 available blocks of 4096 bytes are 4096000
        // bytes. Widening first keeps the product in 64 bits.
        if (!available) available = static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
        if (!total) total = static_cast<std::uint64_t>(facts.f_blocks) * facts.f_frsize;
    }
    space.availableToUser = *available;
    space.total = *total;
    return kErrorSuccess;
}

}  // namespace platform
