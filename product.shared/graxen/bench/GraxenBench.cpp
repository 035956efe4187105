// GraxenBench.cpp — the cost of the validators that leave the process or read a file, beside the
// bare work they wrap:
// - ValidateDazzik on a free port beside spawning the same tool with the same port and waiting
//   for it, with nothing else (no log, no path mapping, no command-line handling);
// - ValidateInstallDir on a folder whose manifest holds 10,000 install entries beside opening
//   that manifest read-only and counting its entries with one query.
#include "GraxenTestSupport.h"

#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Context = graxentest::MapContext;

const std::wstring kBinaryFolder = L"C:\\Product\\ui";

std::string FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return std::to_string(ntohs(address.sin_port));
}

void BM_ValidateDazzik(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const fs::path folder = platform::toHostPath(kBinaryFolder);
    fs::create_directories(folder);
    fs::copy_file(testprograms::buildFolder() / "Dazzik", folder / "Dazzik");
    const std::string port = FreePort();
    const std::map<std::wstring, std::wstring> values{{L"PortToCheck", std::wstring(port.begin(), port.end())},
                                                      {L"$ui.binary.dir", kBinaryFolder}};
    for (auto _ : state) {
        const ValidatorResult result = ValidateDazzik(std::make_shared<Context>(values));
        if (result.code != 0) throw std::runtime_error("the free port was refused");
    }
}
BENCHMARK(BM_ValidateDazzik)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareSpawnOfTheTool(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const fs::path folder = platform::toHostPath(kBinaryFolder);
    fs::create_directories(folder);
    fs::copy_file(testprograms::buildFolder() / "Dazzik", folder / "Dazzik");
    std::string program = (folder / "Dazzik").string();
    std::string port = FreePort();
    for (auto _ : state) {
        char* argv[] = {program.data(), port.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            throw std::runtime_error("spawn failed");
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the free port was refused");
    }
}
BENCHMARK(BM_BareSpawnOfTheTool)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// A root whose folder C:\Installed\ holds a manifest of 10,000 install entries.
class InstalledFolder {
public:
    InstalledFolder() {
        fs::create_directories(root_.path() / "drives" / "c");
        auto manifest = SqliteManifest::GetSqliteManifest(kFolder + L"InstallData\\Nembra.sqlite",
                                                          SqliteManifest::ManifestOpenType::OpenOrCreate, L"bench");
        manifest->CloseDB();
        // The rows go in through SQLite in one transaction: the manifest library writes each
        // entry in its own, which only slows the set-up.
        sqlite3* database = nullptr;
        sqlite3_open(manifestHost().c_str(), &database);
        sqlite3_exec(database, "BEGIN;", nullptr, nullptr, nullptr);
        for (int i = 0; i < 10000; ++i) {
            const std::string row = "INSERT INTO InstallEntry(id, type, duid, oem, name) VALUES('p" + std::to_string(i) +
                                    "', 'Product', 'setup.p-4.0-core-nu', '', 'P');";
            if (sqlite3_exec(database, row.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(database));
        }
        sqlite3_exec(database, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(database);
    }
    fs::path manifestHost() const { return platform::toHostPath(kFolder + L"InstallData\\Nembra.sqlite"); }

    inline static const std::wstring kFolder = L"C:\\Installed\\";

private:
    testsupport::TempSystemRoot root_;
};

void BM_ValidateInstallDir(benchmark::State& state) {
    InstalledFolder installed;
    const std::map<std::wstring, std::wstring> values{{L"InstallDir", InstalledFolder::kFolder}};
    for (auto _ : state) {
        const ValidatorResult result = ValidateInstallDir(std::make_shared<Context>(values));
        if (result.message != L"#DirInvalidInstallverseError#") throw std::runtime_error("the installed folder passed");
    }
}
BENCHMARK(BM_ValidateInstallDir)->Unit(benchmark::kMicrosecond);

void BM_BareCountQuery(benchmark::State& state) {
    InstalledFolder installed;
    const std::string path = installed.manifestHost().string();
    for (auto _ : state) {
        sqlite3* database = nullptr;
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("open failed");
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, "SELECT * FROM InstallEntry;", -1, &statement, nullptr);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
        sqlite3_finalize(statement);
        sqlite3_close(database);
        if (rows != 10000) throw std::runtime_error("wrong count");
    }
}
BENCHMARK(BM_BareCountQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
