// SpecialBankBench.cpp — reading special properties: the fixed bank beside a plain std::map
// lookup of the same ids (the reference), and prerequisite "passed" reads answered from the
// evaluation pass beside reads that evaluate every time.
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/special/SpecialPropertyBank.h>

#include "model/impl/Condition.h"
#include "model/impl/Prerequisite.h"
#include <zavrel/core/properties/BasicPropertyBank.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

// One iteration of either benchmark below reads all five ids, so a reported time is the cost of
// five lookups, not of one.
const wchar_t* const kIds[] = {L"$os.family", L"$InstallMode", L"$du.actionsdir", L"$zavrel$folder", L"$isSilent"};

// The folders are derived from the same duDir that goes into the product values, so the two
// arguments describe one product.
std::shared_ptr<IPropertyBank> MakeUIBank() {
    ProductSpecialValues product;
    product.duDir = L"D:\\media\\product\\";
    return CreateEngineUISpecialPropertyBank(product, UISpecialFolders::ForProductDUDir(product.duDir, L"p"),
                                             {L"new", false}, {L"true", L"C:\\engine\\", L"C:\\logs\\", L"false"});
}

void BM_SpecialIdsPlainMap(benchmark::State& state) {
    std::map<std::wstring, std::wstring> reference;
    // Every id of kIds gets an entry here, and the timed loop relies on that: it dereferences the
    // result of find() without comparing it to end(). Because the map's key is std::wstring, each
    // find() also builds a temporary string from the literal, and that is part of the reference
    // time.
    for (const wchar_t* id : kIds) reference[id] = L"value";
    for (auto _ : state) {
        for (const wchar_t* id : kIds) benchmark::DoNotOptimize(reference.find(id)->second);
    }
}
BENCHMARK(BM_SpecialIdsPlainMap);

void BM_SpecialIdsSpecialBank(benchmark::State& state) {
    // Built once ahead of the loop, so only the reads are timed and not the construction of the
    // bank.
    const auto bank = MakeUIBank();
    for (auto _ : state) {
        for (const wchar_t* id : kIds) benchmark::DoNotOptimize(bank->getValue(id));
    }
}
BENCHMARK(BM_SpecialIdsSpecialBank);

/// Evaluation that reads its condition's property, as the product sequence would.
class ReadingEvaluator final : public IPrerequisiteEvaluator {
public:
    // Only the prerequisite and the property provider are used. The condition and its property
    // name are dereferenced unchecked, so a prerequisite given to this evaluator must carry both.
    // With the bank made below, "pass" holds "true" and the result is true; any other text gives
    // false.
    bool EvaluatePrerequisites(const std::shared_ptr<InstallModel::IPrerequisite>& prerequisite,
                               const std::shared_ptr<IActionDeclarationProvider>&, const std::shared_ptr<IFeatureInfo>&,
                               const std::shared_ptr<IPropertyProvider>& bank, const std::shared_ptr<InstallData>&,
                               ObjectModel) override {
        return bank->getValue(*prerequisite->getCondition()->getProperty()) == L"true";
    }
};

// Three names have to agree: "pass" is both the key set in the evaluation bank and the property
// the condition names, and the id "p" is the part between the last two dollar signs of
// "$product$prereq$p$passed", which the benchmarks read.
std::shared_ptr<IPrerequisiteSpecialPropertyBank> MakePrerequisiteBank() {
    auto evaluation = std::make_shared<BasicPropertyBank>();
    evaluation->setValue(L"pass", L"true");
    auto condition = std::make_shared<InstallModel::Condition>(
        InstallModel::Condition::Fields{.property = std::make_shared<const std::wstring>(L"pass")});
    auto prerequisite = std::make_shared<InstallModel::Prerequisite>(
        InstallModel::Prerequisite::Fields{.id = std::make_shared<const std::wstring>(L"p"),
                                           .type = std::make_shared<const std::wstring>(L"error"),
                                           .condition = condition});
    return CreatePrerequisiteSpecialPropertyBank(
        std::make_shared<InstallModel::PrerequisiteList>(InstallModel::PrerequisiteList{prerequisite}),
        std::make_shared<FeaturePrerequisiteMap>(), nullptr, nullptr, evaluation, nullptr, ObjectModel::nu,
        std::make_shared<ReadingEvaluator>());
}

void BM_PrereqPassedFromThePass(benchmark::State& state) {
    // One bank serves all iterations and no new pass is started between reads, which is the only
    // difference from the next benchmark.
    const auto bank = MakePrerequisiteBank();
    for (auto _ : state) benchmark::DoNotOptimize(bank->getValue(L"$product$prereq$p$passed"));
}
BENCHMARK(BM_PrereqPassedFromThePass);

void BM_PrereqPassedEvaluatedEveryRead(benchmark::State& state) {
    const auto bank = MakePrerequisiteBank();
    for (auto _ : state) {
        // Starting a pass before each read makes the earlier answer unusable, so the evaluator
        // runs again. The cost of starting the pass is included in the measured time.
        bank->StartEvaluationPass();
        benchmark::DoNotOptimize(bank->getValue(L"$product$prereq$p$passed"));
    }
}
BENCHMARK(BM_PrereqPassedEvaluatedEveryRead);

}  // namespace
