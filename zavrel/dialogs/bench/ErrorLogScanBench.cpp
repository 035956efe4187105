// ErrorLogScanBench.cpp — the completion pages' end-of-run scan of a 100 MB installer log
// (rebuilding the consolidated error log through the installer log) beside a plain
// line-by-line read of the same file that does the same matching and writes the same lines
// (the reference). Both sides count the lines they collected; the counts must agree.
#include "../src/CompletionOutcome.h"

#include <zavrel/shared/InstallLog.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLogBytes = 100u << 20;
// Every this many lines one carries an error text.
constexpr std::size_t kErrorEvery = 997;

const std::vector<std::string> kErrorTexts = {"Error: ",   "FATAL",          "UploadDFO Failed", "Exception caught",
                                              "failed with", "Access denied", "INS00270",         "rolled back"};

// A root with C:\logs\zavrel.log of 100 MB and the keyword file in C:\engine\, made once.
struct ScanData {
    testsupport::TempSystemRoot root;
    fs::path log;
    fs::path reference;
    std::size_t matchingLines = 0;
    bool ok = false;

    ScanData() {
        const fs::path c = root.path() / "drives" / "c";
        log = c / "logs" / "zavrel.log";
        reference = c / "logs" / "reference.log";
        std::string keywords = "<?xml version=\"1.0\"?>\n<ErrorTextList>\n";
        for (const auto& text : kErrorTexts) keywords += "  <ErrorText Value=\"" + text + "\"/>\n";
        testsupport::writeFile(c / "engine" / "KeywordsToMine.config", keywords + "</ErrorTextList>\n");

        fs::create_directories(log.parent_path());
        std::ofstream out(log, std::ios::binary);
        std::string line;
        std::size_t written = 0;
        for (std::size_t n = 0; written < kLogBytes; ++n) {
            line = "10:42:17.123 Info: [Install] Copying file C:\\Program Files\\Zavrel\\bin\\component" +
                   std::to_string(n) + ".dll (12345 bytes)";
            if (n % kErrorEvery == 0) {
                line += " FATAL step " + std::to_string(n);
                ++matchingLines;
            }
            line += "\r\n";
            out << line;
            written += line.size();
        }
        ok = static_cast<bool>(out);
        out.close();
        InstallLog::AddFileLogTarget(L"C:\\logs\\zavrel.log", false, L"C:\\engine\\", InstallLog::LogLevel::Info);
        InstallLog::Info("keyword file read with this line");
    }
};

ScanData& data() {
    static ScanData instance;
    return instance;
}

std::size_t countLines(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

void BM_LineByLineReference(benchmark::State& state) {
    if (!data().ok) return state.SkipWithError("the log could not be made");
    std::size_t collected = 0;
    for (auto _ : state) {
        collected = 0;
        std::ifstream in(data().log, std::ios::binary);
        std::FILE* out = std::fopen(data().reference.c_str(), "wb");
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (const auto& text : kErrorTexts) {
                if (line.find(text) == std::string::npos) continue;
                ++collected;
                const std::string written = line + " \r\n";
                std::fwrite(written.data(), 1, written.size(), out);
            }
        }
        std::fclose(out);
    }
    if (collected != data().matchingLines) state.SkipWithError("the reference collected other lines");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kLogBytes));
}

void BM_CompletionPageScan(benchmark::State& state) {
    if (!data().ok) return state.SkipWithError("the log could not be made");
    std::wstring consolidated;
    for (auto _ : state) {
        consolidated = frollin::ScanInstallerLogs(true, "Time taken to parse the zavrel.log in (seconds) = ");
        benchmark::DoNotOptimize(consolidated);
    }
    const std::string text = testsupport::readFile(data().log.parent_path() / "ErrorsAndWarnings.log");
    // The log's own lines written since it was opened hold no error text.
    if (consolidated.empty() || countLines(text, " FATAL step ") != data().matchingLines)
        state.SkipWithError("the scan collected other lines");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kLogBytes));
}

BENCHMARK(BM_LineByLineReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompletionPageScan)->Unit(benchmark::kMillisecond);

}  // namespace
