// InstallCacheTest.cpp — caching, pruning and the cache walk on real folders under a
// temporary system root; a real second process holds files for the in-use cases; a real
// package installed from the cache by the Windows Installer stand-in.
#include "cache/InstallCacheImpl.h"

#include "CacheTestSupport.h"

#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/seed/InstallModelManager.h>

#include <platform/MsiInstall.h>

#include "LockingChild.h"
#include "LogCapture.h"
#include "MsiTestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace cachetest;

namespace {

class InstallCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCache::Impl::ResetForTest();
        cache = InstallCache::GetInstance();
        ASSERT_TRUE(cache->InitializeCachePath(kInstallRoot));
    }
    void TearDown() override { InstallCache::Impl::ResetForTest(); }

    // Writes the DU into the package and adds it to the target state.
    void inPackage(const DUSpec& du, bool withBundles = true) {
        const std::wstring folder = kPackage + L"dunit\\" + du.id + L"\\";
        writeDUFolder(folder, du, withBundles);
        target->add(revisioned(du), folder);
    }
    fs::path host(const std::wstring& windowsPath) const { return platform::toHostPath(windowsPath); }
    bool exists(const std::wstring& windowsPath) const { return fs::exists(host(windowsPath)); }
    std::wstring cached(const DUSpec& du) const { return cache->GetCachedDUFolder(revisioned(du)); }
    std::vector<std::string> cacheListing() const {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(host(kCacheRoot))) {
            const auto relative = fs::relative(entry.path(), host(kCacheRoot));
            if (entry.is_directory() && std::distance(relative.begin(), relative.end()) == 2)
                entries.push_back(relative.generic_string());
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    std::shared_ptr<InstallCache> cache;
    std::shared_ptr<FolderState> target = std::make_shared<FolderState>();
    std::shared_ptr<IProgressMonitor> monitor = CreateSilentProgressMonitor();
    std::shared_ptr<InstallData> installData = std::make_shared<InstallData>(L"C:\\engine\\", kPackage, nullptr);
};

TEST_F(InstallCacheTest, OneObjectPerProcessSharingItsPaths) {
    EXPECT_EQ(InstallCache::GetInstance(), cache);
    EXPECT_EQ(cache->GetCachedDUFolder(RevisionedID(ResolvedID(L"a-4.0-core-nu"), L"1.0")),
              kCacheRoot + L"a-4.0-core-nu\\1.0\\");
    // The install root with a trailing backslash gives the same paths: one separator each.
    ASSERT_TRUE(cache->InitializeCachePath(kInstallRoot + L"\\"));
    EXPECT_EQ(cache->GetCachedDUFolder(RevisionedID(ResolvedID(L"a-4.0-core-nu"), L"1.0")),
              kCacheRoot + L"a-4.0-core-nu\\1.0\\");
    EXPECT_EQ(InstallCache::Impl::TempDir(), L"C:\\Program Files\\Quenex\\InstallData\\tmp\\");
}

TEST_F(InstallCacheTest, NothingWorksBeforeTheCacheIsInitialized) {
    InstallCache::Impl::ResetForTest();
    inPackage({L"a-4.0-core-nu", L"1.0", ""});
    EXPECT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Failed);
    EXPECT_TRUE(log.contains("Error: InstallCache: CacheDUs - cache location not initialized"));
    EXPECT_FALSE(cache->PruneDUs(target, {}, monitor, nullptr));
    EXPECT_TRUE(log.contains("Error: InstallCache: VisitDUFolders - cache location not initialized"));
    EXPECT_TRUE(cache->GetCachedDUFolder(revisioned({L"a-4.0-core-nu", L"1.0", ""})).empty());
}

