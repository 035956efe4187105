// DriveSpace.cpp — the drive walk of the disk costing dialog and its size texts.
#include "DriveSpace.h"

#include <platform/HostPath.h>
#include <platform/Utf8.h>
#include <platform/Volume.h>

#include <Poco/UTF8String.h>

#include <algorithm>
#include <limits>

namespace frollin {
namespace {

bool isDriveRoot(const std::wstring& key) {
    // Only upper-case letters match: "C:\" is a root, while "c:\", "C:" and "\\s" are not. Keys
    // must therefore be upper-cased before the walk.
    return key.size() == 3 && key[0] >= L'A' && key[0] <= L'Z' && key[1] == L':' && key[2] == L'\\';
}

bool takesFiles(platform::DriveType type) {
    return type == platform::DriveType::Removable || type == platform::DriveType::Fixed ||
           type == platform::DriveType::Remote;
}

}  // namespace

std::int64_t DriveSpaceRow::difference() const {
    // Both counts are unsigned 64-bit, so their difference can exceed the signed range either way;
    // it is taken in 128 bits and then clamped. With 0 available and the largest count required,
    // the result is the signed minimum.
    const __int128 wide = static_cast<__int128>(available) - static_cast<__int128>(required);
    return static_cast<std::int64_t>(std::clamp<__int128>(wide, std::numeric_limits<std::int64_t>::min(),
                                                          std::numeric_limits<std::int64_t>::max()));
}

RequiredBytesByDrive RequiredBytesOfDiskCost(const std::list<std::shared_ptr<DiskCostInfo>>& cost) {
    // Sums of signed 64-bit kilobytes cannot leave 128 bits for any list a machine can hold.
    std::map<std::wstring, __int128> kilobytes;
    for (const auto& entry : cost) {
        if (!entry || !entry->folder) continue;
        // "C:\Apps" counts under "C:\". Entries of 500 and -200 there sum to 300 KB, which becomes
        // 307200 bytes below.
        kilobytes[entry->folder->substr(0, 3)] += entry->size;
    }
    constexpr auto kMostBytes = static_cast<__int128>(std::numeric_limits<std::uint64_t>::max());
    RequiredBytesByDrive bytes;
    for (const auto& [drive, sum] : kilobytes)
        bytes[drive] = static_cast<std::uint64_t>(std::clamp<__int128>(sum * 1024, 0, kMostBytes));
    return bytes;
}

RequiredBytesByDrive UpperCasedRequirement(const RequiredBytesByDrive& required) {
    RequiredBytesByDrive merged;
    for (const auto& [key, bytes] : required) {
        // "c:\" with 100 bytes and "C:\" with 50 both land on "C:\", which then holds 150.
        std::uint64_t& sum = merged[platform::fromUtf8(Poco::UTF8::toUpper(platform::toUtf8(key)))];
        // The room left is compared before adding, because an unsigned sum would already have
        // wrapped when tested afterwards.
        sum = bytes > std::numeric_limits<std::uint64_t>::max() - sum ? std::numeric_limits<std::uint64_t>::max()
                                                                       : sum + bytes;
    }
    return merged;
}

DriveSpaceWalk WalkDrives(const RequiredBytesByDrive& required) {
    DriveSpaceWalk walk;
    const std::vector<std::wstring> roots = platform::driveRoots();
    // Taken before drives are filtered by type, so a machine with only a CD-ROM drive gives no
    // rows but does not count as having no drives.
    walk.noDrives = roots.empty();
    std::map<std::wstring, DriveSpaceRow> rows;  // by root, so the rows come in letter order
    for (const std::wstring& root : roots) {
        if (!takesFiles(platform::driveType(root))) continue;
        DriveSpaceRow row;
        row.drive = root.substr(0, 2);
        platform::DiskSpace space;
        // When the query fails, available stays 0, so any requirement on that drive counts as
        // lacking space; with no requirement the row is dropped at the end.
        if (platform::diskSpace(root, space) == platform::kErrorSuccess) {
            row.queried = true;
            row.total = space.total;
            row.available = space.availableToUser;
        }
        const auto need = required.find(root);
        row.required = need == required.end() ? 0 : need->second;
        rows.emplace(root, row);
    }
    // A drive that must receive files but was not walked cannot take them.
    for (const auto& [root, bytes] : required) {
        // Roots that already have a row are skipped. What remains, such as a CD-ROM drive or a
        // missing letter, gets a row with 0 available and so lacks space.
        if (bytes == 0 || !isDriveRoot(root) || rows.count(root) != 0) continue;
        DriveSpaceRow row;
        row.drive = root.substr(0, 2);
        row.required = bytes;
        rows.emplace(root, row);
    }
    for (auto& [root, row] : rows) {
        row.lacksSpace = row.required > row.available;
        walk.lacksSpace = walk.lacksSpace || row.lacksSpace;
        if (row.queried || row.lacksSpace) walk.rows.push_back(row);
    }
    return walk;
}

std::wstring FormatSize(std::int64_t bytes) {
    // Each unit is cut to a whole number before the test, so a larger unit appears only from 2
    // upwards: exactly 1 GB gives gb 1 and mb 1024 and shows as "1024MB", while 2 GB shows as
    // "2GB".
    const std::int64_t kb = bytes / 1024, mb = kb / 1024, gb = mb / 1024;
    if (gb > 1 || gb < -1) return std::to_wstring(gb) + L"GB";
    if (mb > 1 || mb < -1) return std::to_wstring(mb) + L"MB";
    if (kb != 0) return std::to_wstring(kb) + L"KB";
    return L"0KB";
}

}  // namespace frollin
