// EnableAllFeatureInfoProvider.h — the provider for runs that check no feature prerequisites.
#pragma once

#include <zavrel/core/state/IFeatureInfo.h>

/// Every feature counts as enabled.
class EnableAllFeatureInfoProvider final : public IFeatureInfoFromEngineProvider {
public:
    bool FeaturePrereqsPassed(const std::wstring&, bool) override { return true; }
};
