// NembraHandleTest.cpp — opening, refusing and closing an install root's manifests; schema
// conversion; the transaction point scope; install mode texts; install-root paths.
#include <zavrel/core/InstallMode.h>
#include <zavrel/core/installiverse/InstallRootPaths.h>
#include <zavrel/core/installiverse/ManifestSavepointScope.h>
#include <zavrel/manifest/SqliteManifest.h>

#include "HandleTestSupport.h"

#include <zavrel/core/cache/InstallCache.h>

#include <LogCapture.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace handletest;

// Adds no setup of its own, so that a test can plant files in the root before it opens it.
class NembraHandleTest : public HandleFixture {};

TEST_F(NembraHandleTest, AFreshRootGetsBothManifestsWithTheGivenId) {
    // Starts as the opposite of the expected result, so a call that left it unwritten would fail
    // the check below.
    bool existed = true;
    auto opened = InstalliverseHelper::OpenManifest(kRoot, installData, nullptr, kInstalliverse, existed, false);
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(std::filesystem::is_regular_file(mainFile()));
    EXPECT_TRUE(std::filesystem::is_regular_file(workingFile()));
    EXPECT_EQ(opened->GetCurrentManifest()->GetInstalliverseId(), kInstalliverse);
    EXPECT_EQ(opened->GetWorkingManifest()->GetInstalliverseId(), kInstalliverse);
    // Manifests that are already current count as a successful conversion, and no transaction
    // point may stay open after it.
    EXPECT_TRUE(opened->ConvertToLatestSchema());
    EXPECT_TRUE(opened->GetCurrentManifest()->GetTransactionPointStack().empty());
    // The handle is released before the close, and the close makes the second open go back to the
    // files on disk.
    opened.reset();
    InstalliverseHelper::CloseManifestDBs(kRoot);

    auto again = InstalliverseHelper::OpenManifest(kRoot, installData, nullptr, kInstalliverse, existed, false);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(NembraHandleTest, AManifestOfAnotherInstalliverseIsRefusedWithTheConflictMessage) {
    const std::wstring expected =
        L"You may not install to this location, as it contains a manifest with a conflicting installiverse id.\n"
        L"This should have been caught in the InstallDir validator.";
    // The first round plants the foreign id in the main manifest, the second in the working
    // manifest with no main manifest beside it.
    for (const bool workingOnly : {false, true}) {
        SCOPED_TRACE(workingOnly ? "working manifest alone" : "main manifest");
        dialogs->messages.clear();
        // Record the other id in one file (or both), then close so the next open reads the files.
        const auto path = workingOnly ? workingFile() : mainFile();
        // Drops what the previous round left. Its last open created both files, and a leftover
        // main manifest would spoil the round that needs the working one alone.
        std::filesystem::remove_all(path.parent_path());
        // Goes below the handle on purpose: opening through OpenManifest would create both files,
        // and the round needs exactly one.
        auto other = SqliteManifest::GetSqliteManifest(
            workingOnly ? L"C:\\Root\\InstallData\\WorkingManifest.sqlite" : L"C:\\Root\\InstallData\\Nembra.sqlite",
            SqliteManifest::ManifestOpenType::OpenOrCreate, L"iv-other");
        ASSERT_NE(other, nullptr);
        other->CloseDB();
        other.reset();

        bool existed = false;
        EXPECT_EQ(InstalliverseHelper::OpenManifest(kRoot, installData, nullptr, kInstalliverse, existed, false), nullptr);
        // The flag follows the main manifest, even when the open is refused: true in the first
        // round, false when just the working manifest is there.
        EXPECT_EQ(existed, !workingOnly);
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0], expected);
        EXPECT_EQ(dialogs->titles[0], L"#InternalError.title#");
        // Ids compare exactly: a change of letter case is another installiverse.
        InstalliverseHelper::CloseManifestDBs(kRoot);
        EXPECT_EQ(InstalliverseHelper::OpenManifest(kRoot, installData, nullptr, L"IV-OTHER", existed, false), nullptr);
        InstalliverseHelper::CloseManifestDBs(kRoot);
        // The refused runs created no manifest of their own there, so the root's own
        // installiverse still opens it.
        EXPECT_FALSE(std::filesystem::exists(workingOnly ? mainFile() : workingFile()));
        // The accepted open has to come after the existence check above, because it creates the
        // second file. The messages of the refusals are cleared so that the list shows whether
        // this open adds one.
        dialogs->messages.clear();
        EXPECT_NE(InstalliverseHelper::OpenManifest(kRoot, installData, nullptr, L"iv-other", existed, false), nullptr);
        EXPECT_TRUE(dialogs->messages.empty());
        InstalliverseHelper::CloseManifestDBs(kRoot);
    }
}

