// ManifestFuzzTest.cpp — mutated manifests (tables dropped, rows deleted or added, values set to
// texts and numbers the manifest never writes, NULLs, texts of megabytes, meta rows changed,
// another program's table added, bytes of the file flipped) are read or refused, never
// anything else: every read of the manifest and of the installed state either answers or raises
// ManifestAccessException or DamagedManifestException, and a file refused at its open is left
// as it was. Each case runs in a child process (FuzzChild.h): a crash, a sanitizer report, a
// failed assertion or a hang fails the test with the case's seed, the mutated file kept in the
// temporary folder. Runs for ZAVREL_FUZZ_SECONDS (default 3) from ZAVREL_FUZZ_SEED.
#include "ManifestSchema.h"
#include "ManifestTestSupport.h"
#include "SqliteSchema.h"

#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/DamagedManifestException.h>
#include <zavrel/manifest/ManifestAccessException.h>

#include <FuzzChild.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

namespace fs = std::filesystem;
using manifesttest::kId;

const char* const kValues[] = {"NULL",  "''",          "-1",         "0",           "2147483648",
                               "99999999999999999999", "3.5", "'banana'", "'Bogus'", "'Patch'",
                               "'x@y@z'", "'-4.0-core-nu'", "'a-1.0-core-nu,'", "'..\\..\\x'",
                               "x'00ff'", "'M\xc3\xbcnchen'", "hex(zeroblob(600000))", "'2'", "'0'"};

class ManifestFuzzTest : public manifesttest::ManifestTest {
protected:
    /// A manifest with products, a patch, a language pack, instances, DUs at two revisions, a
    /// transaction with its history and cached properties; its bytes.
    std::string writeBase() {
        {
            auto m = create();
            m->AddInstallEntry({-1, L"prod", L"Product", L"setup.product-4.0-core-nu", L"", L"The Product"});
            m->AddInstallEntry({-1, L"prodfr", L"Product", L"setup.product-4.0-fr-nu", L"", L"Language pack"});
            m->AddInstallEntry({-1, L"patch", L"Patch", L"setup.patch-4.0.1-core-nu", L"", L"Fix"});
            m->AddInstallEntryPrime({1, 1});
            m->AddInstallEntryPrime({2, 1});
            m->AddInstallEntryPrime({3, 0});
            m->AddDU({-1, L"setup.product", L"4.0", L"core", L"nu", L"4.0.3", 1});
            m->AddDU({-1, L"setup.product", L"4.0", L"core", L"nu", L"4.0.7", 1});
            m->AddDU({-1, L"setup.product", L"4.0", L"fr", L"nu", L"4.0.7", 1});
            m->AddDU({-1, L"setup.patch", L"4.0.1", L"core", L"nu", L"4.0.1.2", 1});
            m->AddDUHaveInfo({1, 1});
            m->AddDUHaveInfo({1, 2});
            m->AddDUHaveInfo({2, 3});
            m->AddDUHaveInfo({3, 4});
            m->AddInstance({-1, L"server@prod", L"prod"});
            m->AddInstanceRef({1, 1});
            m->AddTransaction({-1, 100, L"install", L"prod", L"u", L"de", 1});
            m->AddHistoryDU({-1, L"setup.product", L"4.0", L"core", L"nu", L"4.0.7", L"C:\\Root\\InstallData\\InstallCache\\p\\"});
            m->AddDUAction({1, 1, L"Install"});
            m->AddCachedDUProperty({L"setup.product-4.0-core", L"Port", L"6400"});
            m->AddTransactionProperty({L"Port", L"6400", L"0-1", 1});
            m->CloseDB();
        }
        return testsupport::readFile(hostPath());
    }

