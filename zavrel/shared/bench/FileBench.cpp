// FileBench.cpp — cost of the Windows path mapping in file queries, beside POCO's own query
// on the host path, and of loading an XML file, beside RapidXml on the same bytes.
#include <zavrel/shared/File.h>
#include <zavrel/shared/XmlHelpers.h>

#include <platform/HostPath.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A system root of its own with C:\Program Files\Vendor\App\bin\tool.dll and a seed file.
struct BenchRoot {
    fs::path root;
    bool ready = false;
    BenchRoot() {
        std::string pattern = (fs::temp_directory_path() / "zavrel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        root = pattern;
        setenv("ZAVREL_SYSTEM_ROOT", root.c_str(), 1);
        const fs::path bin = root / "drives/c/Program Files/Vendor/App/bin";
        fs::create_directories(bin);
        std::ofstream(bin / "tool.dll") << "x";
        std::ofstream seed(root / "drives/c/seed.xml");
        seed << "<duseed>";
        for (int i = 0; i < 1000; ++i) seed << "<property id=\"p" << i << "\" value=\"v&amp;" << i << "\"/>\n";
        seed << "</duseed>";
        ready = true;
    }
    ~BenchRoot() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

// The root, with the system root pointed back at it: other benchmarks of this program point
// it at roots of their own, and a query against another root would time a failed look-up.
BenchRoot& benchRoot() {
    static BenchRoot instance;
    if (instance.ready) setenv("ZAVREL_SYSTEM_ROOT", instance.root.c_str(), 1);
    return instance;
}

void BM_ExistsRawPoco(benchmark::State& state) {
    if (!benchRoot().ready) return state.SkipWithError("no system root");
    const Poco::File file((benchRoot().root / "drives/c/Program Files/Vendor/App/bin/tool.dll").string());
    if (!file.exists()) return state.SkipWithError("the file is not found");
    for (auto _ : state) benchmark::DoNotOptimize(file.exists());
}
BENCHMARK(BM_ExistsRawPoco);

void BM_ExistsWrapperExactCase(benchmark::State& state) {
    if (!benchRoot().ready) return state.SkipWithError("no system root");
    const PocoWrapper::File file(L"C:\\Program Files\\Vendor\\App\\bin\\tool.dll");
    if (!file.exists()) return state.SkipWithError("the file is not found");
    for (auto _ : state) benchmark::DoNotOptimize(file.exists());
}
BENCHMARK(BM_ExistsWrapperExactCase);

void BM_ExistsWrapperOtherCase(benchmark::State& state) {
    if (!benchRoot().ready) return state.SkipWithError("no system root");
    const PocoWrapper::File file(L"c:\\PROGRAM FILES\\vendor\\app\\BIN\\TOOL.DLL");
    if (!file.exists()) return state.SkipWithError("the file is not found");
    for (auto _ : state) benchmark::DoNotOptimize(file.exists());
}
BENCHMARK(BM_ExistsWrapperOtherCase);

void BM_ParseRawRapidXml(benchmark::State& state) {
    if (!benchRoot().ready) return state.SkipWithError("no system root");
    const std::string path = (benchRoot().root / "drives/c/seed.xml").string();
    for (auto _ : state) {
        rapidxml::file<char> buffer(path.c_str());
        rapidxml::xml_document<char> document;
        document.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
        benchmark::DoNotOptimize(document.first_node());
    }
}
BENCHMARK(BM_ParseRawRapidXml);

void BM_LoadXmlDocument(benchmark::State& state) {
    if (!benchRoot().ready) return state.SkipWithError("no system root");
    if (LoadXmlDocument(L"C:\\seed.xml", "duseed", false).root == nullptr) return state.SkipWithError("the seed did not load");
    for (auto _ : state) benchmark::DoNotOptimize(LoadXmlDocument(L"C:\\seed.xml", "duseed", false).root);
}
BENCHMARK(BM_LoadXmlDocument);

}  // namespace