TEST_F(NembraHandleTest, ClosingARootWithoutManifestsCreatesNothing) {
    // The fixture's TearDown makes the same call for roots that were never opened, so it must not
    // create the InstallData folder.
    InstalliverseHelper::CloseManifestDBs(kRoot);
    EXPECT_FALSE(std::filesystem::exists(mainFile().parent_path()));
}

TEST_F(NembraHandleTest, AFailedScopeLeavesNoneOfItsRowsAndAnOuterOneKeepsItsOwn) {
    handle = open();
    ASSERT_NE(handle, nullptr);
    const auto manifest = handle->GetWorkingManifest();
    {
        // The scopes have no explicit commit call: leaving one normally keeps its rows, leaving it
        // by an exception undoes them.
        ManifestSavepointScope outer(manifest, L"Outer");
        manifest->AddTransactionProperty({L"kept", L"v", L"pre-execute", 1});
        try {
            // Destroyed while the exception is on its way to the handler, so its row goes. The
            // outer scope ends after the handler and keeps its rows.
            ManifestSavepointScope inner(manifest, L"Inner");
            manifest->AddTransactionProperty({L"undone", L"v", L"pre-execute", 1});
            throw std::runtime_error("fails midway");
        } catch (const std::runtime_error&) {
        }
        // The failed inner point left nothing, so the same row can be written again.
        manifest->AddTransactionProperty({L"undone", L"w", L"pre-execute", 1});
    }
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
    const auto rows = manifest->GetProperties();
    // The row kept and the second write of undone. Value w shows that the first write, v, is gone.
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[1].value, L"w");
}

TEST_F(NembraHandleTest, InstallDataReachedThroughALinkOrOfAnotherUserIsRefused) {
    namespace fs = std::filesystem;
    const fs::path data = platform::toHostPath(L"C:\\Root\\InstallData");
    // Target of the planted links. It is inside the temporary root, and a file appearing in it
    // proves that something wrote through a link.
    const fs::path outside = systemRoot.path() / "outside";
    // One way to spoil the install data: plant prepares it, and problem is the text that one
    // logged error must contain.
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string problem;
    };
    // The lambdas capture the paths by reference and run later, in the loop, after the folders
    // have been reset.
    std::vector<Case> cases = {
        {"InstallData is a link", [&] { fs::create_directory_symlink(outside, data); }, "InstallData is a link"},
        {"the manifest is a link",
         [&] {
             // The link dangles, since outside holds no such file. A database opened through it
             // would be created in outside, which the emptiness check below would notice.
             fs::create_directories(data);
             fs::create_symlink(outside / "Nembra.sqlite", data / "Nembra.sqlite");
         },
         "Nembra.sqlite is a link"},
        {"the cache is a link",
         [&] {
             fs::create_directories(data);
             fs::create_directory_symlink(outside, data / "InstallCache");
         },
         "InstallCache is a link"},
    };
    // Only root can give a folder away.
    if (::geteuid() == 0)
        cases.push_back({"the logs folder belongs to another user",
                         [&] {
                             fs::create_directories(data / "logs");
                             // lchown changes the entry itself and would not follow a link.
                             ASSERT_EQ(::lchown((data / "logs").c_str(), 4242, 4242), 0);
                         },
                         "logs belongs to user 4242"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a link planted by the previous case without touching its target, which the next
        // line clears separately.
        fs::remove_all(data);
        fs::remove_all(outside);
        fs::create_directories(outside);
        // Creates the root but not InstallData, because the first case needs that name free for
        // its link.
        fs::create_directories(data.parent_path());
        c.plant();
        testsupport::LogCapture log;
        // Both ways into the folder are tried, the handle and the install cache, and neither may
        // accept it.
        EXPECT_EQ(open(), nullptr);
        EXPECT_FALSE(InstallCache::GetInstance()->InitializeCachePath(kRoot));
        EXPECT_TRUE(fs::is_empty(outside)) << "written through the link";
        const auto errors = log.errors();
        // Other errors may be logged as well, so one line naming the problem is enough.
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](const std::string& line) { return line.find(c.problem) != std::string::npos; }));
    }
    // Our own folders pass.
    fs::remove_all(data);
    // The same process opens the root once the folder is clean, so an earlier refusal is not
    // remembered.
    EXPECT_NE(open(), nullptr);
    EXPECT_TRUE(InstallCache::GetInstance()->InitializeCachePath(kRoot));
}

