// DUOrderingBench.cpp — ordering generated DU graphs of 1,000, 10,000 and 100,000 DUs into root
// sequences (a fresh install: every DU a target): a chain, a wide fan-in and stacked diamonds,
// three actions per DU. The reference beside it is the dependency graph of the same DUs alone
// (graph input and components), the part of the work that cannot be avoided.
//
// The seeds are written once per shape and size under a temporary system root and loaded
// through the install model manager before timing starts.
#include "../tests/sequence/OrderingTestSupport.h"


#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace orderingtest;

namespace {

enum Shape : int { Chain = 0, FanIn = 1, Diamonds = 2 };

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::to_string().
std::string join(std::initializer_list<std::string> parts) {
    std::string text;
    for (const auto& part : parts) text.append(part);
    return text;
}
// DU 0 is the setup core DU, which every other DU requires: it lays out the skeleton.
std::string name(int i) { return i == 0 ? "setup.core-4.0-core-nu" : join({"d", std::to_string(i), "-4.0-core-nu"}); }
std::string ref(int i) { return i == 0 ? "setup.core-4.0-core" : join({"d", std::to_string(i), "-4.0-core"}); }

std::vector<DUSpec> generate(Shape shape, int count) {
    std::vector<DUSpec> dus;
    for (int i = 0; i < count; ++i) {
        DUSpec du;
        du.id = name(i);
        du.skeleton = i == 0;
        for (int a = 0; a < 3; ++a) du.actions.push_back(join({"a", std::to_string(i), "_", std::to_string(a)}));
        if (i > 0) {
            switch (shape) {
                case Chain: du.required = {ref(i - 1)}; break;
                case FanIn: du.required = {ref(0)}; break;
                case Diamonds: {
                    // Levels of three: a top (i % 3 == 0) requires the two sides of the level
                    // below, which both require the top of the level below that.
                    if (i % 3 == 0) du.required = {ref(i - 1), ref(i - 2)};
                    else du.required = {ref(i - (i % 3))};
                    break;
                }
            }
        }
        dus.push_back(std::move(du));
    }
    return dus;
}

struct Fixture {
    std::unique_ptr<GeneratedPackage> package;
    std::shared_ptr<GeneratedState> state;
    std::shared_ptr<GeneratedState> none;
    std::shared_ptr<InstallDelta> delta;
    std::shared_ptr<InstallDelta> removal;
    std::shared_ptr<InstallDelta> update;  // every tenth DU uninstalled and installed again
};

Fixture& fixture(Shape shape, int count) {
    static testsupport::TempSystemRoot root;
    static std::map<std::pair<int, int>, Fixture> fixtures;
    Fixture& f = fixtures[{shape, count}];
    if (!f.package) {
        const std::wstring folder =
            L"C:\\dus" + std::to_wstring(shape) + L"-" + std::to_wstring(count) + L"\\";
        f.package = std::make_unique<GeneratedPackage>(generate(shape, count), folder);
        f.state = f.package->state();
        f.none = std::make_shared<GeneratedState>(f.package->index(), std::set<RevisionedID>());
        const auto ids = f.state->GetRevisionedDUIds();
        auto all = std::make_shared<RevisionedIDList>(ids->begin(), ids->end());
        f.delta = deltaOf(all, std::make_shared<RevisionedIDList>());
        f.removal = deltaOf(std::make_shared<RevisionedIDList>(), all);
        auto tenth = std::make_shared<RevisionedIDList>();
        for (std::size_t i = 0; i < all->size(); i += 10) tenth->push_back((*all)[i]);
        f.update = deltaOf(tenth, tenth);
    }
    return f;
}

void BM_CalculateRootSequences(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    Fixture& f = fixture(shape, count);
    std::size_t actions = 0;
    for (auto _ : state) {
        const auto sequences = CalculateRootSequences(f.delta, f.none, f.state, ObjectModel::nu, f.package->manager());
        actions = actionOrder(sequences.installSequence->getChildElements()).size();
        benchmark::DoNotOptimize(actions);
    }
    if (actions != static_cast<std::size_t>(count) * 3) state.SkipWithError("not every action was sequenced");
    state.counters["DUs"] = count;
}

/// A complete removal: the uninstall sequence, where each DU's block goes in front of the
/// blocks of the DUs sequenced before it.
void BM_CalculateRootSequencesRemoval(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    Fixture& f = fixture(shape, count);
    std::size_t actions = 0;
    for (auto _ : state) {
        const auto sequences = CalculateRootSequences(f.removal, f.state, f.none, ObjectModel::nu, f.package->manager());
        actions = actionOrder(sequences.uninstallSequence->getChildElements()).size();
        benchmark::DoNotOptimize(actions);
    }
    if (actions != static_cast<std::size_t>(count) * 3) state.SkipWithError("not every action was sequenced");
}

/// An update of an installed package that installs every tenth DU again: the activation
/// iterations run (dependers, management, product management and static DUs), then both root
/// sequences are built over the targets, their dependers and what those require.
void BM_CalculateRootSequencesUpdate(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    Fixture& f = fixture(shape, count);
    std::size_t sequenced = 0;
    for (auto _ : state) {
        const auto sequences = CalculateRootSequences(f.update, f.state, f.state, ObjectModel::nu, f.package->manager());
        sequenced = sequences.installActiveDUs->size();
        benchmark::DoNotOptimize(sequenced);
    }
    if (sequenced != f.update->GetDUsToInstall()->size()) state.SkipWithError("not every target was sequenced");
    state.SetComplexityN(count);
}

void BM_DependencyGraphOnly(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    Fixture& f = fixture(shape, count);
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto graph = DUSequencing::GetDependencyGraph(f.package->index(), *f.state->GetRevisionedDUIds());
        vertices = graph->GetVertexCount();
        benchmark::DoNotOptimize(vertices);
    }
    if (vertices != static_cast<std::size_t>(count)) state.SkipWithError("graph lost vertices");
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int shape : {Chain, FanIn, Diamonds}) {
        for (int count : {1000, 10000, 100000}) b->Args({shape, count});
    }
}

}  // namespace

BENCHMARK(BM_DependencyGraphOnly)->Apply(Sizes)->Unit(benchmark::kMillisecond);     // reference: graph alone
BENCHMARK(BM_CalculateRootSequences)->Apply(Sizes)->Unit(benchmark::kMillisecond);  // ordering into sequences
BENCHMARK(BM_CalculateRootSequencesUpdate)->Apply(Sizes)->Unit(benchmark::kMillisecond);  // activation iterations
BENCHMARK(BM_CalculateRootSequencesRemoval)->Args({Chain, 1000})->Args({Chain, 10000})->Args({Chain, 100000})
    ->Unit(benchmark::kMillisecond);  // the uninstall sequence of a complete removal