TEST_F(InstallCacheTest, CachesWholeDUFoldersAndLeavesCachedRevisionsAlone) {
    const DUSpec a{L"a-4.0-core-nu", L"1.0", ""};
    const DUSpec b{L"b-4.0-de-64", L"2.1.3", ""};
    inPackage(a);
    inPackage(b);
    ASSERT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Cached);
    for (const auto* du : {&a, &b}) {
        SCOPED_TRACE(narrow(du->id));
        EXPECT_EQ(testsupport::readFile(host(cached(*du) + L"content.msi")), "msi of " + narrow(du->id));
        EXPECT_TRUE(exists(cached(*du) + L"actions\\Plenko.dll"));
        EXPECT_TRUE(exists(cached(*du) + L"seed.xml"));
    }
    EXPECT_TRUE(log.contains("Cache: DU files cached in: " + narrow(cached(a))));
    EXPECT_TRUE(fs::is_empty(host(L"C:\\Program Files\\Quenex\\InstallData\\tmp")));

    // A second run finds both cached and copies nothing, even where the source changed.
    testsupport::writeFile(host(kPackage + L"dunit\\a-4.0-core-nu\\content.msi"), "changed");
    ASSERT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Cached);
    EXPECT_TRUE(log.contains("Cache: CacheDUs - du already cached in " + narrow(cached(a))));
    EXPECT_EQ(testsupport::readFile(host(cached(a) + L"content.msi")), "msi of a-4.0-core-nu");

    // A target naming no DUs caches nothing and succeeds.
    EXPECT_EQ(cache->CacheDUs(std::make_shared<FolderState>(), monitor, installData), CacheDUsResult::Cached);
}

TEST_F(InstallCacheTest, AMissingSourceStopsCachingAndKeepsWhatWasCached) {
    inPackage({L"a-4.0-core-nu", L"1.0", ""});
    target->add(RevisionedID(ResolvedID(L"zz-4.0-core-nu"), L"1.0"), kPackage + L"dunit\\zz-4.0-core-nu\\");
    EXPECT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Failed);
    EXPECT_TRUE(log.contains("Error: Cache: CacheDUs - source directory not found: C:\\media\\dunit\\zz-4.0-core-nu\\"));
    EXPECT_TRUE(exists(cached({L"a-4.0-core-nu", L"1.0", ""}) + L"seed.xml"));
}

TEST_F(InstallCacheTest, ACancelIsReportedAsACancelAndCachesNothingMore) {
    inPackage({L"a-4.0-core-nu", L"1.0", ""});
    monitor->setCanceled(true);
    EXPECT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Canceled);
    EXPECT_TRUE(log.contains("Cache: CacheDUs - cancel detected.  Caching aborted."));
    EXPECT_FALSE(exists(cached({L"a-4.0-core-nu", L"1.0", ""})));
}