TEST(InstallModeTest, TextsAndUnknownForEverythingElse) {
    // Modes 0 to 5 have texts; 6, 7 and -1 lie just outside that range on both sides.
    const std::pair<int, const char*> cases[] = {{0, "Install"},  {1, "Uninstall"}, {2, "Maintenance"},
                                                 {3, "Repair"},   {4, "Modify"},    {5, "Upgrade"},
                                                 {6, "Unknown"},  {7, "Unknown"},   {-1, "Unknown"}};
    for (const auto& [value, text] : cases) EXPECT_STREQ(ToString(static_cast<InstallMode>(value)), text) << value;
}

TEST(InstallRootPathsTest, OneSeparatorAfterTheRootWhateverItEndsWith) {
    // The first root needs a separator added, the second must not get another. Folder results end
    // in a separator and file results do not.
    for (const std::wstring root : {L"C:\\Root", L"C:\\Root\\"}) {
        EXPECT_EQ(InstallRootPaths::GetInstallTempDir(root), L"C:\\Root\\InstallData\\tmp\\");
        EXPECT_EQ(InstallRootPaths::GetInstallCacheDir(root), L"C:\\Root\\InstallData\\InstallCache\\");
        EXPECT_EQ(InstallRootPaths::GetWorkingManifestPath(root), L"C:\\Root\\InstallData\\WorkingManifest.sqlite");
        EXPECT_EQ(InstallRootPaths::GetInventoryPath(root), L"C:\\Root\\InstallData\\inventory.txt");
    }
}

// A main manifest left by an older release (no InstallEntryPrime table, layout 1) opens through
// the handle and is brought to the current layout with its rows.
TEST_F(NembraHandleTest, AnOldLayoutManifestOpensAndIsConverted) {
    {
        // Lives in this block so that it is gone before the close, which must come before sqlite3
        // edits the file.
        auto opened = open();
        ASSERT_NE(opened, nullptr);
        opened->GetCurrentManifest()->AddInstallEntry({-1, L"prod", L"Product", L"prod-1.0-en-nu", L"", L"Prod"});
    }
    InstalliverseHelper::CloseManifestDBs(kRoot);
    // Errors are merged into the output, so comparing a statement's result with the empty text
    // also catches a failed one.
    const auto sql = [&](const std::string& statements) {
        return run("sqlite3 " + quoted(mainFile()) + " \"" + statements + "\" 2>&1");
    };
    // Turns a current manifest back into layout 1. The InstallEntry row stays, so the conversion
    // has a row to carry over.
    ASSERT_EQ(sql("drop table InstallEntryPrime; update MetaInfo set value = '1' where key = 'real_version';"), "");

    handle = open();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(handle->ConvertToLatestSchema());
    EXPECT_TRUE(handle->GetCurrentManifest()->GetTransactionPointStack().empty());
    // sqlite3 ends a result row with a newline, hence the text 2 followed by one.
    EXPECT_EQ(sql("select value from MetaInfo where key = 'real_version';"), "2\n");
    const auto entries = handle->GetCurrentManifest()->GetAllInstallEntries();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().id, L"prod");
    // The recreated table must also be filled: one install entry gives one row.
    EXPECT_EQ(sql("select count(*) from InstallEntryPrime;"), "1\n");
}

}  // namespace
