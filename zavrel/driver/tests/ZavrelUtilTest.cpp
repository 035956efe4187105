// ZavrelUtilTest.cpp — the installer registry values in the machine database, install-root
// names, the launch-location and long-path tests, the finalisation file's move, opening real
// manifests and moving the run's log folder.
#include <zavrel/driver/ZavrelUtil.h>

#include <zavrel/core/properties/InstallData.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

namespace registry = platform::registry;

namespace {
// The tests read and open keys below this path straight through the registry calls, so the literal
// has to equal the path the functions under test build. Each installiverse has a subkey named
// after its id here.
const std::wstring kInstallerKey = L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer";
}

// The steps depend on each other: universe.b is written before universe.a is deleted, because
// deleting the last installiverse also removes the installer key that the check in between expects
// to find.
TEST(ZavrelUtilTest, LastTransactionPathIsWrittenReadAndDeletedWithEmptyKeys) {
    testsupport::TempSystemRoot root;
    {
        // The capture has a block of its own so that the exact comparison of its lines covers this
        // one read and nothing logged by the later writes.
        testsupport::LogCapture log(root.path());
        EXPECT_EQ(ReadLastTransactionPath(L"universe.a"), L"");
        EXPECT_EQ(log.lines(), std::vector<std::string>{"ReadValueFromRegistry:: failed to open registry key."});
    }
    ASSERT_TRUE(WriteLastTransactionPath(L"universe.a", L"C:\\Program Files\\Quenex\\"));
    EXPECT_EQ(ReadLastTransactionPath(L"universe.a"), L"C:\\Program Files\\Quenex\\");
    // The value is read back without the utility functions, which shows that they store it in the
    // CurrentUser hive as a String. A wrong hive shared by writer and reader would pass the round
    // trip above.
    registry::Value stored;
    ASSERT_EQ(registry::readValue(registry::Hive::CurrentUser, kInstallerKey + L"\\universe.a", L"LastTransactionPath", stored),
              platform::kErrorSuccess);
    EXPECT_EQ(stored.type, registry::ValueType::String);

    // A sibling installiverse keeps the installer key; the last one takes it and its parents.
    ASSERT_TRUE(WriteLastTransactionPath(L"universe.b", L"D:\\b\\"));
    EXPECT_TRUE(DeleteRegistryKey(L"universe.a"));
    EXPECT_NE(registry::openKey(registry::Hive::CurrentUser, kInstallerKey + L"\\universe.a"), platform::kErrorSuccess);
    EXPECT_EQ(registry::openKey(registry::Hive::CurrentUser, kInstallerKey), platform::kErrorSuccess);
    EXPECT_TRUE(DeleteRegistryKey(L"universe.b"));
    // Keys nest, so a missing vendor key proves that the suite and installer keys below it are
    // gone too.
    EXPECT_NE(registry::openKey(registry::Hive::CurrentUser, L"SOFTWARE\\Quenex Vormil"), platform::kErrorSuccess);
    // The top-level key stays even when the installer's keys were all it held.
    EXPECT_EQ(registry::openKey(registry::Hive::CurrentUser, L"SOFTWARE"), platform::kErrorSuccess);
    // An empty list holds only while nothing else in this test puts a key directly below SOFTWARE.
    std::vector<std::wstring> left;
    ASSERT_EQ(registry::enumSubKeys(registry::Hive::CurrentUser, L"SOFTWARE", left), platform::kErrorSuccess);
    EXPECT_TRUE(left.empty());
    {
        testsupport::LogCapture log(root.path());
        // The key went with the first deletion; deleting it again is reported as a failure, with
        // one error line, and not as a success with nothing to do.
        EXPECT_FALSE(DeleteRegistryKey(L"universe.b"));
        EXPECT_EQ(log.errors(), std::vector<std::string>{"DeleteRegistryKey:: failed to delete registry key value."});
    }
}

TEST(ZavrelUtilTest, EmptyValueAndFailedWritesReportTheirTexts) {
    testsupport::TempSystemRoot root;
    // The empty value is written directly to make a key that exists but holds no path. The read
    // returns the same empty string as for a missing key, so only the log text tells the two cases
    // apart.
    ASSERT_EQ(registry::writeValue(registry::Hive::CurrentUser, kInstallerKey + L"\\u", L"LastTransactionPath",
                                   registry::Value::string(L"")),
              platform::kErrorSuccess);
    testsupport::LogCapture log(root.path());
    EXPECT_EQ(ReadLastTransactionPath(L"u"), L"");
    EXPECT_TRUE(log.contains("ReadValueFromRegistry:: succeeded in retrieving value, but its value is empty."));
    std::wstring error;
    // The escaped literal is a, two backslashes, b: a key path with an empty name in the middle.
    // Key creation fails on it, before any value is written, and the reason comes back through the
    // last argument.
    EXPECT_FALSE(WriteValueToRegistry(registry::Hive::CurrentUser, L"a\\\\b", L"v", L"x", error));
    EXPECT_EQ(error, L"WriteValueToRegistry:: failed to create registry key.");
}

