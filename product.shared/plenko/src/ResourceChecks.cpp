// ResourceChecks.cpp — CheckDiskCost and CheckMemoryRequirement: the engine's disk cost against
// the install drive's free space, and the machine's physical memory against a minimum.
//
// Drive letters are compared without regard to case ("c:\" and "C:\" are one drive, as on
// Windows). Memory is compared in MB: a machine meets a minimum of N GB when it has at least
// N * 1024 MB, so an 8 GB machine meets 8.
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"
#include "FreeDiskSpace.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/properties/IProductContext.h>

#include <platform/MachineFacts.h>
#include <platform/WindowsErrors.h>

#include <Poco/NumberFormatter.h>

#include <cwctype>
#include <map>
#include <string>

namespace plenko {
namespace {

// Answers two questions before an install. CheckDisk adds up the engine's per-folder costs by
// drive and holds the install drive's sum against its free space; CheckMemory holds physical
// memory against a minimum in GB. CheckDisk writes to properties whose names arrive as arguments,
// and a shortage of space still returns 0, so a sequence must read the property. CheckMemory
// writes a fixed property and also returns 1 when memory is short. The two functions at the end
// run these bodies through Guarded.
constexpr std::int64_t kBytesPerMB = 1024 * 1024;
constexpr double kBytesPerGB = 1024.0 * 1024.0 * 1024.0;

/// The drive key of a folder: its first character, upper-cased; empty for an empty folder.
std::wstring DriveKey(const std::wstring& folder) {
    if (folder.empty()) return {};
    return std::wstring(1, static_cast<wchar_t>(std::towupper(static_cast<wint_t>(folder[0]))));
}

std::int32_t CheckDisk(IActionContext& c) {
    LogInfo(c, L"Entering Action CheckDiskCost");
    const std::wstring installDir = Argument(c, L"InstallDir");
    const std::wstring isEnoughName = Argument(c, L"PropIsEnoughSpace");
    const std::wstring requiredName = Argument(c, L"PropRequiredSpace");
    const std::wstring availableName = Argument(c, L"PropAvailableSpace");
    if (installDir.empty()) {
        LogError(c, L"CheckDiskCost failed to get nonempty install directory");
        return 1;
    }
    auto* product = dynamic_cast<IProductContext*>(&c);
    if (product == nullptr) {
        LogError(c, L"CheckDiskCost runs only in a product sequence; its context has no disk cost");
        return 1;
    }
    // May be null; the map then stays empty and the lookup below takes the failure path.
    const auto entries = product->GetDiskCost();
    std::map<std::wstring, std::int64_t> costByDrive;
    if (entries) {
        for (const auto& entry : *entries) {
            // Folders on one drive share a key and a new key starts at 0, so "c:\a" at 100 and
            // "C:\b" at 50 give 150 under "C".
            if (entry && entry->folder) costByDrive[DriveKey(*entry->folder)] += entry->size;
        }
    }
    const std::wstring drive = DriveKey(installDir);
    const auto found = costByDrive.find(drive);
    // A drive without a cost entry is a failure, not a cost of zero. The log then lists one key
    // per entry, so a drive can appear more than once.
    if (found == costByDrive.end()) {
        LogError(c, L"CheckDiskCost failed to get the drive that contains installdir");
        LogError(c, L"Drive to examine " + drive);
        LogError(c, L"Available drives:");
        if (entries) {
            for (const auto& entry : *entries) {
                if (entry && entry->folder) LogError(c, DriveKey(*entry->folder));
            }
        }
        return 1;
    }
    const std::int64_t required = found->second;
    LogInfo(c, L"CheckDiskCost calculated required Space:" + std::to_wstring(required));
    if (!requiredName.empty()) {
        // The properties get the numbers divided by 1024 and rounded down, while the decision
        // below uses the undivided ones. With 1025 required and 1030 available both properties
        // read "1", yet there is enough space.
        c.SetProperty(requiredName, std::to_wstring(required / 1024));
    } else {
        LogInfo(c, L"CheckDiskCost can not set empty required space property");
    }

    std::int64_t available = 0;
    // The required space is already written by now, so a failure here leaves that property set and
    // the other two untouched.
    if (!GetFreeDiskSpaceKB(installDir, available)) {
        LogError(c, L"CheckDiskCost is unable to find the free disk space");
        return 1;
    }
    LogInfo(c, L"CheckDiskCost calculated available space:" + std::to_wstring(available));
    if (!availableName.empty()) {
        c.SetProperty(availableName, std::to_wstring(available / 1024));
    } else {
        LogInfo(c, L"CheckDiskCost can not set empty available space property");
    }
    // Unlike the two size properties, this name is mandatory, because it carries the answer. The
    // sizes have been written by the time its absence ends the action with 1.
    if (isEnoughName.empty()) {
        LogError(c, L"CheckDiskCost can not set empty IsEnoughSpace property");
        return 1;
    }
    // Strictly greater: free space exactly equal to the cost counts as not enough.
    if (available > required) {
        c.SetProperty(isEnoughName, L"1");
        LogInfo(c, L"CheckDiskCost calculated that there is enough disk space");
    } else {
        c.SetProperty(isEnoughName, L"0");
        LogInfo(c, L"CheckDiskCost calculated that there is NOT enough disk space");
    }
    return 0;
}

std::int32_t CheckMemory(IActionContext& c) {
    std::uint64_t bytes = 0;
    // On failure MeetMemoryReq is not written, so a reader of the property has to heed the result
    // 1 as well.
    if (const std::uint32_t error = platform::totalPhysicalMemory(bytes); error != platform::kErrorSuccess) {
        LogError(c, L"[GetTotalPhysicalMemory] Failed to get total physical memory: " + std::to_wstring(error));
        return 1;
    }
    // Used for the log line alone; the decision below works on whole numbers, so rounding in this
    // text cannot change it.
    const std::string gigabytes = Poco::NumberFormatter::format(static_cast<float>(static_cast<double>(bytes) / kBytesPerGB));
    const std::wstring minimum = Argument(c, L"Min_Memory");
    LogInfo(c, L"[GetTotalPhysicalMemory]total physical memory: " + std::wstring(gigabytes.begin(), gigabytes.end()));
    LogInfo(c, L"Minimum memory: " + minimum);

    const std::int64_t minimumGB = LeadingNumber(minimum);
    // Both divisions round down, which keeps the test exact: 16384 MB gives 16 and meets 16, while
    // 16383 MB gives 15 and does not.
    const auto totalMB = static_cast<std::int64_t>(bytes / kBytesPerMB);
    // totalMB >= minimumGB * 1024, without the product that could overflow.
    const bool meets = minimumGB <= totalMB / 1024;
    c.SetProperty(L"MeetMemoryReq", meets ? L"true" : L"false");
    return meets ? 0 : 1;
}

}  // namespace
}  // namespace plenko

using namespace plenko;

std::int32_t CheckDiskCost(std::shared_ptr<IActionContext> context) {
    return Guarded(L"CheckDiskCost", std::move(context), CheckDisk);
}

std::int32_t CheckMemoryRequirement(std::shared_ptr<IActionContext> context) {
    return Guarded(L"CheckMemoryRequirement", std::move(context), CheckMemory);
}
