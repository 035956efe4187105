// InstallCacheBench.cpp — caching and pruning 500 DUs in 3 revisions each through the install
// cache (each DU folder copied into the temporary folder, one volume flush, every copy renamed
// into its place, one more flush), beside the same durable work done by hand
// (BM_DurableCopyByHandAndRemove: the same copies, flushes and renames with std::filesystem),
// and beside a plain recursive copy of the media without any flush, for context. Every side
// copies every byte once and removes it again; the report's bytes per second compare them.
#include "cache/InstallCacheImpl.h"

#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/util/FileUtil.h>

#include <platform/FileCopy.h>
#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include "TempSystemRoot.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDUs = 500;
constexpr int kRevisions = 3;
constexpr const wchar_t* kInstallRoot = L"C:\\Program Files\\Quenex";

// A target state of one entry holding every revision of every DU, each in its media folder.
class MediaState final : public IInstallState {
public:
    void add(const RevisionedID& du, const std::wstring& folder) {
        dus_.push_back(du);
        folders_[du.w_str()] = folder;
    }
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override {
        InstallEntry entry;
        entry.id = L"bench";
        return std::make_shared<InstallEntryList>(InstallEntryList{entry});
    }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override { return std::make_shared<InstallEntryList>(); }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring&) const override {
        return std::make_shared<std::vector<std::wstring>>();
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID&) const override {
        return std::make_shared<const DUHaveInfoList>();
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& id) const override {
        return std::make_shared<std::vector<RevisionedID>>(id == L"bench" ? dus_ : std::vector<RevisionedID>{});
    }
    std::wstring GetDUFolder(const RevisionedID& du) const override { return folders_.at(du.w_str()); }
    std::vector<std::wstring> GetInstalledProducts() const override { return {}; }

private:
    std::vector<RevisionedID> dus_;
    std::map<std::wstring, std::wstring> folders_;
};

// The media: per revision a folder of 500 DU folders, each with a seed, an action library
// and a bundle pair: five units of `unitBytes` a DU folder (30 KB for 6000, where the file
// system's bookkeeping dominates; 160 KB for 32768, still small for a DU with an MSI bundle).
struct Media {
    std::shared_ptr<MediaState> state = std::make_shared<MediaState>();
    fs::path hostRoot;
    std::int64_t bytes = 0;
};

Media makeMedia(std::size_t unitBytes) {
    Media media;
    media.hostRoot = platform::toHostPath(L"C:\\media");
    const std::string payload(unitBytes, 'x');
    for (int r = 1; r <= kRevisions; ++r) {
        for (int i = 0; i < kDUs; ++i) {
            const std::wstring id = L"bench.du" + std::to_wstring(i) + L"-4.0-core-nu";
            const std::wstring folder = L"C:\\media\\r" + std::to_wstring(r) + L"\\dunit\\" + id + L"\\";
            const auto host = platform::toHostPath(folder);
            const std::string seed = "<duseed><deploymentUnit id=\"bench.du" + std::to_string(i) + "-4.0-core-nu\" revision=\"1." +
                                     std::to_string(r) + "\"/></duseed>";
            testsupport::writeFile(host / "seed.xml", seed);
            testsupport::writeFile(host / "actions" / "Plenko.dll", payload);
            testsupport::writeFile(host / "content.msi", payload + payload);
            testsupport::writeFile(host / "content.cab", payload + payload);
            media.bytes += static_cast<std::int64_t>(seed.size() + 5 * payload.size());
            media.state->add(RevisionedID(ResolvedID(id), L"1." + std::to_wstring(r)), folder);
        }
    }
    return media;
}

void BM_PlainRecursiveCopyAndRemove(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const Media media = makeMedia(static_cast<std::size_t>(state.range(0)));
    const fs::path target = platform::toHostPath(std::wstring(kInstallRoot) + L"\\copy");
    fs::create_directories(target.parent_path());
    for (auto _ : state) {
        fs::copy(media.hostRoot, target, fs::copy_options::recursive);
        fs::remove_all(target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * media.bytes);
}

void BM_DurableCopyByHandAndRemove(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const Media media = makeMedia(static_cast<std::size_t>(state.range(0)));
    const fs::path temp = platform::toHostPath(std::wstring(kInstallRoot) + L"\\InstallData\\tmp");
    const fs::path target = platform::toHostPath(std::wstring(kInstallRoot) + L"\\InstallData\\copy");
    fs::create_directories(temp);
    std::vector<std::pair<fs::path, fs::path>> folders;  // DU folder of the media, its place in the copy
    const auto dus = media.state->GetDUsForInstallEntry(L"bench");
    for (const auto& du : *dus)
        folders.emplace_back(platform::toHostPath(media.state->GetDUFolder(du)),
                             target / platform::toUtf8(du.GetResolvedID().w_str()) / platform::toUtf8(du.Revision()));
    for (auto _ : state) {
        bool ok = true;
        for (std::size_t i = 0; i < folders.size(); ++i) fs::copy(folders[i].first, temp / std::to_string(i), fs::copy_options::recursive);
        ok = ok && platform::flushVolume(temp) == 0;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            fs::create_directories(folders[i].second.parent_path());
            fs::rename(temp / std::to_string(i), folders[i].second);
        }
        ok = ok && platform::flushVolume(temp) == 0;
        if (!ok) state.SkipWithError("flush");
        fs::remove_all(target);
        benchmark::ClobberMemory();
    }
    if (!fs::is_empty(temp)) state.SkipWithError("copies left in the temporary folder");
    state.SetBytesProcessed(state.iterations() * media.bytes);
}

