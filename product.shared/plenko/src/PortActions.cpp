// PortActions.cpp — CheckandSetPortInternally and SetPortsInternally: the proposed ports when the
// port tool finds them free, else up to three random free ones.
//
// Random ports come from one generator per process, seeded once, and are drawn uniformly from
// the allowed range with the agent's reserved band taken out, so attempts made within the same
// second test different ports and no candidate lies outside its range or inside the band. A
// proposed port inside the band counts as taken: the agent may hold it at any time.
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"
#include "PortDraw.h"

#include <zavrel/runexternal/PortTool.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace plenko {
namespace {

constexpr int kAttempts = 3;
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;
/// The range from which SetPortsInternally draws its random server ports.
constexpr int kServerRangeFirst = 1000;
constexpr int kServerRangeLast = 10998;

/// The tool's answer for a proposed port; a port of the reserved band is taken without asking.
bool IsFree(const std::wstring& port, const std::wstring& binaryFolder) {
    if (IsReservedPort(LeadingNumber(port))) return false;
    return validate_Dazzik(port, binaryFolder);
}

/// Up to three random ports of [first, last]; the first that the tool finds free and that
/// `alreadyTaken` does not refuse.
template <typename Refuse>
std::optional<int> FindRandomPort(int first, int last, const std::wstring& binaryFolder, Refuse alreadyTaken) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto candidate = DrawPort(first, last);
        if (!candidate) return std::nullopt;
        if (alreadyTaken(*candidate)) continue;
        if (validate_Dazzik(std::to_wstring(*candidate), binaryFolder)) return candidate;
    }
    return std::nullopt;
}

std::int32_t CheckAndSetPort(IActionContext& c) {
    c.SetProperty(L"Property", L"false");
    LogInfo(c, L"Running action CheckandSetPortInternally....");
    const std::wstring binaryFolder = Argument(c, L"$ui.binary.dir");
    const std::wstring port = Argument(c, L"portValue");
    LogInfo(c, L"Port to check :" + port);
    const std::wstring propertyId = Argument(c, L"PropertyId");
    const std::wstring maxRange = Argument(c, L"maxRange");
    const std::wstring minRange = Argument(c, L"minRange");
    LogInfo(c, L"Checking " + propertyId + L":" + port + L" is free and open to connect");
    InstallLog::Debug(L"binaryDir " + binaryFolder);

    if (IsFree(port, binaryFolder)) {
        LogInfo(c, L"Default port available for " + propertyId + L" : " + port);
        c.SetProperty(L"Property", L"true");
        return 0;
    }
    LogInfo(c, L"Since default Port is not free,checking for availabe port within a range for " + propertyId);
    const std::int64_t first = LeadingNumber(minRange);
    const std::int64_t last = LeadingNumber(maxRange);
    if (first < kLowestPort || last > kHighestPort || first > last) {
        LogError(c, L"The port range " + minRange + L" - " + maxRange + L" of " + propertyId +
                        L" is not a range of ports from 1 to 65535");
    } else if (const auto found = FindRandomPort(static_cast<int>(first), static_cast<int>(last), binaryFolder,
                                                 [](int) { return false; })) {
        const std::wstring text = std::to_wstring(*found);
        LogInfo(c, L"Caught random " + propertyId + L" : " + text);
        c.SetProperty(propertyId, text);
        c.SetProperty(L"Property", L"true");
        return 0;
    }
    c.SetProperty(L"Property", L"false");
    LogError(c, L"Ports not available for " + propertyId);
    return 1;
}

struct ServerPort {
    const wchar_t* argument;
    const wchar_t* property;
};
constexpr std::array<ServerPort, 4> kServerPorts{{{L"cmsPort", L"CMSPort"},
                                                  {L"norsaPort", L"NorsaPort"},
                                                  {L"quarmdbPort", L"QuarmdbPort"},
                                                  {L"wacsPort", L"WACSPort"}}};

std::int32_t SetPorts(IActionContext& c) {
    LogInfo(c, L"Running SetPortsInternally");
    std::array<std::wstring, kServerPorts.size()> ports;
    for (std::size_t i = 0; i < kServerPorts.size(); ++i) ports[i] = Argument(c, kServerPorts[i].argument);
    LogInfo(c, L"CMSPort :" + ports[0]);
    const std::wstring binaryFolder = Argument(c, L"$ui.binary.dir");
    InstallLog::Debug(L"binaryDir " + binaryFolder);
    LogInfo(c, L"binaryDir :" + binaryFolder);

    for (std::size_t i = 0; i < kServerPorts.size(); ++i) {
        const std::wstring name = kServerPorts[i].property;
        if (IsFree(ports[i], binaryFolder)) {
            LogInfo(c, L"Default port available for " + name + L" : " + ports[i]);
            continue;
        }
        LogInfo(c, L"Checking for random ports for " + name);
        // Two servers never get the same port: the tool cannot see a port that is only planned.
        const auto keptBefore = [&](int candidate) {
            const std::wstring text = std::to_wstring(candidate);
            return std::find(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(i), text) !=
                   ports.begin() + static_cast<std::ptrdiff_t>(i);
        };
        const auto found = FindRandomPort(kServerRangeFirst, kServerRangeLast, binaryFolder, keptBefore);
        if (!found) {
            LogError(c, L"Ports not available for " + name);
            return 1;
        }
        ports[i] = std::to_wstring(*found);
        LogInfo(c, L"Caught random " + name + L" : " + ports[i]);
    }
    for (std::size_t i = 0; i < kServerPorts.size(); ++i) c.SetProperty(kServerPorts[i].property, ports[i]);
    return 0;
}

}  // namespace
}  // namespace plenko

using namespace plenko;

std::int32_t CheckandSetPortInternally(std::shared_ptr<IActionContext> context) {
    return Guarded(L"CheckandSetPortInternally", std::move(context), CheckAndSetPort,
                   [](IActionContext& c) { c.SetProperty(L"Property", L"false"); });
}

std::int32_t SetPortsInternally(std::shared_ptr<IActionContext> context) {
    return Guarded(L"SetPortsInternally", std::move(context), SetPorts);
}
