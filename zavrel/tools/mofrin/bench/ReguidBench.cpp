// ReguidBench.cpp — the MSI re-GUID of a DU beside libmsi alone doing the same work, and the UI
// text filter beside a plain listing of the same files.
//
// BM_ReguidMsi: reguidMsi on a package of N components (all get a new GUID) and its product
// code. BM_BareLibmsiReguid: libmsi opened on the same file, the same rows read, a new GUID per
// row from the same generator written by one prepared UPDATE, the product code updated, the
// database committed. Each iteration starts from a fresh copy of the package (not timed) and
// checks afterwards that every GUID changed.
//
// BM_FilterUiTextFiles: removeUnwantedLanguageFiles over 200 UI text files (20 groups of 10
// languages, one language dropped). BM_ListUiTextFiles: the same tree listed with
// std::filesystem, each name's language read and the dropped files removed. The dropped files
// are put back untimed on both sides.
#include <zavrel/tools/mofrin/DURenameUtil.h>
#include <zavrel/tools/mofrin/LanguageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <MsiTestFiles.h>
#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <libmsi.h>
#include <openssl/rand.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// Must spell the same id as the folder MsiBench creates under "dunit"; otherwise reguidMsi would
// look for "content.msi" in a folder the bench never filled.
const ResolvedID kDU(L"reports.server-4.0-core-nu");

// The master package is built once and never edited; the re-GUID works on the copy that reset()
// puts in place, so call reset() before each run. The path members are initialized from one
// another, so root, folder and work must stay declared in this order.
struct MsiBench {
    testsupport::TempSystemRoot root;
    fs::path folder = root.path() / "drives" / "c" / "out" / "dunit" / "reports.server-4.0-core-nu";
    fs::path master = root.path() / "master.msi";
    fs::path work = folder / "content.msi";

    explicit MsiBench(int components) {
        std::vector<testsupport::MsiComponent> list;
        for (int i = 0; i < components; ++i) {
            char guid[40];
            // The counter is padded to 12 digits, so i = 1999 gives a last group of 000000001999.
            // The text is 38 characters and fits the buffer with its terminator. allRenewed()
            // searches for the fixed prefix, so change both together.
            std::snprintf(guid, sizeof guid, "{11111111-0000-4000-8000-%012d}", i);
            std::string id = "c";
            id += std::to_string(i);
            list.push_back({id, guid, false});
        }
        testsupport::buildMsi(master, "{AAAAAAAA-0000-4000-8000-000000000001}", list);
        fs::create_directories(folder);
    }
    // From the second iteration on the work file already exists, and without overwrite_existing
    // the copy would throw.
    void reset() const { fs::copy_file(master, work, fs::copy_options::overwrite_existing); }
    // True when no component kept a GUID of the master package.
    bool allRenewed() const {
        // Column 1, counted from 0, is ComponentId. rfind with position 0 can match only at the
        // start, which makes this a prefix test. A table without rows also counts as renewed.
        for (const auto& row : testsupport::exportRows(work, "Component"))
            if (row.at(1).rfind("{11111111-0000-4000-8000-", 0) == 0) return false;
        return true;
    }
};

