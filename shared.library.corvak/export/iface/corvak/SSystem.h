// SSystem.h — the running system's family and version (SPlat) and static queries about the
// machine (SSystem): processors, memory and swap, page size, disk usage of the current folder,
// the operating system's name and version.
//
// SPlat reads the version record of platform/MachineFacts.h (the NT family, its major and minor
// version). SSystem reports the host as it is: OSName and OSVersion are the system name and
// release from uname ("Linux", "6.1.0-18-amd64"), ProcessorName the model from /proc/cpuinfo.
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class CORVAK_API SPlat {
public:
    // A version is major + minor / 100 (5.01 for 5.1); 0 means any version.
    static bool IsWinNT(double version = 0);
    static bool IsWin95(double version = 0);
    static bool IsWin2K(double version = 0);
};

class CORVAK_API SSystem {
public:
    struct MemInfo {
        double memoryLoad = 0;  // 0 to 1
        uint64_t totalPhysical = 0, availablePhysical = 0, totalPageFile = 0, availablePageFile = 0, totalVirtual = 0;
    };

    static uint32_t NumberOfCPUs();
    static uint32_t NumberOfPhysicalCPUs();
    static SWCharString ProcessorName();
    // Units of 1,024 bytes.
    static uint64_t TotalRAM();
    static uint64_t FreeRAM();
    static uint64_t TotalSwap();
    static uint64_t FreeSwap();
    static uint64_t MaxProcessVM();
    static double VirtualMemoryLoad();
    static long PageSize();
    static uint32_t MaxThreadsPerProcess() { return 0xFFFFFFFFu; }
    // Bytes, of the current folder's file system; 0 and 0 after an assertion report on failure.
    static void diskUsageInfo(uint64_t& total, uint64_t& used);
    static SWCharString OSName();
    static SWCharString OSVersion();
    static MemInfo GetMemInfo();

private:
    static bool IsWinNT();
};

} // namespace CORVAK_NAMESPACE
