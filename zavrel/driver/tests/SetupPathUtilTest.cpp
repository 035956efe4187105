// SetupPathUtilTest.cpp — the product DU folder between media and cache, temporary folders,
// old engine copies, installer keys, RunOnce and restart records, the folder tree and the
// clean-up of an install root that holds links leading out of it.
#include <zavrel/driver/SetupPathUtil.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/Path.h>

#include <platform/HostPath.h>
#include <platform/Registry.h>
#include <platform/RestartActions.h>
#include <platform/Utf8.h>

#include "LogCapture.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace registry = platform::registry;

namespace {

// Its four dash-separated parts come back as id, version, locale and objmodel in the ManifestDU
// rows below, and the whole text as a folder name on the media and in the cache. Change one and
// the others must follow, or the lookups find nothing.
const std::wstring kProductText = L"quenex.reports-4.0-core-nu";
const std::wstring kRunOnceKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The sample product's folder with its revision replaced.
void writeProductFolder(const fs::path& folder, const std::string& revision) {
    const fs::path sample = testsupport::samplePackageFolder() / "dunit/quenex.reports-4.0-core-nu";
    fs::create_directories(folder);
    fs::copy(sample, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string seed = testsupport::readFile(folder / "product.seed.xml");
    seed = std::regex_replace(seed, std::regex("revision=\"4\\.0\\.1\\.0\""), "revision=\"" + revision + "\"", std::regex_constants::format_first_only);
    testsupport::writeFile(folder / "product.seed.xml", seed);
}

// A manifest of the install root C:\Root\ with the product installed at `revision`, cached.
void installInRoot(const fs::path& hostRoot, const std::string& revision) {
    auto manifest = SqliteManifest::GetSqliteManifest(L"C:\\Root\\InstallData\\Nembra.sqlite",
                                                      SqliteManifest::ManifestOpenType::OpenOrCreate, L"u");
    // A fatal assertion returns from the function it stands in, which is why this helper returns
    // void. It ends the helper alone; the calling test goes on.
    ASSERT_NE(manifest, nullptr);
    ManifestInstallEntry entry;
    entry.id = L"entry";
    entry.type = L"Product";
    entry.duid = kProductText;
    manifest->AddInstallEntry(entry);
    ManifestDU du;
    du.id = L"quenex.reports";
    du.version = L"4.0";
    du.locale = L"core";
    du.objmodel = L"nu";
    // Widening character by character is right for plain ASCII, which the digits and dots of a
    // revision are.
    du.revision = std::wstring(revision.begin(), revision.end());
    du.installed = 1;
    manifest->AddDU(du);
    // The link row needs the primary keys of the entry and the DU, so both are stored first and
    // then queried back, with the same structs serving as the search pattern. front() relies on
    // each query matching a row.
    ManifestInstallEntryDUHaveInfo have;
    have.iepk = manifest->GetAllInstallEntries(entry)->front().pk;
    have.dupk = manifest->GetDUs(du)->front().pk;
    manifest->AddDUHaveInfo(have);
    (void)manifest->CloseDB();
    // The cache keeps one folder per revision below the product's folder. The seed inside gets the
    // same revision as the folder name, so manifest, folder and seed agree.
    writeProductFolder(hostRoot / "drives/c/Root/InstallData/InstallCache" / "quenex.reports-4.0-core-nu" / revision, revision);
}

}  // namespace

TEST(SetupPathUtilTest, ProductDUFolderIsChosenBetweenMediaAndCacheByRevision) {
    struct Case {
        const char* cached;  // "" for no manifest
        bool resume;
        const wchar_t* expected;
    };
    const std::wstring media = L"C:\\media\\dunit\\quenex.reports-4.0-core-nu\\";
    // The expected texts are compared literally. A cache path keeps the detour "zavrel\..\"
    // because it is built from the engine folder handed in and is not shortened.
    const std::vector<Case> cases = {
        {"", false, L"C:\\media\\dunit\\quenex.reports-4.0-core-nu\\"},
        {"4.0.2.0", false, L"C:\\Root\\InstallData\\zavrel\\..\\InstallCache\\quenex.reports-4.0-core-nu\\4.0.2.0\\"},
        {"4.0.1.0", false, L"C:\\media\\dunit\\quenex.reports-4.0-core-nu\\"},  // a tie keeps the media
        {"4.0.0.9", false, L"C:\\media\\dunit\\quenex.reports-4.0-core-nu\\"},
        // Resuming never looks at the media.
        {"4.0.0.9", true, L"C:\\Root\\InstallData\\zavrel\\..\\InstallCache\\quenex.reports-4.0-core-nu\\4.0.0.9\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cached) + (c.resume ? " resume" : ""));
        // Each case gets its own system root, so a manifest or cache folder of an earlier case
        // cannot influence a later one.
        testsupport::TempSystemRoot root;
        writeProductFolder(root.path() / "drives/c/media/dunit/quenex.reports-4.0-core-nu", "4.0.1.0");
        fs::create_directories(root.path() / "drives/c/Root/InstallData/zavrel");
        // With the empty string neither a manifest nor a cache folder is written, which leaves the
        // media as the one place to find the product.
        if (*c.cached != '\0') installInRoot(root.path(), c.cached);
        testsupport::LogCapture log(root.path());
        const auto models = std::make_shared<InstallModelManager>();
        const std::wstring found = DetectProductDUDir(L"C:\\media\\", L"C:\\Root\\InstallData\\zavrel\\", L"",
                                                      ResolvedID(kProductText), L"", models, c.resume);
        EXPECT_EQ(found, c.expected);
        EXPECT_TRUE(log.contains("Successfully detected product DU dir at: "));
    }
}

TEST(SetupPathUtilTest, CachedRevisionAndNothingFound) {
    testsupport::TempSystemRoot root;
    installInRoot(root.path(), "7");
    // This folder is in no manifest row and is empty, yet it is the answer when no revision is
    // asked for. Revisions are compared as numbers: as text "7" would sort after "10" and the
    // first folder would win.
    fs::create_directories(root.path() / "drives/c/Root/InstallData/InstallCache/quenex.reports-4.0-core-nu/10");
    EXPECT_EQ(GetCachedProductDUDir(L"C:\\Root\\", ResolvedID(kProductText), L"7"),
              L"C:\\Root\\InstallData\\InstallCache\\quenex.reports-4.0-core-nu\\7\\");
    EXPECT_EQ(GetCachedProductDUDir(L"C:\\Root\\", ResolvedID(kProductText), L""),
              L"C:\\Root\\InstallData\\InstallCache\\quenex.reports-4.0-core-nu\\10\\");
    testsupport::LogCapture log(root.path());
    // A revision that was asked for but has no folder gives the empty string; the lookup does not
    // fall back to 7 or 10.
    EXPECT_EQ(GetCachedProductDUDir(L"C:\\Root\\", ResolvedID(kProductText), L"8"), L"");
    // Neither the media nor a manifest exists here. The empty result comes with two log lines, the
    // general failure and the place where the manifest was looked for, which is the parent of the
    // engine folder.
    EXPECT_EQ(DetectProductDUDir(L"C:\\nomedia\\", L"C:\\elsewhere\\", L"", ResolvedID(kProductText), L"",
                                 std::make_shared<InstallModelManager>(), false),
              L"");
    EXPECT_TRUE(log.contains("Could not detect product DU dir."));
    EXPECT_TRUE(log.contains("No manifest under: C:\\elsewhere\\..\\Nembra.sqlite -- not loading product DU from install dir."));
}

// The suite name ends in DeathTest because GoogleTest runs such suites ahead of the others, before
// other tests can have started threads that a fork would not carry over.
TEST(SetupPathUtilDeathTest, TwoInstalledRowsOfTheProductEndTheRun) {
    testsupport::TempSystemRoot root;
    installInRoot(root.path(), "1");
    auto manifest = SqliteManifest::GetSqliteManifest(L"C:\\Root\\InstallData\\Nembra.sqlite",
                                                      SqliteManifest::ManifestOpenType::OpenExisting, L"u");
    // This row repeats the product's four id parts and differs from the row of installInRoot in
    // its revision, "2" instead of "1", so a search by id matches two rows.
    ManifestDU du;
    du.id = L"quenex.reports";
    du.version = L"4.0";
    du.locale = L"core";
    du.objmodel = L"nu";
    du.revision = L"2";
    manifest->AddDU(du);
    // The statement runs in a child process and its standard error is matched against the pattern.
    // The log is sent to standard error inside the statement, since otherwise the child would die
    // without the message being seen. The dots in the pattern are regular expression wildcards and
    // match the real dots too.
    EXPECT_DEATH(
        {
            testsupport::LogToStderr();
            (void)FindInstalledProductDU(ResolvedID(kProductText), *manifest);
        },
        "More than one product DU is installed under quenex.reports-4.0-core-nu");
}

TEST(SetupPathUtilTest, FolderTreeListsFilesBeforeTheirFoldersAndNeverEntersLinks) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives/c/A/f", "");
    testsupport::writeFile(root.path() / "drives/c/A/B/g", "");
    testsupport::writeFile(root.path() / "drives/c/outside/secret", "");
    // The link sits inside B, so a walk that followed it would list C:\A\B\link\secret as well.
    fs::create_directory_symlink(root.path() / "drives/c/outside", root.path() / "drives/c/A/B/link");
    const auto listed = ListFolderTree(L"C:\\A\\");
    std::vector<std::wstring> entries(listed.begin(), listed.end());
    // The last entry is kept out of the sort on purpose. B has to come after g and link, which lie
    // inside it, so that deleting in list order finds it empty; sorting everything would hide a
    // wrong order. The starting folder C:\A itself is not part of the list.
    std::sort(entries.begin(), entries.end() - 1);  // siblings come in listing order
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"C:\\A\\B\\g", L"C:\\A\\B\\link", L"C:\\A\\f", L"C:\\A\\B"}));
}