TEST(ZavrelUtilTest, InstallRootNamesAndPathLength) {
    // This root lacks the closing backslash and the ones below have it; in both forms exactly one
    // separator must stand before InstallData.
    EXPECT_EQ(GetInstallCacheDir(L"C:\\r"), L"C:\\r\\InstallData\\InstallCache\\");
    EXPECT_EQ(GetInstallTempDir(L"C:\\r\\"), L"C:\\r\\InstallData\\tmp\\");
    EXPECT_EQ(GetManifestPath(L"C:\\r\\"), L"C:\\r\\InstallData\\Nembra.sqlite");
    EXPECT_EQ(GetWorkingManifestPath(L"C:\\r\\"), L"C:\\r\\InstallData\\WorkingManifest.sqlite");
    // The flag picks the working manifest over the installed one. The parent step stays in the
    // result as text, so this path differs as a string from GetManifestPath for the same root,
    // though both lead to the same folder.
    EXPECT_EQ(GetManifestPathFromEngineDir(L"C:\\r\\InstallData\\zavrel\\", true),
              L"C:\\r\\InstallData\\zavrel\\..\\WorkingManifest.sqlite");
    EXPECT_EQ(GetManifestPathFromEngineDir(L"C:\\e\\", false), L"C:\\e\\..\\Nembra.sqlite");
    const std::wstring prefix = L"C:\\";
    EXPECT_FALSE(IsPathTooLong(prefix + std::wstring(127, L'a')));  // 130 characters
    // 3 characters of prefix and 128 more make 131, the first length refused; 130 is still
    // accepted.
    EXPECT_TRUE(IsPathTooLong(prefix + std::wstring(128, L'a')));
    // Six UTF-8 bytes become four wide characters: C3 BC gives U+00FC and C3 9F gives U+00DF.
    EXPECT_EQ(ToWideString("gr\xc3\xbc\xc3\x9f"), L"gr\u00fc\u00df");
}

TEST(ZavrelUtilTest, LaunchedFromInstallDirNeedsPrefixManifestAndCache) {
    testsupport::TempSystemRoot root;
    // Files are prepared on the host below drives/c, which the functions under test see as drive
    // C.
    const auto r = root.path() / "drives/c/Root";
    // The manifest is an empty file, so the location test can ask only whether it exists, not
    // whether it opens.
    testsupport::writeFile(r / "InstallData/Nembra.sqlite", "");
    std::filesystem::create_directories(r / "InstallData/zavrel");
    EXPECT_FALSE(IsLaunchedFromInstallDir(L"C:\\Root\\", L"C:\\Root\\InstallData\\zavrel\\"));  // no cache folder
    std::filesystem::create_directories(r / "InstallData/InstallCache");
    EXPECT_TRUE(IsLaunchedFromInstallDir(L"C:\\Root\\", L"C:\\Root\\InstallData\\zavrel\\"));
    // Only the case of one letter differs from the accepted call: the prefix comparison is
    // case-sensitive.
    EXPECT_FALSE(IsLaunchedFromInstallDir(L"C:\\root\\", L"C:\\Root\\InstallData\\zavrel\\"));
    EXPECT_FALSE(IsLaunchedFromInstallDir(L"C:\\Root\\", L"D:\\media\\zavrel\\"));
}

TEST(ZavrelUtilTest, FinalizationFileMovesIntoTheCacheOrIsAbsent) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    const std::wstring file = L"C:\\R\\InstallData\\DufinalizationInfo.config";
    // A missing file counts as success, so the return value alone does not show that anything
    // moved; the log text does.
    EXPECT_TRUE(MoveDuFinalizationInfo(file, L"C:\\R\\"));
    EXPECT_TRUE(log.contains("DuFinalizationInfo.config is not in installdata folder. It must be a final uninstallation"));
    testsupport::writeFile(root.path() / "drives/c/R/InstallData/DufinalizationInfo.config", "cache");
    EXPECT_TRUE(MoveDuFinalizationInfo(file, L"C:\\R\\"));
    // The test makes no InstallCache folder, so the move has to work without one prepared.
    EXPECT_EQ(testsupport::readFile(root.path() / "drives/c/R/InstallData/InstallCache/DufinalizationInfo.config"), "cache");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "drives/c/R/InstallData/DufinalizationInfo.config"));
    EXPECT_TRUE(log.contains("Successfully moved the file DuFinalizationInfo.config"));
}