void BM_CacheAndPruneDUs(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const Media media = makeMedia(static_cast<std::size_t>(state.range(0)));
    InstallCache::Impl::ResetForTest();
    const auto cache = InstallCache::GetInstance();
    if (!cache->InitializeCachePath(kInstallRoot)) state.SkipWithError("cache root");
    const auto monitor = CreateSilentProgressMonitor();
    const auto installData = std::make_shared<InstallData>(L"C:\\engine\\", L"C:\\media\\", nullptr);
    const auto nothing = std::make_shared<MediaState>();
    const auto cacheRoot = platform::toHostPath(std::wstring(kInstallRoot) + L"\\InstallData\\InstallCache");
    for (auto _ : state) {
        if (cache->CacheDUs(media.state, monitor, installData) != CacheDUsResult::Cached) state.SkipWithError("CacheDUs");
        if (!cache->PruneDUs(nothing, {}, monitor, nullptr)) state.SkipWithError("PruneDUs");
        benchmark::ClobberMemory();
    }
    // Both sides did the same work: everything copied once, then gone.
    if (!fs::is_empty(cacheRoot)) state.SkipWithError("the cache is not empty after pruning");
    state.SetBytesProcessed(state.iterations() * media.bytes);
    InstallCache::Impl::ResetForTest();
}

// The copies of a caching step alone, without their flushes: every DU folder staged in the
// temporary folder one after the other (Stage) or a few at once (StageAll), then deleted with
// the unpublished copies. Both sides copy the same folders; each checks that all were staged.
void stageEveryDU(benchmark::State& state, bool atOnce) {
    testsupport::TempSystemRoot root;
    const Media media = makeMedia(static_cast<std::size_t>(state.range(0)));
    const auto dus = media.state->GetDUsForInstallEntry(L"bench");
    std::vector<DurableFolderCopies::Request> requests;
    for (const auto& du : *dus) {
        const std::wstring source = media.state->GetDUFolder(du);
        const std::wstring destination = std::wstring(kInstallRoot) + L"\\InstallData\\InstallCache\\" +
                                         du.GetResolvedID().w_str() + L"\\" + du.Revision() + L"\\";
        requests.push_back({source, destination, platform::toHostPath(source), platform::toHostPath(destination)});
    }
    const std::wstring temp = std::wstring(kInstallRoot) + L"\\InstallData\\tmp\\";
    for (auto _ : state) {
        std::size_t staged = 0;
        {
            DurableFolderCopies copies(temp);
            if (atOnce) {
                staged = copies.StageAll(requests, [](std::size_t) { return true; }, [](std::size_t) {});
            } else {
                for (const auto& r : requests) staged += copies.Stage(r.source, r.destination, r.hostSource, r.hostDestination) ? 1 : 0;
            }
        }  // the unpublished copies are deleted here, on both sides
        if (staged != requests.size()) state.SkipWithError("not every DU folder was staged");
        benchmark::ClobberMemory();
    }
    if (!fs::is_empty(platform::toHostPath(temp))) state.SkipWithError("copies left in the temporary folder");
    state.SetBytesProcessed(state.iterations() * media.bytes);
}

void BM_StageOneByOne(benchmark::State& state) { stageEveryDU(state, false); }
void BM_StageAll(benchmark::State& state) { stageEveryDU(state, true); }

}  // namespace

// File work waits on the kernel: wall-clock time is what the user sees.
BENCHMARK(BM_PlainRecursiveCopyAndRemove)->Arg(6000)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DurableCopyByHandAndRemove)->Arg(6000)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CacheAndPruneDUs)->Arg(6000)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageOneByOne)->Arg(6000)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageAll)->Arg(6000)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();