TEST_F(InstallCacheTest, RefusesIdsAndRevisionsThatWouldLeaveTheCacheBeforeCopyingAnything) {
    struct Case {
        const char* name;
        RevisionedID id;
    };
    const Case cases[] = {
        {"parent revision", RevisionedID(ResolvedID(L"a-4.0-core-nu"), L"..")},
        {"revision with separators", RevisionedID(ResolvedID(L"a-4.0-core-nu"), L"1.0\\..\\..\\..\\Windows")},
        {"revision with a drive", RevisionedID(ResolvedID(L"a-4.0-core-nu"), L"C:")},
        {"id with a slash", RevisionedID(ResolvedID(L"x/..-4.0-core-nu"), L"1.0")},
        {"control character", RevisionedID(ResolvedID(L"a\n-4.0-core-nu"), L"1.0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target = std::make_shared<FolderState>();
        inPackage({L"good-4.0-core-nu", L"1.0", ""});
        target->add(c.id, kPackage + L"dunit\\good-4.0-core-nu\\");
        EXPECT_TRUE(cache->GetCachedDUFolder(c.id).empty());
        EXPECT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Failed);
        EXPECT_TRUE(log.contains("Error: Cache: CacheDUs - DU id or revision would leave the cache folder: "));
        EXPECT_TRUE(fs::is_empty(host(kCacheRoot)));
    }
}

TEST_F(InstallCacheTest, PruneKeepsTargetAndKeepSetRevisionsAndRemovesTheRest) {
    const DUSpec a1{L"a-4.0-core-nu", L"1.0", ""}, a2{L"a-4.0-core-nu", L"2.0", ""};
    const DUSpec b1{L"b-4.0-core-nu", L"1.0", ""}, c1{L"c-4.0-core-nu", L"1.0", ""}, d1{L"d-4.0-core-nu", L"1.0", ""};
    for (const auto* du : {&a1, &a2, &b1, &c1, &d1}) inPackage(*du);
    ASSERT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Cached);
    testsupport::writeFile(host(kCacheRoot + L"DufinalizationInfo.config"), "x");
    testsupport::writeFile(host(kCacheRoot + L"stray.txt"), "x");
    testsupport::writeFile(host(kCacheRoot + L"d-4.0-core-nu\\notes.txt"), "x");
    // An empty folder in a kept copy is part of it: pruning leaves the copy whole.
    fs::create_directories(host(cached(a2) + L"empty\\"));

    auto next = std::make_shared<FolderState>();
    next->add(revisioned(a2), L"");
    // Ids that differ only in A-Z case name the same DU.
    const std::set<RevisionedID> keep{RevisionedID(ResolvedID(L"B-4.0-CORE-nu"), L"1.0")};
    ASSERT_TRUE(cache->PruneDUs(next, keep, monitor, nullptr));
    EXPECT_EQ(cacheListing(), (std::vector<std::string>{"a-4.0-core-nu/2.0", "b-4.0-core-nu/1.0"}));
    EXPECT_TRUE(exists(kCacheRoot + L"d-4.0-core-nu\\notes.txt"));  // a DU folder with a stray file stays
    EXPECT_FALSE(exists(kCacheRoot + L"c-4.0-core-nu"));
    EXPECT_TRUE(fs::is_directory(host(cached(a2) + L"empty")));
    EXPECT_TRUE(log.contains("InstallCache: Skipped pruning du from the cache: " + narrow(cached(b1))));
    EXPECT_TRUE(log.contains("Error: InstallCache: Expecting this to be a directory in the cache: " + narrow(kCacheRoot) +
                             "stray.txt"));
    EXPECT_TRUE(log.contains("Error: InstallCache: Expecting this to be a directory in the cache: " + narrow(kCacheRoot) +
                             "d-4.0-core-nu\\notes.txt\\"));
    EXPECT_FALSE(log.contains("DufinalizationInfo.config"));
    EXPECT_TRUE(exists(kCacheRoot + L"stray.txt"));
}

// Links in the cache lead out of it: one in place of a DU folder and one in place of a
// revision folder are not walked, and what they lead to outlives pruning.
TEST_F(InstallCacheTest, PruningFollowsNoLinkOutOfTheCache) {
    const fs::path outside = root.path() / "outside";
    testsupport::writeFile(outside / "1.0" / "keep.txt", "x");
    fs::create_directory_symlink(outside, host(kCacheRoot) / "linked-4.0-core-nu");
    fs::create_directories(host(kCacheRoot) / "e-4.0-core-nu");
    fs::create_directory_symlink(outside / "1.0", host(kCacheRoot) / "e-4.0-core-nu" / "1.0");
    EXPECT_TRUE(cache->PruneDUs(std::make_shared<FolderState>(), {}, monitor, nullptr));
    EXPECT_EQ(testsupport::readFile(outside / "1.0" / "keep.txt"), "x");
    EXPECT_TRUE(log.contains("Error: InstallCache: Expecting this to be a directory in the cache: " + narrow(kCacheRoot) +
                             "linked-4.0-core-nu"));
    EXPECT_TRUE(log.contains("Error: InstallCache: Expecting this to be a directory in the cache: " + narrow(kCacheRoot) +
                             "e-4.0-core-nu\\1.0\\"));
}