TEST(ZavrelUtilTest, ManifestsOpenOnlyWhereARealOneIs) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    EXPECT_EQ(OpenManifestAt(L"C:\\R\\InstallData\\Nembra.sqlite"), nullptr);
    EXPECT_TRUE(log.contains("There is no manifest in the path C:\\R\\InstallData\\Nembra.sqlite ."));
    // This file exists but is no SQLite database, which gives the same null result as a missing
    // file with a different log text.
    testsupport::writeFile(root.path() / "drives/c/bad.sqlite", "not a database at all, not even close to one");
    EXPECT_EQ(OpenManifestAt(L"C:\\bad.sqlite"), nullptr);
    EXPECT_TRUE(log.contains("The manifest in the path C:\\bad.sqlite cannot be opened."));

    // The real manifest is created through SqliteManifest, since OpenManifestAt returned null for
    // this same path above. It is closed again before being reopened by path.
    auto created = SqliteManifest::GetSqliteManifest(L"C:\\R\\InstallData\\Nembra.sqlite",
                                                     SqliteManifest::ManifestOpenType::OpenOrCreate, L"u");
    ASSERT_NE(created, nullptr);
    (void)created->CloseDB();
    const auto manifest = OpenManifestAt(L"C:\\R\\InstallData\\Nembra.sqlite");
    ASSERT_NE(manifest, nullptr);
    const auto state = CurrentInstallState::GetCurrentInstallState(manifest, L"C:\\R\\InstallData\\InstallCache\\");
    EXPECT_TRUE(IsInstallStateEmpty(*state));
    ManifestInstallEntry entry;
    entry.id = L"product-entry";
    entry.type = L"Product";
    entry.duid = L"p-4.0-core-nu";
    manifest->AddInstallEntry(entry);
    // The entry is read back for the pk of its stored row, which the prime record needs to refer
    // to it.
    const auto added = manifest->GetAllInstallEntries(entry);
    ASSERT_EQ(added->size(), 1u);
    ManifestInstallEntryPrime prime;
    prime.pk = added->front().pk;
    prime.isEnabled = 0;  // a disabled entry still makes the state non-empty
    manifest->AddInstallEntryPrime(prime);
    EXPECT_FALSE(IsInstallStateEmpty(*CurrentInstallState::GetCurrentInstallState(manifest, L"C:\\R\\InstallData\\InstallCache\\")));
}

TEST(ZavrelUtilTest, LogFolderMovesBelowTheDestinationAndTheLogFollows) {
    testsupport::TempSystemRoot root;
    auto installData = std::make_shared<InstallData>(L"C:\\e\\", L"C:\\b\\", nullptr);
    // The last part of this path, the timestamp, becomes the folder's name below the destination.
    installData->SetLogsFolder(L"C:\\Temp\\2026.01.01.00.00.00\\");
    {
        testsupport::LogCapture log(root.path());
        EXPECT_FALSE(RelocateLogFile(installData, L"C:\\R\\InstallData\\logs\\", false));
        EXPECT_TRUE(log.contains("Source logs folder doesn't exists C:\\Temp\\2026.01.01.00.00.00\\"));
    }
    const auto hostLogs = root.path() / "drives/c/Temp/2026.01.01.00.00.00";
    std::filesystem::create_directories(hostLogs);
    // A run's log folder is the user's alone, and stays so where it moves to.
    std::filesystem::permissions(hostLogs, std::filesystem::perms::owner_all);
    // The log file is opened inside the folder about to move, so the move happens under a live log
    // target.
    InstallLog::AddFileLogTarget(L"C:\\Temp\\2026.01.01.00.00.00\\zavrel.log", false, L"", InstallLog::LogLevel::Debug);
    InstallLog::Info("before the move");
    // The destination has no closing backslash here, unlike in the other two calls; the resulting
    // folder must still be joined with a single one.
    ASSERT_TRUE(RelocateLogFile(installData, L"C:\\R\\InstallData\\logs", false));
    InstallLog::Info("after the move");
    InstallLog::close();
    EXPECT_EQ(installData->GetLogsFolder(), L"C:\\R\\InstallData\\logs\\2026.01.01.00.00.00\\");
    EXPECT_FALSE(std::filesystem::exists(hostLogs));
    EXPECT_EQ(std::filesystem::status(root.path() / "drives/c/R/InstallData/logs/2026.01.01.00.00.00").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // All three texts in one file show that the earlier lines were kept and that logging went on
    // in the moved file.
    const std::string moved = testsupport::readFile(root.path() / "drives/c/R/InstallData/logs/2026.01.01.00.00.00/zavrel.log");
    EXPECT_NE(moved.find("before the move"), std::string::npos);
    EXPECT_NE(moved.find("Resetting log file to permanent location: C:\\R\\InstallData\\logs\\2026.01.01.00.00.00\\zavrel.log"),
              std::string::npos);
    EXPECT_NE(moved.find("after the move"), std::string::npos);

    testsupport::LogCapture log(root.path());
    // This relies on the logs folder updated by the move: it already lies below the destination,
    // so the call succeeds without moving anything.
    EXPECT_TRUE(RelocateLogFile(installData, L"C:\\R\\InstallData\\logs\\", false));
    EXPECT_TRUE(log.contains("Current logs folder is already in destination folder location : "));
}
