// ManifestChild.cpp — a second process on a manifest file, started by the manifest's tests.
//
//   nembra_test_child read <manifest>        writes "instance:<id>" for each Instance row
//   nembra_test_child add <manifest> <id>    adds an Instance row with that id, writes "added"
//   nembra_test_child add-killed <manifest> <id>
//                                             adds the row, writes "added", then raises SIGKILL
//                                             (the connection is never closed)
//   nembra_test_child convert <manifest>     upgrades the manifest's layout, writes "converted:<0|1>"
//
// The manifest is a Windows path opened with OpenExisting. Lines go to the file named by
// NEMBRA_CHILD_REPORT. Exit codes: 0 done, 1 bad arguments, 2 no manifest at the path, 3 a
// statement failed ("error:" and SQLite's text are written), 4 the manifest was refused
// (InstallException, "refused:" and its code are written), 5 any other failure.
#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/StringConversion.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) try {
    const char* reportPath = std::getenv("NEMBRA_CHILD_REPORT");
    if (argc < 3 || reportPath == nullptr) return 1;
    std::ofstream report(reportPath, std::ios::binary | std::ios::app);
    const std::string command = argv[1];
    try {
        auto manifest = SqliteManifest::GetSqliteManifest(PocoWrapper::toWide(argv[2]),
                                                          SqliteManifest::ManifestOpenType::OpenExisting, L"");
        if (!manifest) return 2;
        if (command == "read") {
            const auto instances = manifest->GetInstances();
            for (const auto& instance : *instances)
                report << "instance:" << PocoWrapper::toNarrow(instance.id) << '\n';
            return 0;
        }
        if ((command == "add" || command == "add-killed") && argc == 4) {
            ManifestInstance instance;
            instance.id = PocoWrapper::toWide(argv[3]);
            instance.ieid = L"child";
            manifest->AddInstance(instance);
            report << "added\n";
            if (command == "add-killed") {
                report.flush();
                std::raise(SIGKILL);
            }
            return 0;
        }
        if (command == "convert") {
            const bool converted = manifest->ConvertToLatestSchema();
            report << "converted:" << converted << '\n';
            return 0;
        }
        return 1;
    } catch (const ManifestAccessException& e) {
        report << "error:" << PocoWrapper::toNarrow(e.getErrorMessage()) << '\n';
        return 3;
    } catch (const InstallException& e) {
        report << "refused:" << e.code() << '\n';
        return 4;
    }
} catch (...) {
    return 5;
}