TEST(SetupPathUtilTest, RunOnceTakesTheFirstFreeNameAndRestartRecordsAreKept) {
    testsupport::TempSystemRoot root;
    // The plain name and the one ending in 1 are taken, so the next registration has to land on
    // DeleteQuenexZavrel2 and leave these two values alone.
    for (const wchar_t* name : {L"DeleteQuenexZavrel", L"DeleteQuenexZavrel1"})
        ASSERT_EQ(registry::writeValue(registry::Hive::LocalMachine, kRunOnceKey, name, registry::Value::string(L"x")),
                  platform::kErrorSuccess);
    ASSERT_TRUE(RegisterRunOnceDelete(L"cmd /c rmdir /s /q \"C:\\t\\\""));
    registry::Value value;
    ASSERT_EQ(registry::readValue(registry::Hive::LocalMachine, kRunOnceKey, L"DeleteQuenexZavrel2", value),
              platform::kErrorSuccess);
    // The command is stored exactly as passed, with its quotes and the backslash before the
    // closing quote.
    EXPECT_EQ(value.text, L"cmd /c rmdir /s /q \"C:\\t\\\"");
    RegisterDeleteOnReboot(L"C:\\x");
    std::vector<std::wstring> pending;
    ASSERT_EQ(platform::pendingDeletesAtRestart(pending), platform::kErrorSuccess);
    EXPECT_EQ(pending, std::vector<std::wstring>{L"C:\\x"});
}

