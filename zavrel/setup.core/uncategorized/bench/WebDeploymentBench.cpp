// WebDeploymentBench.cpp — removing N web applications with the deployment action, beside the
// bare runs of the same tool command lines:
//   - BM_UndeployApplications/N: RollbackTazzleDeployment in undeploy mode over N property
//     files (the server's service exists and is stopped, so it is stopped at once): one listing
//     of the folder and one run of the tool (the test child) per application, waited for in turn;
//   - BM_RawToolRuns/N: the same N command lines started and waited for with ChildProcess, no
//     listing, no service, no log.
// Both sides check untimed that the tool reported exactly N runs. The complexity line shows how
// the action grows with N; the ratio of the two at N is the action's overhead per application.
#include <zavrel/uncategorized/Uncategorized.h>

#include "WebDeployment.h"

#include <platform/Process.h>
#include <platform/Services.h>

#include <RecordingActionContext.h>
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::wstring kTool = L"C:\\App\\Quenex Vormil Enterprise Yarvel 4.0\\dunvex\\dunvex.bat";

struct DeploymentFixture {
    testsupport::TempSystemRoot root;
    fs::path report = root.path() / "runs.txt";
    testsupport::ScopedEnvironmentVariable reportTo{"ZAVREL_TEST_CHILD_OUT", report.c_str()};
    std::vector<std::wstring> commands;

    explicit DeploymentFixture(int applications) {
        const fs::path tool = root.path() / "drives" / "c" / "App" / "Quenex Vormil Enterprise Yarvel 4.0" / "dunvex";
        fs::create_directories(tool / "conf" / "apps");
        fs::create_symlink(testprograms::childProgram(), tool / "dunvex.bat");
        for (int i = 0; i < applications; ++i) {
            const std::string name = "webapp" + std::to_string(i);
            testsupport::writeFile(tool / "conf" / "apps" / (name + ".properties"), "app=" + name + "\n");
        }
        std::error_code error;
        for (const auto& name : uncategorized::ListWebApplications(L"C:\\App\\Quenex Vormil Enterprise Yarvel 4.0\\dunvex\\conf\\apps\\", error))
            commands.push_back(uncategorized::DeploymentCommand(kTool, L"tomcat6", L"C:\\App\\Tomcat6\\", L"", name, L"undeploy"));
        platform::services::Config server;
        server.name = uncategorized::kWebServerService;
        server.commandLine = L"C:\\svc\\tomcat.exe";
        (void)platform::services::createService(server);
    }
    /// The number of tool runs reported since the last call.
    int takeRuns() {
        int runs = 0;
        for (const auto& line : testprograms::reportLines(report)) runs += line.rfind("argv0:", 0) == 0 ? 1 : 0;
        fs::remove(report);
        return runs;
    }
};

void BM_UndeployApplications(benchmark::State& state) {
    const int applications = static_cast<int>(state.range(0));
    DeploymentFixture fixture(applications);
    for (auto _ : state) {
        auto context = std::make_shared<actiontest::RecordingContext>(std::map<std::wstring, std::wstring>{
            {L"RollbackMode", L"undeploy"}, {L"InstallDir", L"C:\\App\\"}});
        const std::int32_t result = RollbackTazzleDeployment(context);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        if (result != 0) state.SkipWithError("the action failed");
        if (fixture.takeRuns() != applications) state.SkipWithError("not one tool run per application");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * applications);
    state.SetComplexityN(applications);
}

void BM_RawToolRuns(benchmark::State& state) {
    const int applications = static_cast<int>(state.range(0));
    DeploymentFixture fixture(applications);
    if (static_cast<int>(fixture.commands.size()) != applications) state.SkipWithError("applications not listed");
    for (auto _ : state) {
        for (const auto& command : fixture.commands) {
            std::uint32_t error = 0;
            platform::ChildProcess child = platform::ChildProcess::start(command, error);
            if (error != 0) state.SkipWithError("the tool did not start");
            else benchmark::DoNotOptimize(child.wait());
        }
        state.PauseTiming();
        if (fixture.takeRuns() != applications) state.SkipWithError("not one tool run per application");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * applications);
    state.SetComplexityN(applications);
}

}  // namespace

BENCHMARK(BM_UndeployApplications)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RawToolRuns)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
