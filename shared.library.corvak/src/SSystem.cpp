/*
 * Answers questions about the host: its Windows version, processors, memory, disk use and system
 * name. Processor and memory facts come mostly from key and value lines under /proc, with sysconf,
 * getrlimit and uname for the rest. The two processor counts are worked out once and kept, whereas
 * memory figures are read again on each call, so values from separate getters may belong to
 * different moments. Callers that need matching figures should take one GetMemInfo result. Facts
 * that cannot be read generally come back as zero, empty text or a fallback.
 */
#include <corvak/SFileSys.h>
#include <corvak/SSystem.h>

#include "HostText.h"
#include "LibAssert.h"
#include "WideText.h"

#include <platform/MachineFacts.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace CORVAK_NAMESPACE {

namespace {

// The minor number counts in hundredths, so version 6.1 is 6.01 here, and callers must write their
// versions the same way. This keeps minor 1 and minor 10 apart.
double runningVersion() {
    const platform::WindowsVersion v = platform::windowsVersion();
    return v.major + v.minor / 100.0;
}

// Two neighbouring versions differ by 0.01, so this tolerance absorbs rounding from the division
// without merging them.
bool sameVersion(double a, double b) { return std::fabs(a - b) < 1e-9; }

// "key : value" lines of a /proc file.
std::string procValue(const char* file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Names in /proc/cpuinfo are padded with tabs before the colon, and would not equal the
        // key otherwise.
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        // The first matching line wins, so for /proc/cpuinfo the answer is that of the first
        // processor listed. A file that cannot be opened gives an empty string.
        if (name != key)
            continue;
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : value.substr(first);
    }
    return {};
}

// Parsing stops at the unit after the number, so "16384 kB" gives 16384. A missing key gives an
// empty string and therefore 0.
uint64_t meminfoKiB(const char* key) { return std::strtoull(procValue("/proc/meminfo", key).c_str(), nullptr, 10); }

} // namespace

// Version 0 asks about no version in particular and is always true.
bool SPlat::IsWinNT(double version) { return version == 0 || sameVersion(runningVersion(), version); }
bool SPlat::IsWin95(double) { return false; }
bool SPlat::IsWin2K(double version) {
    const double running = runningVersion();
    return running >= 5.0 && (version == 0 || sameVersion(running, version));
}

bool SSystem::IsWinNT() { return SPlat::IsWinNT(0); }

uint32_t SSystem::NumberOfCPUs() {
    // Computed on the first call only, so processors brought online later are not counted. A
    // failed sysconf counts as one processor.
    static const uint32_t count = [] {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<uint32_t>(n) : 1u;
    }();
    return count;
}

uint32_t SSystem::NumberOfPhysicalCPUs() {
    static const uint32_t count = [] {
        const uint32_t logical = NumberOfCPUs();
        if (logical <= 1)
            return logical;
        // Distinct (package, core) pairs of /proc/cpuinfo; the logical count when it names none.
        std::ifstream in("/proc/cpuinfo");
        // Core ids repeat between packages, so the pair is needed; threads of one core share a
        // pair and collapse in the set. Two packages of four cores with two threads each have 16
        // entries but 8 pairs.
        std::set<std::pair<std::string, std::string>> cores;
        std::string line, package, core;
        auto value = [](const std::string& l) {
            const auto colon = l.find(':');
            return colon == std::string::npos ? std::string() : l.substr(l.find_first_not_of(" \t", colon + 1) == std::string::npos ? l.size() : l.find_first_not_of(" \t", colon + 1));
        };
        while (std::getline(in, line)) {
            if (line.rfind("physical id", 0) == 0)
                package = value(line);
            else if (line.rfind("core id", 0) == 0)
                core = value(line);
            else if (line.empty() && !core.empty()) {
                cores.emplace(package, core);
                package.clear();
                core.clear();
            }
        }
        // A last block without a blank line after it has not been stored by the loop.
        if (!core.empty())
            cores.emplace(package, core);
        return cores.empty() || cores.size() > logical ? logical : static_cast<uint32_t>(cores.size());
    }();
    return count;
}

SWCharString SSystem::ProcessorName() {
    std::string name = procValue("/proc/cpuinfo", "model name");
    if (name.empty())
        name = procValue("/proc/cpuinfo", "Processor");
    if (name.empty()) {
        utsname u{};
        if (uname(&u) == 0)
            name = u.machine;
    }
    return detail::wcharOfUtf8(name);
}

// Sizes are in KiB, as /proc/meminfo gives them, so the address space limit is divided by 1024 to
// match.
SSystem::MemInfo SSystem::GetMemInfo() {
    MemInfo info;
    info.totalPhysical = meminfoKiB("MemTotal");
    info.availablePhysical = meminfoKiB("MemAvailable");
    info.totalPageFile = meminfoKiB("SwapTotal");
    info.availablePageFile = meminfoKiB("SwapFree");
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        info.totalVirtual = static_cast<uint64_t>(limit.rlim_cur) / 1024;
    else
        info.totalVirtual = (uint64_t(1) << 47) / 1024;  // the user address space of a 64-bit process
    const double physical = info.totalPhysical == 0 ? 0 : double(info.availablePhysical) / double(info.totalPhysical);
    const double swap = info.totalPageFile == 0 ? physical : double(info.availablePageFile) / double(info.totalPageFile);
    // The load follows whichever is scarcer: with 25% of memory and 50% of swap available it is 1
    // - 0.25 = 0.75. Without swap, physical memory decides alone.
    info.memoryLoad = 1.0 - (info.totalPageFile == 0 ? physical : std::min(physical, swap));
    if (!(info.memoryLoad > 0.0))
        CORVAK_REPORT("memInfo.dMemLoad > 0.0");
    return info;
}

uint64_t SSystem::TotalRAM() { return GetMemInfo().totalPhysical; }
uint64_t SSystem::FreeRAM() { return GetMemInfo().availablePhysical; }
uint64_t SSystem::TotalSwap() { return GetMemInfo().totalPageFile; }
uint64_t SSystem::FreeSwap() { return GetMemInfo().availablePageFile; }
uint64_t SSystem::MaxProcessVM() { return GetMemInfo().totalVirtual; }
double SSystem::VirtualMemoryLoad() { return GetMemInfo().memoryLoad; }
long SSystem::PageSize() { return sysconf(_SC_PAGESIZE); }

void SSystem::diskUsageInfo(uint64_t& total, uint64_t& used) {
    // Zeroed first so that both outputs are defined when the query throws; an SFileSysException is
    // reported here and goes no further.
    total = used = 0;
    try {
        uint64_t available = 0, all = 0, free = 0;
        SFileSys::diskUsageInfo(detail::libFromWide(L"\\"), available, all, free);  // the current drive
        total = all;
        used = all - free;
    } catch (const SFileSysException& e) {
        CORVAK_REPORT_MSG("false", detail::utf8Text(e.summary()).c_str());
    }
}

SWCharString SSystem::OSName() {
    utsname u{};
    if (uname(&u) != 0) {
        CORVAK_REPORT("uname");
        return {};
    }
    return detail::wcharOfUtf8(u.sysname);
}

SWCharString SSystem::OSVersion() {
    utsname u{};
    if (uname(&u) != 0) {
        CORVAK_REPORT("uname");
        return {};
    }
    // This is the release field of uname, on Linux the kernel release. If uname fails, the result
    // is empty.
    return detail::wcharOfUtf8(u.release);
}

} // namespace CORVAK_NAMESPACE
