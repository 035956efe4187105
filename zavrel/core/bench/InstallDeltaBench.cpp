// InstallDeltaBench.cpp — the install delta between two generated processed states of 1,000
// and 10,000 DUs, with holdings on both sides.
//
// Ten install entries hold the DUs between them, each DU held by two entries. The target state
// moves every tenth DU to a new revision, drops every twentieth and adds as many new ones,
// disables one entry and adds one; every entry has ten instances, one of which changes. The
// states are generated in memory, so the timed work is the comparison alone. The goal is
// n log n growth: 10x the DUs for at most 14x the time.
#include <zavrel/core/state/InstallCalculator.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

constexpr int kEntries = 10;

class GeneratedState final : public IProcessedInstallState {
public:
    GeneratedState(int duCount, bool target) {
        for (int e = 0; e < kEntries + (target ? 1 : 0); ++e) {
            const std::wstring id = L"gen.product" + std::to_wstring(e) + L"-4.0-core-nu";
            InstallEntry entry{.id = id, .name = L"p", .oem = L"", .productDU = ResolvedID(id)};
            (target && e == 3 ? disabled_ : enabled_).push_back(entry);
            for (int i = 0; i < 10; ++i) {
                instances_[id].push_back(L"instance" + std::to_wstring(i == 9 && target ? 99 : i));
            }
        }
        for (int n = 0; n < duCount; ++n) {
            if (target && n % 20 == 0) continue;
            const int revision = target && n % 10 == 5 ? 2 : 1;
            Hold(n, revision);
        }
        if (target) {
            for (int n = duCount; n < duCount + duCount / 20; ++n) Hold(n, 1);
        }
    }

    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override {
        return std::make_shared<InstallEntryList>(enabled_);
    }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override {
        return std::make_shared<InstallEntryList>(disabled_);
    }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& id) const override {
        const auto found = instances_.find(id);
        return std::make_shared<std::vector<std::wstring>>(found == instances_.end() ? std::vector<std::wstring>{}
                                                                                     : found->second);
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID&) const override {
        return std::make_shared<const DUHaveInfoList>();
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& id) const override {
        const auto found = held_.find(id);
        return std::make_shared<std::vector<RevisionedID>>(found == held_.end() ? std::vector<RevisionedID>{}
                                                                                : found->second);
    }
    std::wstring GetDUFolder(const RevisionedID&) const override { return L""; }
    std::vector<std::wstring> GetInstalledProducts() const override { return {}; }
    std::shared_ptr<std::set<RevisionedID>> GetRevisionedDUIds() const override {
        return std::make_shared<std::set<RevisionedID>>(ids_);
    }
    std::shared_ptr<InstallModel::IDUIndex> GetDUIndex() const override { return nullptr; }

private:
    void Hold(int n, int revision) {
        const RevisionedID id(L"gen.du" + std::to_wstring(n) + L"-4.0-core-64," + std::to_wstring(revision));
        ids_.insert(id);
        const int entryCount = static_cast<int>(enabled_.size() + disabled_.size());
        const auto owner = [&](int k) -> const std::wstring& {
            const int index = k % entryCount;
            const int enabledCount = static_cast<int>(enabled_.size());
            return index < enabledCount ? enabled_[index].id : disabled_[index - enabledCount].id;
        };
        held_[owner(n)].push_back(id);
        held_[owner(n + 1)].push_back(id);
    }

    InstallEntryList enabled_, disabled_;
    std::map<std::wstring, std::vector<std::wstring>> instances_;
    std::map<std::wstring, std::vector<RevisionedID>> held_;
    std::set<RevisionedID> ids_;
};

void BM_InstallDelta(benchmark::State& state) {
    const int duCount = static_cast<int>(state.range(0));
    const auto current = std::make_shared<GeneratedState>(duCount, false);
    const auto target = std::make_shared<GeneratedState>(duCount, true);
    // Every twentieth DU dropped, as many added, every tenth at a new revision.
    const std::size_t expectedInstall = static_cast<std::size_t>(duCount / 20 + duCount / 10);
    for (auto _ : state) {
        const auto delta = InstallCalculator::CalculateStateDelta(current, target, false);
        if (delta->GetDUsToInstall()->size() != expectedInstall || delta->GetInstallEntryDUsToAdd()->empty() ||
            delta->GetInstancesToInstall()->empty() || delta->GetDisabledInstallEntriesToAdd()->size() != 1) {
            state.SkipWithError("wrong delta");
            break;
        }
        benchmark::DoNotOptimize(delta);
    }
    state.SetComplexityN(duCount);
}
BENCHMARK(BM_InstallDelta)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