TEST_F(InstallCacheTest, ARevisionInUseByAnotherProcessIsKeptAndTheWalkGoesOn) {
    const DUSpec a{L"a-4.0-core-nu", L"1.0", ""}, b{L"b-4.0-core-nu", L"1.0", ""};
    inPackage(a);
    inPackage(b);
    ASSERT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Cached);
    testprograms::LockingChild child({host(cached(a) + L"actions\\Plenko.dll")}, root.path() / "signals");
    ASSERT_TRUE(child.holding());
    EXPECT_TRUE(cache->PruneDUs(std::make_shared<FolderState>(), {}, monitor, nullptr));
    EXPECT_TRUE(log.contains("Error: InstallCache: error removing files from cache: " + narrow(cached(a))));
    EXPECT_EQ(testsupport::readFile(host(cached(a) + L"content.msi")), "msi of a-4.0-core-nu");
    EXPECT_FALSE(exists(cached(b)));
    child.release();
    EXPECT_TRUE(cache->PruneDUs(std::make_shared<FolderState>(), {}, monitor, nullptr));
    EXPECT_TRUE(fs::is_empty(host(kCacheRoot)));
}

// A run killed while it copied DU folders leaves partial copies (and folders it was removing)
// in the root's temporary folder, each retry under a new name: the next opening of the cache
// removes them all, a link among them without what it leads to, and caching goes on as usual.
TEST_F(InstallCacheTest, OpeningTheCacheRemovesWhatAStoppedRunLeftInTheTemporaryFolder) {
    const fs::path temp = host(L"C:\\Program Files\\Quenex\\InstallData\\tmp");
    testsupport::writeFile(temp / "1.0" / "actions" / "half.dll", "half a copy");
    testsupport::writeFile(temp / "1.0_1" / "seed.xml", "a retry's half copy");
    testsupport::writeFile(temp / "stray.bin", "a file");
    const fs::path outside = host(L"C:\\Elsewhere\\keep.txt");
    testsupport::writeFile(outside, "not the cache's");
    fs::create_directory_symlink(outside.parent_path(), temp / "link");

    ASSERT_TRUE(cache->InitializeCachePath(kInstallRoot));
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_EQ(testsupport::readFile(outside), "not the cache's");
    EXPECT_TRUE(log.contains("Cache: removed a stale copy from the temporary folder: C:\\Program Files\\Quenex\\"
                             "InstallData\\tmp\\1.0_1"))
        << log.text();

    inPackage({L"a-4.0-core-nu", L"1.0", ""});
    ASSERT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Cached);
    EXPECT_TRUE(exists(cached({L"a-4.0-core-nu", L"1.0", ""}) + L"seed.xml"));
    EXPECT_TRUE(fs::is_empty(temp));

    // A link in place of the temporary folder is neither walked nor used: the cache is refused.
    fs::remove_all(temp);
    fs::create_directory_symlink(outside.parent_path(), temp);
    EXPECT_FALSE(cache->InitializeCachePath(kInstallRoot));
    EXPECT_EQ(testsupport::readFile(outside), "not the cache's");
}

// A folder keeps the size its most crowded moment gave it, and each removal from the cache
// lists the temporary folder: once emptied after holding many copies, it is made anew when the
// cache is opened and after caching, so those listings stay small.
TEST_F(InstallCacheTest, AnEmptiedTemporaryFolderIsMadeAnew) {
    const fs::path temp = host(L"C:\\Program Files\\Quenex\\InstallData\\tmp");
    const auto size = [](const fs::path& folder) {
        struct stat status {};
        return ::stat(folder.c_str(), &status) == 0 ? status.st_size : -1;
    };
    const auto crowd = [&] {
        for (int i = 0; i < 400; ++i) testsupport::writeFile(temp / ("a-copy-of-a-du-folder-" + std::to_string(i)), "");
        for (int i = 0; i < 400; ++i) fs::remove(temp / ("a-copy-of-a-du-folder-" + std::to_string(i)));
    };
    const fs::path fresh = host(L"C:\\fresh");
    fs::create_directories(fresh);
    crowd();
    ASSERT_GT(size(temp), size(fresh)) << "a folder that held many names stays large on this file system";

    ASSERT_TRUE(cache->InitializeCachePath(kInstallRoot));
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_EQ(size(temp), size(fresh));

    crowd();
    inPackage({L"a-4.0-core-nu", L"1.0", ""});
    ASSERT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Cached);
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_EQ(size(temp), size(fresh));
}