    /// Applies the case's mutations to the file.
    void mutate(std::mt19937_64& random) {
        const int steps = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < steps; ++i) {
            if (random() % 6 == 0) {
                // Bytes of the file itself flipped: SQLite meets a damaged database.
                std::string bytes = testsupport::readFile(hostPath());
                const int flips = 1 + static_cast<int>(random() % 8);
                for (int f = 0; f < flips && !bytes.empty(); ++f) bytes[random() % bytes.size()] = static_cast<char>(random());
                testsupport::writeFile(hostPath(), bytes);
                continue;
            }
            ::sqlite3* db = nullptr;
            if (sqlite3_open(hostPath().c_str(), &db) != SQLITE_OK) {
                sqlite3_close(db);
                continue;
            }
            // The mutation needs no durability; without it a case costs no disk flush.
            (void)sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
            (void)sqlite3_exec(db, statement(random).c_str(), nullptr, nullptr, nullptr);  // may fail: fine
            sqlite3_close(db);
        }
    }

    static std::string statement(std::mt19937_64& random) {
        const char* table = ManifestSchema::CreationOrder[random() % ManifestSchema::CreationOrder.size()];
        SqliteTableSchema schema;
        ManifestSchema::DefineTable(schema, table);
        const std::string column = schema.columns[random() % schema.columns.size()].name;
        const std::string value = kValues[random() % std::size(kValues)];
        switch (random() % 9) {
            case 0: return std::string("DROP TABLE ") + table;
            case 1: return std::string("DELETE FROM ") + table + " WHERE rowid = " + std::to_string(1 + random() % 4);
            case 2: return std::string("INSERT INTO ") + table + " DEFAULT VALUES";
            case 3: return std::string("INSERT INTO ") + table + "(" + column + ") VALUES (" + value + ")";
            case 4: return "UPDATE MetaInfo SET value = " + value + " WHERE key = '" +
                           (random() % 2 ? "real_version" : "installiverse_id") + "'";
            case 5: return "DELETE FROM MetaInfo WHERE key = '" + std::string(random() % 2 ? "version" : "real_version") + "'";
            case 6: return random() % 2 ? "CREATE TABLE Other (x)" : std::string("ALTER TABLE ") + table + " ADD COLUMN extra";
            default:
                return std::string("UPDATE ") + table + " SET " + column + " = " + value +
                       (random() % 2 ? " WHERE rowid = " + std::to_string(1 + random() % 4) : std::string());
        }
    }

    /// Every read the engine and the manifest dump tool make.
    static void readAll(const std::shared_ptr<IManifestDB>& m) {
        (void)m->GetAllInstallEntries();
        (void)m->GetAllInstallEntryPrimes();
        (void)m->GetInstances();
        (void)m->GetInstanceRefs();
        (void)m->GetDUs();
        (void)m->GetInstallEntryDUHaveInfos();
        (void)m->GetTransactions();
        (void)m->GetHistoryDUs();
        (void)m->GetDUActions();
        (void)m->GetProperties();
        (void)m->GetTransactionElements();
        (void)m->GetCachedDUProperties();
        (void)m->GetLatestDu();
        (void)m->GetDistinctLanguagesInstalled();
        const auto state = CurrentInstallState::GetCurrentInstallState(m, L"C:\\Root\\InstallData\\");
        for (const auto& list : {state->GetEnabledInstallEntries(), state->GetDisabledInstallEntries()}) {
            for (const auto& entry : *list) {
                (void)state->GetInstances(entry.id);
                (void)state->GetInstallEntryDUHaveInfos(entry.productDU);
                const auto dus = state->GetDUsForInstallEntry(entry.id);
                for (const auto& du : *dus) (void)state->GetDUFolder(du);
            }
        }
        (void)state->GetInstalledProducts();
        if (std::static_pointer_cast<SqliteManifest>(m)->GetSchemaVersion() != L"2") {
            m->SaveTransactionPoint(L"ConvertToLatestSchema");
            if (m->ConvertToLatestSchema()) readAll(m);
        }
    }

    void runCase(const std::string& base, std::uint64_t caseSeed) {
        fs::remove(fs::path(hostPath()) += "-journal");
        testsupport::writeFile(hostPath(), base);
        std::mt19937_64 random(caseSeed);
        mutate(random);
        const std::string mutatedBytes = testsupport::readFile(hostPath());
        std::shared_ptr<IManifestDB> manifest;
        try {
            manifest = SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenExisting, L"");
        } catch (const ManifestAccessException&) {
        } catch (const DamagedManifestException&) {
        }
        if (!manifest) {
            if (testsupport::readFile(hostPath()) != mutatedBytes) fail("a refused file was changed");
            return;
        }
        try {
            readAll(manifest);
        } catch (const ManifestAccessException&) {
        } catch (const DamagedManifestException&) {
        }
    }

    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
};

}  // namespace

TEST_F(ManifestFuzzTest, MutatedManifestsAreReadOrRefused) {
    const std::string base = writeBase();
    testsupport::FuzzBudget budget;
    std::uint64_t cases = 0;
    const auto failure = testsupport::runFuzzCases(
        budget, root.path(), [&](std::uint64_t caseSeed) { runCase(base, caseSeed); }, cases);
    if (failure) {
        testsupport::writeFile(hostPath(), base);
        std::mt19937_64 random(failure->caseSeed);
        mutate(random);
        const fs::path kept = fs::temp_directory_path() / ("zavrel-manifest-fuzz-" + std::to_string(failure->caseSeed) + ".sqlite");
        fs::copy_file(hostPath(), kept, fs::copy_options::overwrite_existing);
        FAIL() << "case seed " << failure->caseSeed << " (manifest kept in " << kept << "), status " << failure->status
               << ":\n" << failure->errors;
    }
    RecordProperty("cases", static_cast<int>(cases));
}
