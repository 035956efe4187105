// ExtraDiskCostInfo.h — extra disk space that a DU declares under a folder property.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

/// One "diskCostInfo" of a DU seed: the folder property the space is needed under (the name
/// without its square brackets, e.g. InstallDir) and the extra cost as the seed gives it.
/// The cost is 64-bit end to end, so a cost beyond 2 GiB keeps its value.
struct ExtraDiskCostInfo {
    ExtraDiskCostInfo(std::shared_ptr<const std::wstring> rootFolderProperty, std::int64_t cost)
        : rootFolder(std::move(rootFolderProperty)), extraCost(cost) {}

    std::shared_ptr<const std::wstring> rootFolder;
    std::int64_t extraCost = 0;
};