// The Windows Installer keeps a package it installs from the cache as a second name of the
// cache's bytes: pruning the cached revision and uninstalling the product each take one name
// and leave the other whole.
TEST_F(InstallCacheTest, APackageInstalledFromTheCacheOutlivesPruningAndTheCacheOutlivesItsUninstall) {
    const DUSpec a{L"a-4.0-core-nu", L"1.0", ""};
    inPackage(a);
    testsupport::buildMsiWithFiles(host(kPackage + L"dunit\\a-4.0-core-nu\\content.msi"),
                                   {"{41111111-2222-3333-4444-555555555555}", "{0F0F0F0F-0000-4000-8000-0000000000F4}", "1.0.0",
                                    "Cached", {{"", "app.txt", "app"}}});
    ASSERT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Cached);
    const std::wstring code = L"{41111111-2222-3333-4444-555555555555}";
    const fs::path bundle = host(cached(a) + L"content.msi");
    const std::string bytes = testsupport::readFile(bundle);
    const fs::path kept = host(L"C:\\Windows\\Installer\\") / "{41111111-2222-3333-4444-555555555555}.msi";

    ASSERT_EQ(platform::msiInstallProduct(cached(a) + L"content.msi", L"INSTALLDIR=C:\\App"), 0u);
    EXPECT_TRUE(fs::equivalent(bundle, kept));  // one copy of the package's bytes
    ASSERT_EQ(platform::msiConfigureProductEx(code, 0, platform::kMsiInstallStateAbsent, L""), 0u);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(testsupport::readFile(bundle), bytes);

    ASSERT_EQ(platform::msiInstallProduct(cached(a) + L"content.msi", L"INSTALLDIR=C:\\App"), 0u);
    ASSERT_TRUE(cache->PruneDUs(std::make_shared<FolderState>(), {}, monitor, nullptr));
    EXPECT_FALSE(exists(cached(a)));
    EXPECT_EQ(testsupport::readFile(kept), bytes);
    fs::remove(host(L"C:\\App\\app.txt"));
    ASSERT_EQ(platform::msiConfigureProductEx(code, 0, platform::kMsiInstallStateDefault, L""), 0u);
    EXPECT_EQ(testsupport::readFile(host(L"C:\\App\\app.txt")), "app");
    ASSERT_EQ(platform::msiConfigureProductEx(code, 0, platform::kMsiInstallStateAbsent, L""), 0u);
    EXPECT_FALSE(exists(L"C:\\App"));
}

TEST_F(InstallCacheTest, ACacheRootThatCannotBeMadeFailsInitializationAndCaching) {
    // A file where the data folder belongs: no permission trick, so it holds for any user.
    testsupport::writeFile(host(L"C:\\Blocked\\InstallData"), "a file");
    inPackage({L"a-4.0-core-nu", L"1.0", ""});
    EXPECT_FALSE(cache->InitializeCachePath(L"C:\\Blocked"));
    EXPECT_TRUE(log.contains("Error: Cache: could not create cache root dir: C:\\Blocked\\InstallData\\InstallCache\\"));
    EXPECT_EQ(cache->CacheDUs(target, monitor, installData), CacheDUsResult::Failed);
    EXPECT_TRUE(log.contains("Error: InstallCache: CacheDUs - directory not found: C:\\Blocked\\InstallData\\InstallCache\\"));
    EXPECT_FALSE(cache->PruneDUs(target, {}, monitor, nullptr));
    EXPECT_TRUE(log.contains("Error: InstallCache: VisitDUFolders - directory not found: "));
}

}  // namespace