std::string bareGuid() {
    unsigned char b[16];
    RAND_bytes(b, sizeof b);
    // Sets the version nibble to 4 and keeps the low four random bits: 0xB7 becomes 0x47.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // Sets the top two bits to binary 10, the standard GUID variant: 0xFF becomes 0xBF.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// Edits are committed to a sibling ".out" file, which replaces the input only after everything
// succeeded. Failures are collected in ok and error rather than returned at once, so the cleanup
// at the end runs for every path after the open.
bool bareReguid(const fs::path& file) {
    GError* error = nullptr;
    const std::string output = file.string() + ".out";
    LibmsiDatabase* db = libmsi_database_new(file.c_str(), LIBMSI_DB_FLAGS_TRANSACT, output.c_str(), &error);
    if (db == nullptr) return false;
    LibmsiQuery* product = libmsi_query_new(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = 'ProductCode'", &error);
    LibmsiRecord* code = libmsi_record_new(1);
    libmsi_record_set_string(code, 1, bareGuid().c_str());
    bool ok = product != nullptr && libmsi_query_execute(product, code, &error);
    LibmsiQuery* select = libmsi_query_new(db, "SELECT * FROM `Component`", &error);
    LibmsiQuery* update = libmsi_query_new(db, "UPDATE `Component` SET `ComponentId` = ? WHERE `Component` = ?", &error);
    ok = ok && select != nullptr && update != nullptr && libmsi_query_execute(select, nullptr, &error);
    while (ok) {
        // Null means either the end of the rows or a failed fetch. The loop leaves both the same
        // way; the test of error before the commit tells them apart.
        LibmsiRecord* row = libmsi_query_fetch(select, &error);
        if (row == nullptr) break;
        // Record fields count from 1: field 1 is the component key, field 4 its Attributes.
        gchar* attributes = libmsi_record_get_string(row, 4);
        const long value = std::strtol(attributes, nullptr, 10);
        g_free(attributes);
        // The mask joins bits 0x04 and 0x20, the rows updateComponentGuids leaves alone too, so
        // both sides do equal work. Attributes 260 (0x104) gives 4 and is skipped; 256 gives 0 and
        // is updated.
        if ((value & 0x24) == 0) {
            LibmsiRecord* params = libmsi_record_new(2);
            gchar* key = libmsi_record_get_string(row, 1);
            libmsi_record_set_string(params, 1, bareGuid().c_str());
            libmsi_record_set_string(params, 2, key);
            g_free(key);
            ok = libmsi_query_execute(update, params, &error);
            // Ends this execution so that the same prepared statement can run again with the next
            // row's values.
            libmsi_query_close(update, nullptr);
            g_object_unref(params);
        }
        g_object_unref(row);
    }
    ok = ok && error == nullptr && libmsi_database_commit(db, &error);
    if (error != nullptr) g_error_free(error);
    g_object_unref(code);
    // Any of the three may be null when its statement could not be created.
    for (LibmsiQuery* q : {product, select, update})
        if (q != nullptr) g_object_unref(q);
    // The database is released before the rename, so the output file is no longer held open when
    // it takes the input's place.
    g_object_unref(db);
    return ok && std::rename(output.c_str(), file.c_str()) == 0;
}

void BM_BareLibmsiReguid(benchmark::State& state) {
    MsiBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
        const bool done = bareReguid(bench.work);
        state.PauseTiming();
        const bool renewed = done && bench.allRenewed();
        // The timer must be running again when the loop goes round, so it is resumed before the
        // result is judged.
        state.ResumeTiming();
        if (!renewed) return state.SkipWithError("re-GUID failed");
    }
}

void BM_ReguidMsi(benchmark::State& state) {
    MsiBench bench(static_cast<int>(state.range(0)));
    setConsoleLogLevel(L"error");
    for (auto _ : state) {
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
        // Only Committed passes; NoMsi counts as a failure here, since the bench always supplies a
        // package. The product code is generated inside the timed part, as bareReguid does with
        // its own.
        const bool done = reguidMsi(L"C:\\out", kDU, newGuidString(), false) == ReguidMsiResult::Committed;
        state.PauseTiming();
        const bool renewed = done && bench.allRenewed();
        state.ResumeTiming();
        if (!renewed) return state.SkipWithError("re-GUID failed");
    }
    setConsoleLogLevel(L"info");
}

// "zh" must stay last: the listing bench drops the last entry, while the filter bench and
// restore() name "zh" directly. Codes must have two letters, because the filter bench widens
// exactly two characters.
const char* const kLanguages[] = {"en", "de", "fr", "es", "it", "ja", "ko", "pt", "ru", "zh"};

struct UiTextBench {
    testsupport::TempSystemRoot root;
    fs::path folder = root.path() / "drives" / "c" / "out" / "dunit" / "product.oem-4.0-core-nu" / "setup.ui.framework" / "uitext";
    UiTextBench() {
        for (int g = 0; g < 20; ++g)
            for (const char* code : kLanguages) put(g, code);
    }
    void put(int group, const char* code) const {
        std::string groupName = "group";
        groupName += std::to_string(group);
        std::string name = "lang_";
        name += code;
        name += ".uitext.xml";
        const fs::path file = folder / groupName / name;
        fs::create_directories(file.parent_path());
        testsupport::writeFile(file, "<strings/>");
    }
    // Rewrites just the 20 "zh" files, one per group, because the other languages are never
    // removed.
    void restore() const {
        for (int g = 0; g < 20; ++g) put(g, "zh");
    }
};

void BM_ListUiTextFiles(benchmark::State& state) {
    UiTextBench bench;
    const std::set<std::string> kept(std::begin(kLanguages), std::end(kLanguages) - 1);
    for (auto _ : state) {
        std::size_t unwanted = 0;
        for (const auto& group : fs::directory_iterator(bench.folder)) {
            if (!group.is_directory()) continue;
            for (const auto& file : fs::directory_iterator(group.path())) {
                const std::string name = file.path().filename().string();
                // Skips the five characters of "lang_" and stops at the first dot: in
                // "lang_zh.uitext.xml" the dot is at 7, so two characters, "zh", remain.
                const std::string code = name.substr(5, name.find('.') - 5);
                // remove answers true only when a file was really deleted, so the count also
                // proves that the previous restore worked.
                if (kept.count(code) == 0 && fs::remove(file.path())) ++unwanted;
            }
        }
        state.PauseTiming();
        bench.restore();
        state.ResumeTiming();
        if (unwanted != 20) return state.SkipWithError("listing incomplete");
    }
}

void BM_FilterUiTextFiles(benchmark::State& state) {
    UiTextBench bench;
    std::set<std::wstring> kept;
    for (const char* code : kLanguages) kept.insert(std::wstring(code, code + 2));
    kept.erase(L"zh");
    for (auto _ : state) {
        const bool removed = removeUnwantedLanguageFiles(ResolvedID(L"product.oem-4.0-core-nu"), L"C:\\out", kept);
        state.PauseTiming();
        // Samples one of the 20 dropped files. This has to come before restore(), which would put
        // the file back.
        const bool complete = removed && !fs::exists(bench.folder / "group7" / "lang_zh.uitext.xml");
        bench.restore();
        state.ResumeTiming();
        if (!complete) return state.SkipWithError("filter incomplete");
    }
}

}  // namespace

// The argument arrives as state.range(0), the number of components. Keep it and the iteration
// count equal in both re-GUID registrations, or their times cannot be compared.
BENCHMARK(BM_BareLibmsiReguid)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReguidMsi)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);
// With no fixed iteration count, the library chooses how often the loop runs.
BENCHMARK(BM_ListUiTextFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterUiTextFiles)->Unit(benchmark::kMicrosecond);