TEST(SetupPathUtilTest, InstallerKeysGoWithTheirSubKeysInBothHives) {
    testsupport::TempSystemRoot root;
    const std::wstring key = L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\u";
    for (const auto hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
        // The value lies two levels below the key, so deleting the key succeeds only if its
        // sub-keys are removed first.
        ASSERT_EQ(registry::writeValue(hive, key + L"\\deep\\deeper", L"v", registry::Value::string(L"1")),
                  platform::kErrorSuccess);
        ASSERT_EQ(registry::writeValue(hive, key, L"LastTransactionPath", registry::Value::string(L"C:\\r\\")),
                  platform::kErrorSuccess);
    }
    // A sibling of the key to be deleted. It shows that the deletion stays within one id and does
    // not take the whole Installer key.
    ASSERT_EQ(registry::createKey(registry::Hive::LocalMachine, L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\other"),
              platform::kErrorSuccess);
    // An id that is not one key name would reach every installiverse's keys: refused.
    for (const std::wstring bad : {L"", L".", L"..", L"u\\deep", L"..\\Installer"}) {
        SCOPED_TRACE(platform::toUtf8(bad));
        DeleteInstallerKeys(bad);
        // The sub-key really exists, so for the id "u\deep" its survival shows a refusal and not
        // merely a lookup that found nothing.
        EXPECT_EQ(registry::openKey(registry::Hive::LocalMachine, key + L"\\deep"), platform::kErrorSuccess);
        EXPECT_EQ(registry::openKey(registry::Hive::LocalMachine, L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\other"),
                  platform::kErrorSuccess);
    }
    DeleteInstallerKeys(L"u");
    EXPECT_EQ(registry::openKey(registry::Hive::CurrentUser, key), platform::kErrorFileNotFound);
    EXPECT_EQ(registry::openKey(registry::Hive::LocalMachine, key), platform::kErrorFileNotFound);
    EXPECT_EQ(registry::openKey(registry::Hive::LocalMachine, L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\other"),
              platform::kErrorSuccess);
}

TEST(SetupPathUtilTest, InstallerKeysOfOneHiveOnlyGoWithoutAWarning) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    const std::wstring key = L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\u";
    // The key is written for the current user alone. Its absence under the local machine must
    // count as already deleted, or an ordinary run would log a warning for the hive that was not
    // used.
    ASSERT_EQ(registry::writeValue(registry::Hive::CurrentUser, key, L"Path", registry::Value::string(L"C:\\r\\")),
              platform::kErrorSuccess);
    DeleteInstallerKeys(L"u");
    EXPECT_EQ(registry::openKey(registry::Hive::CurrentUser, key), platform::kErrorFileNotFound);
    EXPECT_FALSE(log.contains("failed to delete registry key")) << log.text();
}

TEST(SetupPathUtilTest, TemporaryNamesAndOldEngineCopies) {
    testsupport::TempSystemRoot root;
    const std::wstring temp = PocoWrapper::Path::temp();
    const std::wstring engineTemp = GetEngineTempDir();
    EXPECT_EQ(engineTemp, temp + L"Quenex_setup.tmp\\");
    // Once the first name exists as a folder the next call has to move on to the numbered one,
    // with the number placed before ".tmp". The engine copy's path, by contrast, takes its number
    // at the very end and is returned without a closing backslash.
    fs::create_directories(platform::toHostPath(engineTemp));
    EXPECT_EQ(GetEngineTempDir(), temp + L"Quenex_setup.1.tmp\\");
    EXPECT_EQ(GetEngineTempCopyPath(), temp + L"zavrel.temp");

    const fs::path hostTemp = platform::toHostPath(temp);
    // The numbers leave gaps: 1, 3 and 4 do not exist. A search that stopped at the first missing
    // number would leave copy 5 behind. Copy 6 is expected to stay, which marks the end of the
    // range that is searched.
    testsupport::writeFile(hostTemp / "zavrel.temp/Zavrel.exe", "engine");
    testsupport::writeFile(hostTemp / "zavrel.temp.5/Zavrel.exe", "engine");
    testsupport::writeFile(hostTemp / "zavrel.temp.6/Zavrel.exe", "engine");
    testsupport::writeFile(root.path() / "drives/d/keep/file", "keep");
    // A link in the place of a copy: the link has to go, while the folder on drive D that it leads
    // to keeps its file.
    fs::create_directory_symlink(root.path() / "drives/d/keep", hostTemp / "zavrel.temp.2");
    // The next logon's commands for two of the copies, and one for a folder of its own.
    const auto command = [&](const std::wstring& folder) { return L"cmd /c rmdir /s /q \"" + temp + folder + L"\\\""; };
    // The number in a value's name does not follow the number of the folder: value 1 removes copy
    // 6 and value 2 removes copy 5. The clean-up therefore has to match a value by the command it
    // holds; going by the numbers would drop the wrong one.
    for (const auto& [name, folder] : {std::pair{L"DeleteQuenexZavrel", L"zavrel.temp"},
                                       std::pair{L"DeleteQuenexZavrel1", L"zavrel.temp.6"},
                                       std::pair{L"DeleteQuenexZavrel2", L"zavrel.temp.5"}})
        ASSERT_EQ(registry::writeValue(registry::Hive::LocalMachine, kRunOnceKey, name,
                                       registry::Value::string(command(folder))),
                  platform::kErrorSuccess);
    // Same command as the first value but under a foreign name. It stays, so a matching command is
    // not enough for removal; the name has to fit as well.
    ASSERT_EQ(registry::writeValue(registry::Hive::LocalMachine, kRunOnceKey, L"SomeoneElse",
                                   registry::Value::string(command(L"zavrel.temp"))),
              platform::kErrorSuccess);

    // Running from the copy itself, in any letter case: nothing goes.
    std::wstring upperTemp = temp + L"ZAVREL.TEMP\\";
    DeleteOldEngineCopies(upperTemp);
    EXPECT_TRUE(fs::exists(hostTemp / "zavrel.temp/Zavrel.exe"));

    // From here on the running engine lies on the media, outside the temporary folder, so none of
    // the copies is in use.
    DeleteOldEngineCopies(L"C:\\media\\zavrel\\");
    EXPECT_FALSE(fs::exists(hostTemp / "zavrel.temp"));
    EXPECT_FALSE(fs::exists(hostTemp / "zavrel.temp.5"));
    EXPECT_TRUE(fs::exists(hostTemp / "zavrel.temp.6"));
    // symlink_status looks at the link itself. A plain exists follows the link and would answer
    // for its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(hostTemp / "zavrel.temp.2")));
    EXPECT_EQ(testsupport::readFile(root.path() / "drives/d/keep/file"), "keep");
    // The commands of the copies now gone go too; the one of the copy left (and values the
    // engine did not write) stay.
    std::vector<std::wstring> values;
    ASSERT_EQ(registry::enumValues(registry::Hive::LocalMachine, kRunOnceKey, values), platform::kErrorSuccess);
    // The order in which the values are enumerated is not part of the test. DeleteQuenexZavrel1 is
    // left because its folder, copy 6, is left.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::wstring>{L"DeleteQuenexZavrel1", L"SomeoneElse"}));
}

// An older engine handed properties (passwords among them) to the installed engine in a file
// of TEMP\zavrel.relaunch[.n]; one a killed run left there goes at the next start. Folders of
// other names, and a folder of that name that is not private to this user, stay.
TEST(SetupPathUtilTest, StaleRelaunchFoldersOfThisUserAreRemoved) {
    testsupport::TempSystemRoot root;
    const fs::path hostTemp = platform::toHostPath(PocoWrapper::Path::temp());
    for (const char* folder : {"zavrel.relaunch", "zavrel.relaunch.3", "zavrel.relaunch.x", "zavrel.relaunched",
                               "zavrel.relaunch.7"}) {
        // The folder comes into being with its file, so its mode can be set only afterwards. Mode
        // 0700 gives access to the owner alone, which is what marks a folder as private here.
        testsupport::writeFile(hostTemp / folder / "properties", "password=s3cret\n");
        ::chmod((hostTemp / folder).c_str(), 0700);
    }
    ::chmod((hostTemp / "zavrel.relaunch.7").c_str(), 0755);  // not private: not this engine's
    testsupport::writeFile(root.path() / "drives/d/keep/file", "keep");
    fs::create_directory_symlink(root.path() / "drives/d/keep", hostTemp / "zavrel.relaunch.4");

    testsupport::LogCapture log(root.path());
    DeleteStaleRelaunchFolders();
    EXPECT_FALSE(fs::exists(hostTemp / "zavrel.relaunch"));
    EXPECT_FALSE(fs::exists(hostTemp / "zavrel.relaunch.3"));
    // The link goes although its name leads to a folder elsewhere; the file behind it must still
    // be readable afterwards.
    EXPECT_FALSE(fs::exists(fs::symlink_status(hostTemp / "zavrel.relaunch.4")));
    EXPECT_EQ(testsupport::readFile(root.path() / "drives/d/keep/file"), "keep");
    // Three different reasons to stay: a suffix that is not a number, a longer name that merely
    // begins alike, and a fitting name whose mode 0755 lets others read it.
    for (const char* folder : {"zavrel.relaunch.x", "zavrel.relaunched", "zavrel.relaunch.7"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(fs::exists(hostTemp / folder / "properties"));
    }
    EXPECT_TRUE(log.contains("Removed the handed-over properties an earlier run left in: "));
    EXPECT_TRUE(log.contains("is not private to this user"));
}

TEST(SetupPathUtilTest, RootsThatCleanUpMustNotTouchAreRefused) {
    testsupport::TempSystemRoot root;
    fs::create_directories(root.path() / "drives/c/Program Files/Quenex");
    fs::create_directories(root.path() / "drives/c/Users/Other");
    fs::create_directories(root.path() / "drives/c/Windows/System32");
    fs::create_directories(root.path() / "drives/d/target");
    fs::create_directory_symlink(root.path() / "drives/d/target", root.path() / "drives/c/linked");
    const std::wstring home = platform::homeFolder();
    // The home folder is created for the same reason: it has to be refused as the home folder, not
    // as a missing one.
    fs::create_directories(platform::toHostPath(home));
    struct Case {
        std::wstring rootFolder;
        bool removable;
    };
    const std::vector<Case> cases = {
        {L"C:\\Program Files\\Quenex\\", true},
        {L"C:\\Program Files\\Quenex", true},
        {L"C:\\", false},
        {L"D:\\", false},
        {L"C:\\Program Files\\", false},
        {L"C:\\Windows", false},
        {L"C:\\Users\\", false},
        {L"C:\\Users\\Other\\", false},
        {home, false},
        {PocoWrapper::Path::temp(), false},
        {L"C:\\Program Files\\Quenex\\..\\", false},
        {L"Quenex\\", false},
        {L"", false},
        {L"C:\\linked\\", false},
        {L"C:\\missing\\", false},
        // The extended-length spelling names the same folders and gets the same answers.
        {L"\\\\?\\C:\\Program Files\\Quenex\\", true},
        {L"\\\\?\\C:\\Program Files\\", false},
        {L"\\\\?\\c:\\Users\\Other\\", false},
        {L"\\\\?\\C:\\Windows\\", false},
        {L"\\\\?\\" + home, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rootFolder.begin(), c.rootFolder.end()));
        EXPECT_EQ(IsRemovableInstallRoot(c.rootFolder), c.removable);
    }
}

TEST(SetupPathUtilTest, CleanUpEmptiesTheRootAndLeavesWhatLinksLeadToUntouched) {
    testsupport::TempSystemRoot root;
    const fs::path r = root.path() / "drives/c/Program Files/Quenex";
    testsupport::writeFile(r / "setup.exe", "bootstrap");
    testsupport::writeFile(r / "InstallData/Nembra.sqlite", "m");
    testsupport::writeFile(r / "InstallData/InstallCache/p/1/seed.xml", "s");
    testsupport::writeFile(r / "InstallData/logs/run/zavrel.log", "l");
    testsupport::writeFile(r / "InstallData/tmp/t", "t");
    testsupport::writeFile(r / "InstallData/zavrel/Zavrel.exe", "engine");
    // The one file here that the installer did not bring. It has to outlive the clean-up, and with
    // it its folder Reports.
    testsupport::writeFile(r / "Reports/user-notes.txt", "mine");
    testsupport::writeFile(root.path() / "drives/d/shared/data.txt", "shared");
    fs::create_directories(root.path() / "drives/d/cache");
    testsupport::writeFile(root.path() / "drives/d/cache/keep.bin", "keep");
    // The links stand at three depths: in the root, directly in InstallData and deep inside a
    // cached package. Each deletion step, shallow or recursive, thus meets one that it must not
    // follow.
    fs::create_directory_symlink(root.path() / "drives/d/shared", r / "SharedLink");
    fs::create_directory_symlink(root.path() / "drives/d/cache", r / "InstallData/CacheLink");
    fs::create_directory_symlink(root.path() / "drives/d/cache", r / "InstallData/InstallCache/p/1/inner");

    auto installData = std::make_shared<InstallData>(L"C:\\e\\", L"C:\\b\\", nullptr);
    testsupport::LogCapture log(root.path());
    // The return value names the folder that now holds the engine. The caller needs it to remove
    // the copy at the end of the run with RemoveEngineCopy.
    const std::wstring engineCopy = CleanUpInstallRoot(L"C:\\Program Files\\Quenex\\", installData);
    EXPECT_EQ(engineCopy, PocoWrapper::Path::temp() + L"zavrel.temp\\");

    // Outside the root nothing changed.
    EXPECT_EQ(testsupport::readFile(root.path() / "drives/d/shared/data.txt"), "shared");
    EXPECT_EQ(testsupport::readFile(root.path() / "drives/d/cache/keep.bin"), "keep");
    // The installer's own layout is gone; the user's file stays.
    EXPECT_FALSE(fs::exists(r / "setup.exe"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(r / "InstallData")));
    EXPECT_EQ(testsupport::readFile(r / "Reports/user-notes.txt"), "mine");

    // The engine went into a private folder of this run, which the RunOnce command removes.
    const fs::path hostTemp = platform::toHostPath(PocoWrapper::Path::temp());
    // The engine folder keeps its own name below the private folder, hence zavrel.temp and then
    // zavrel in the path.
    EXPECT_EQ(testsupport::readFile(hostTemp / "zavrel.temp/zavrel/Zavrel.exe"), "engine");
    struct stat info {};
    ASSERT_EQ(::stat((hostTemp / "zavrel.temp").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode, so that just the permissions are compared.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    registry::Value command;
    ASSERT_EQ(registry::readValue(registry::Hive::LocalMachine, kRunOnceKey, L"DeleteQuenexZavrel", command),
              platform::kErrorSuccess);
    EXPECT_EQ(command.text, L"cmd /c rmdir /s /q \"" + PocoWrapper::Path::temp() + L"zavrel.temp\\\"");

    // At restart: the root's folders and itself, never the user's file or a link's content.
    std::vector<std::wstring> pending;
    ASSERT_EQ(platform::pendingDeletesAtRestart(pending), platform::kErrorSuccess);
    ASSERT_FALSE(pending.empty());
    // Windows removes a folder at restart only if it is empty by then, and works through the
    // records in their order. The root therefore has to be the last one.
    EXPECT_EQ(pending.back(), L"C:\\Program Files\\Quenex\\");
    for (const auto& path : pending) {
        // Searching backwards from position 0 can match at the start alone, so this tests that the
        // path begins with the root.
        EXPECT_EQ(path.rfind(L"C:\\Program Files\\Quenex\\", 0), 0u);
        EXPECT_EQ(path.find(L"user-notes"), std::wstring::npos);
        // The backslash matters: the link itself may be recorded for deletion, but nothing below
        // it.
        EXPECT_EQ(path.find(L"SharedLink\\"), std::wstring::npos);
    }
    EXPECT_EQ(installData->GetPropBank()->getValue(L"setup.core.prime-4.0-core$InstallNeedsReboot"), L"true");

    // A second clean-up takes the next private folder; it never reuses one that exists.
    testsupport::writeFile(r / "InstallData/zavrel/Zavrel.exe", "engine 2");
    const std::wstring secondCopy = CleanUpInstallRoot(L"C:\\Program Files\\Quenex\\", installData);
    EXPECT_EQ(testsupport::readFile(hostTemp / "zavrel.temp.1/zavrel/Zavrel.exe"), "engine 2");

    // The end of the run removes its copy and the command that would have removed it at the
    // next logon; the other copy and its command stay.
    RemoveEngineCopy(secondCopy);
    EXPECT_FALSE(fs::exists(hostTemp / "zavrel.temp.1"));
    EXPECT_TRUE(fs::exists(hostTemp / "zavrel.temp/zavrel/Zavrel.exe"));
    EXPECT_NE(registry::readValue(registry::Hive::LocalMachine, kRunOnceKey, L"DeleteQuenexZavrel1", command),
              platform::kErrorSuccess);
    EXPECT_EQ(registry::readValue(registry::Hive::LocalMachine, kRunOnceKey, L"DeleteQuenexZavrel", command),
              platform::kErrorSuccess);
    RemoveEngineCopy(engineCopy);
    EXPECT_FALSE(fs::exists(hostTemp / "zavrel.temp"));
    EXPECT_NE(registry::readValue(registry::Hive::LocalMachine, kRunOnceKey, L"DeleteQuenexZavrel", command),
              platform::kErrorSuccess);
}

TEST(SetupPathUtilTest, CleanUpOfARefusedRootDoesNothing) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives/c/Program Files/keep.txt", "keep");
    testsupport::LogCapture log(root.path());
    CleanUpInstallRoot(L"C:\\Program Files\\", nullptr);
    // The file alone would not prove a refusal, because a deletion put off to the restart leaves
    // it in place for now. The list of pending deletions has to be empty too.
    EXPECT_EQ(testsupport::readFile(root.path() / "drives/c/Program Files/keep.txt"), "keep");
    EXPECT_TRUE(log.contains("Refusing to clean up install root C:\\Program Files\\"));
    std::vector<std::wstring> pending;
    ASSERT_EQ(platform::pendingDeletesAtRestart(pending), platform::kErrorSuccess);
    EXPECT_TRUE(pending.empty());
}

TEST(SetupPathUtilTest, ResumeWithoutItsWorkingManifestFindsNothing) {
    testsupport::TempSystemRoot root;
    // Media and cache both hold the product, so the empty result below cannot come from a lack of
    // candidates.
    writeProductFolder(root.path() / "drives/c/media/dunit/quenex.reports-4.0-core-nu", "4.0.1.0");
    installInRoot(root.path(), "4.0.0.9");
    {
        auto manifest = SqliteManifest::GetSqliteManifest(L"C:\\Root\\InstallData\\Nembra.sqlite",
                                                          SqliteManifest::ManifestOpenType::OpenExisting, L"u");
        ManifestDUTransaction transaction;
        transaction.timestamp = 1;
        transaction.type = L"Install";
        transaction.productid = kProductText + L",4.0.0.9";
        transaction.commit = 0;
        manifest->AddTransaction(transaction);
        (void)manifest->CloseDB();
    }
    testsupport::LogCapture log(root.path());
    EXPECT_EQ(DetectProductDUDir(L"C:\\media\\", L"C:\\Root\\InstallData\\zavrel\\", L"", ResolvedID(kProductText), L"",
                                 std::make_shared<InstallModelManager>(), true),
              L"");
    EXPECT_TRUE(log.contains("Found uncommitted transaction while determining product DU from manifest."));
    EXPECT_TRUE(log.contains("resume flag set but no working manifest found at: "
                             "C:\\Root\\InstallData\\zavrel\\..\\WorkingManifest.sqlite"));
    EXPECT_TRUE(log.contains("Could not detect product DU dir."));
    EXPECT_FALSE(log.contains("C:\\media\\dunit"));  // the media is never looked at when resuming
}
