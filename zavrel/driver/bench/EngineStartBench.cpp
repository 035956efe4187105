// EngineStartBench.cpp — the engine program from its start to the first page of the first
// product sequence on the sample install package (a process: the page cancels, the run ends
// with code 2), beside what such a start cannot do without: loading the package's product and
// DU models and running one no-op action out of process (the agent port test's action in the
// agent program over its loopback connection). Both sides run on the same copy of the package.
//
// Release build, medians of 3: the run 81 ms, the reference 31 ms (ratio 2.7; goal under 2,
// not met). Of the run, about 15 to 20 ms are the process's start (loading its libraries,
// before the first line) and 5 ms its end, which the in-process reference does not pay; the
// agent action is about 20 ms on both sides; the rest of the start-up and the first page take
// about 20 ms.
#include <zavrel/driver/EngineSpecialProperties.h>
#include <zavrel/driver/RunSteps.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/shared/InstallLog.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kPackage = L"C:\\Packages\\Sample\\";
constexpr const wchar_t* kEngine = L"C:\\Packages\\Sample\\zavrel\\";

/// The sample package at C:\Packages\Sample\ of the root; its host folder.
fs::path placePackage(const testsupport::TempSystemRoot& root) {
    const fs::path built = testprograms::buildFolder().parent_path() / "packages" / "Sample";
    const fs::path package = root.path() / "drives/c/Packages/Sample";
    fs::create_directories(package.parent_path());
    fs::copy(built, package, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return package;
}

void BM_EngineStartToFirstPage(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const fs::path package = placePackage(root);
    // Cancel on the first page, confirmed with Exit setup.
    testsupport::writeFile(root.path() / "pages.script", "[ShowWelcomeScreen.dialog]\nclick 4002\n[4100]\nclick 4006\n");
    testsupport::ScopedEnvironmentVariable script("ZAVREL_UI_SCRIPT", (root.path() / "pages.script").c_str());
    const std::string command = (package / "zavrel/Zavrel").string() +
                                " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\'"
                                " -l 'C:\\logs' > /dev/null 2>&1";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 2) {
            state.SkipWithError("the run did not end at the first page's Cancel");
            break;
        }
    }
}
BENCHMARK(BM_EngineStartToFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelsAndOneAgentAction(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    placePackage(root);
    fs::create_directories(root.path() / "drives/c/logs");
    InstallLog::AddFileLogTarget(L"C:\\logs\\bench.log", false, L"", InstallLog::LogLevel::Debug);
    for (auto _ : state) {
        auto models = std::make_shared<InstallModelManager>();
        const PackageModels loaded = LoadPackageModels(*models, kPackage);
        if (loaded.products.empty()) {
            state.SkipWithError("no product in the package");
            break;
        }
        auto data = std::make_shared<InstallData>(kEngine, kPackage, CreateMessageDialogProvider(true));
        data->SetBasePropBank(std::make_shared<BasicPropertyBank>());
        auto specials = std::make_shared<BasicPropertyBank>();
        specials->setValue(L"$zavrel$folder", kEngine);
        data->SetSpecialPropBank(specials);
        const auto index = FeatureUtil::CreateDUMapIndex(kPackage, models).first;
        data->SetPropertyResolver(std::make_shared<PropertyResolver>(index, loaded.products.front().product));
        const EngineRunInfo info{L"true", kEngine, L"C:\\logs\\", L"false", L"C:\\logs\\user.errors.log"};
        if (!CheckWendraPortsOpen(data, info)) {
            state.SkipWithError("the agent action failed");
            break;
        }
    }
    InstallLog::close();
}
BENCHMARK(BM_ModelsAndOneAgentAction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
