// DUCachingPolicyTest.cpp — the DU caching policy and the DU bundle check on a real cache
// under a temporary system root, with real DU seeds read by the model manager.
#include "cache/InstallCacheImpl.h"

#include "CacheTestSupport.h"

#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/seed/InstallModelManager.h>

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace cachetest;

namespace {

// Property id that applyPolicy writes to the base property bank. ApplyDUCachingPolicy gets its
// policy text only through installData, so a different spelling here would leave the policies of
// these tests unread.
const std::wstring kPolicyId = L"setup.core.prime-4.0-core$DUCachingPolicy";

// Fixture on a fresh system root per test. A DU is written to the package, cached from there, and
// then recorded in inCache under its cache folder, so the policy and the bundle check work on the
// cached copies while the package stays intact as install media.
class DUCachingPolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache is one object per process, and its paths outlive a test. They are dropped
        // before the new root's path is set, so no test sees the folders of the one before.
        InstallCache::Impl::ResetForTest();
        cache = InstallCache::GetInstance();
        ASSERT_TRUE(cache->InitializeCachePath(kInstallRoot));
    }
    void TearDown() override { InstallCache::Impl::ResetForTest(); }

    // Writes the DU into the package, adds it to the target state and caches it.
    void cached(const DUSpec& du) {
        // For a-4.0-core-nu this is C:\media\dunit\a-4.0-core-nu\. The revision is not part of a
        // package folder, unlike a cache folder, so writing a second revision of the same id
        // replaces the first one in the package.
        const std::wstring folder = kPackage + L"dunit\\" + du.id + L"\\";
        writeDUFolder(folder, du);
        // A state of its own for each call, so CacheDUs is asked for this DU alone and not for
        // those cached earlier in the test.
        auto state = std::make_shared<FolderState>();
        state->add(revisioned(du), folder);
        // A failed ASSERT returns from this helper only. The line below is then skipped, so
        // inCache never names a DU that did not reach the cache.
        ASSERT_EQ(cache->CacheDUs(state, monitor, installData), CacheDUsResult::Cached);
        inCache->add(revisioned(du), cache->GetCachedDUFolder(revisioned(du)));
    }
    std::wstring folderOf(const DUSpec& du) const { return cache->GetCachedDUFolder(revisioned(du)); }
    bool exists(const std::wstring& windowsPath) const { return fs::exists(platform::toHostPath(windowsPath)); }
    // Replaces the policy text and runs it over the cache. A test may call this repeatedly, and
    // the result says whether the run could be carried out, not whether each policy element was
    // understood.
    bool applyPolicy(const std::wstring& policy) {
        installData->GetBasePropBank()->setValue(kPolicyId, policy);
        return cache->ApplyDUCachingPolicy(inCache, monitor, installData, models);
    }
    // The DUs to check go into a set, so their order in the list does not matter. An empty
    // packageFolder stands for a run without install media; the default lets missing bundles be
    // fetched from the package.
    bool check(const std::vector<DUSpec>& dus, const std::wstring& packageFolder = kPackage) {
        auto ids = std::make_shared<std::set<RevisionedID>>();
        for (const auto& du : dus) ids->insert(revisioned(du));
        return cache->CheckForMissingDUBundles(ids, inCache, models, packageFolder);
    }

    // Must stay ahead of log: members are built in the order of their declaration and destroyed in
    // reverse, and log is given this root's path.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    std::shared_ptr<InstallCache> cache;
    std::shared_ptr<FolderState> inCache = std::make_shared<FolderState>();
    std::shared_ptr<IProgressMonitor> monitor = CreateSilentProgressMonitor();
    std::shared_ptr<InstallData> installData = std::make_shared<InstallData>(L"C:\\engine\\", kPackage, nullptr);
    std::shared_ptr<IInstallModelManager> models = std::make_shared<InstallModelManager>();
};

TEST_F(DUCachingPolicyTest, RemoveAllDropsTheBundlesOfDUsWhoseUninstallNamesAProductCode) {
    const DUSpec plain{L"a-4.0-core-nu", L"1.0", ""};
    // [$du.dir] stands for the DU's own folder, so in the cache this names
    // b-4.0-core-nu\1.0\payload\b.msi. An empty bundle argument, as in the DU above, means the
    // default pair content.msi and content.cab.
    const DUSpec named{L"b-4.0-core-nu", L"1.0", "[$du.dir]payload\\b.msi"};
    const DUSpec blankGuid{L"c-4.0-core-nu", L"1.0", "", "   "};
    const DUSpec noGuid{L"d-4.0-core-nu", L"1.0", "", "none"};
    for (const auto* du : {&plain, &named, &blankGuid, &noGuid}) cached(*du);
    // writeDUFolder makes only the default bundle pair, so the bundle this DU names is put
    // straight into its cached copy.
    testsupport::writeFile(platform::toHostPath(folderOf(named) + L"payload\\b.msi"), "b");
    testsupport::writeFile(platform::toHostPath(folderOf(named) + L"content.cab"), "kept: not the default bundle");

    // The first pass removes the bundles and shows that key and value match in any letter case.
    // The second pass finds them gone, logs that and still returns true; the "file doesn't exist"
    // line expected below can only come from it.
    for (const std::wstring policy : {L"RemoveDUBundles=ALL", L"removedubundles=all"}) {
        SCOPED_TRACE(std::string(policy.begin(), policy.end()));
        EXPECT_TRUE(applyPolicy(policy));
    }
    EXPECT_FALSE(exists(folderOf(plain) + L"content.msi"));
    EXPECT_FALSE(exists(folderOf(plain) + L"content.cab"));
    EXPECT_TRUE(exists(folderOf(plain) + L"seed.xml"));
    EXPECT_FALSE(exists(folderOf(named) + L"payload\\b.msi"));
    EXPECT_TRUE(exists(folderOf(named) + L"content.cab"));
    // A guid argument that is there but blank stops pruning for the whole DU, while a missing
    // argument does not.
    EXPECT_TRUE(exists(folderOf(blankGuid) + L"content.msi"));
    EXPECT_FALSE(exists(folderOf(noGuid) + L"content.msi"));  // no guid argument at all does not stop it
    EXPECT_TRUE(log.contains("Pruning DU Bundle: " + narrow(folderOf(plain)) + "content.msi"));
    EXPECT_TRUE(log.contains("Pruning DU Bundle failed - file doesn't exist: " + narrow(folderOf(plain)) + "content.msi"));
    EXPECT_TRUE(log.contains("Some uninstall actions do not specify a guid - skipping DU bundle pruning for: " +
                             narrow(folderOf(blankGuid))));
}

TEST_F(DUCachingPolicyTest, BundlesNamingOtherPlacesAreNeverRemoved) {
    struct Case {
        const char* name;
        std::string bundleArg;
        const char* logLine;
    };
    const Case cases[] = {
        {"other property", "[InstallDir]x.msi",
         "Multiple properties found, but can't use property resolver while pruning DU bundles.  Skipping pruning for: [InstallDir]x.msi"},
        {"parent folder", "[$du.dir]..\\..\\victim.msi", "Error: DU bundle does not name a file inside its DU folder"},
        {"absolute path", "C:\\victim.msi", "Error: DU bundle does not name a file inside its DU folder"},
        {"du.dir twice", "[$du.dir][$du.dir]x.msi", "Error: DU bundle does not name a file inside its DU folder"},
        {"a folder, not a file", "[$du.dir]actions", "Error: DU bundle is a folder, not a file; it is kept: "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own id, x0-4.0-core-nu, x1-4.0-core-nu and so on, so no
        // case meets the cached folder or seed of another.
        const DUSpec du{L"x" + std::to_wstring(n++) + L"-4.0-core-nu", L"1.0", c.bundleArg};
        cached(du);
        testsupport::writeFile(platform::toHostPath(L"C:\\victim.msi"), "v");
        testsupport::writeFile(platform::toHostPath(kCacheRoot + du.id + L"\\victim.msi"), "v");
        // The log grows over all cases and three of them expect the same line, so only a rise in
        // the count shows that this case logged it.
        const int before = log.count(c.logLine);
        EXPECT_TRUE(applyPolicy(L"removedubundles=all"));
        EXPECT_GT(log.count(c.logLine), before);
        EXPECT_TRUE(exists(L"C:\\victim.msi"));
        EXPECT_TRUE(exists(kCacheRoot + du.id + L"\\victim.msi"));
        EXPECT_TRUE(exists(folderOf(du) + L"actions\\Plenko.dll"));
        fs::remove_all(platform::toHostPath(kCacheRoot + du.id));  // the next case's lines are its own
    }
}

// The bundle files are found as the path mapping finds them, without regard to letter case; a
// link in a bundle's place goes itself, never what it leads to.
TEST_F(DUCachingPolicyTest, BundlesAreFoundWithoutRegardToCaseAndLinksGoThemselves) {
    const DUSpec cased{L"cased-4.0-core-nu", L"1.0", ""};
    const DUSpec linked{L"linked-4.0-core-nu", L"1.0", "[$du.dir]linked.msi"};
    for (const auto* du : {&cased, &linked}) cached(*du);
    const fs::path casedHost = platform::toHostPath(folderOf(cased));
    // Renamed after caching, so the names on disk differ from those the policy looks for. The log
    // still gives the name looked for, content.msi, not the one on disk.
    fs::rename(casedHost / "content.msi", casedHost / "Content.MSI");
    fs::rename(casedHost / "content.cab", casedHost / "CONTENT.cab");
    testsupport::writeFile(platform::toHostPath(L"C:\\elsewhere.msi"), "kept");
    fs::create_symlink(platform::toHostPath(L"C:\\elsewhere.msi"), platform::toHostPath(folderOf(linked)) / "linked.msi");

    EXPECT_TRUE(applyPolicy(L"removedubundles=all"));
    EXPECT_FALSE(fs::exists(casedHost / "Content.MSI"));
    EXPECT_FALSE(fs::exists(casedHost / "CONTENT.cab"));
    EXPECT_TRUE(log.contains("Pruning DU Bundle: " + narrow(folderOf(cased)) + "content.msi"));
    // symlink_status looks at the link itself. A plain exists would follow it, and would also
    // report a link left dangling as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(platform::toHostPath(folderOf(linked)) / "linked.msi")));
    EXPECT_EQ(testsupport::readFile(platform::toHostPath(L"C:\\elsewhere.msi")), "kept");
    EXPECT_TRUE(exists(folderOf(linked) + L"content.msi"));  // not the bundle this DU names
    EXPECT_FALSE(log.contains("Error"));
}

TEST_F(DUCachingPolicyTest, BadPolicyElementsAreLoggedAndPassedOver) {
    const DUSpec du{L"a-4.0-core-nu", L"1.0", ""};
    cached(du);
    struct Case {
        std::wstring policy;
        const char* logLine;  // nullptr: nothing logged at Error
    };
    // Elements are split at semicolons and empty ones are skipped. Keys are not trimmed, so a
    // leading blank makes a key unknown. Of duplicate keys the first counts: with
    // "removedubundles=none;RemoveDUBundles=all" the value none wins and the bundle stays.
    const Case cases[] = {
        {L"", nullptr},
        {L";;;", nullptr},
        {L"removedubundles=none", nullptr},
        {L" removedubundles=all", "Error: ApplyDUCachingPolicy(): Unrecognized policy element key:  removedubundles - ignoring."},
        {L"removedubundles=", "Error: ApplyDUCachingPolicy(): Invalid syntax for policy element: removedubundles= - expecting <key>=<value>"},
        {L"removedubundles", "Error: ApplyDUCachingPolicy(): Invalid syntax for policy element: removedubundles - expecting <key>=<value>"},
        {L"removedubundles=none;RemoveDUBundles=all",
         "Error: ApplyDUCachingPolicy(): Duplicate policy element key: removedubundles - ignoring all elements except for the first."},
        {L"removedubundles=some", "Error: ApplyDUCachingPolicy(): Unrecognized value for policy element key 'removedubundles' : 'some'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.policy.begin(), c.policy.end()));
        const int errorsBefore = log.count("Error: ");
        EXPECT_TRUE(applyPolicy(c.policy));
        if (c.logLine) EXPECT_TRUE(log.contains(c.logLine));
        else EXPECT_EQ(log.count("Error: "), errorsBefore);
        // Every case leaves the bundle in place, which is why one cached DU can serve all of them.
        EXPECT_TRUE(exists(folderOf(du) + L"content.msi"));
    }
    // A walk the policy asks for that cannot start is the only false result.
    InstallCache::Impl::ResetForTest();
    // The reset took away the cache path, but the fixture still holds the cache object, so the
    // call itself is valid and fails for want of a cache location.
    EXPECT_FALSE(applyPolicy(L"removedubundles=all"));
}

TEST_F(DUCachingPolicyTest, ACachedFolderThatHoldsNoDUIsReportedAndKept) {
    // The path has the id and revision levels of a cached DU, so the walk visits it, but there is
    // no seed.xml to read a DU from. The walk reports this and still counts as successful.
    testsupport::writeFile(platform::toHostPath(kCacheRoot + L"junk-4.0-core-nu\\1.0\\content.msi"), "m");
    EXPECT_TRUE(applyPolicy(L"removedubundles=all"));
    EXPECT_TRUE(log.contains("Error: No deployment unit could be parsed from cache folder: " + narrow(kCacheRoot) +
                             "junk-4.0-core-nu\\1.0\\"));
    EXPECT_TRUE(exists(kCacheRoot + L"junk-4.0-core-nu\\1.0\\content.msi"));
}

TEST_F(DUCachingPolicyTest, CheckPassesWhenEveryBundleIsThereAndLogsNothingForNoDUs) {
    const DUSpec du{L"a-4.0-core-nu", L"1.0", ""};
    cached(du);
    // The empty check has to come first: the log keeps its lines, so the absence of the "Checking"
    // line can be tested only before a check with a DU has run.
    EXPECT_TRUE(check({}));
    EXPECT_FALSE(log.contains("Checking install DUs for DU bundles."));
    EXPECT_TRUE(check({du}));
    EXPECT_TRUE(log.contains("Checking install DUs for DU bundles."));
    EXPECT_EQ(log.count("Error: "), 0);
}

TEST_F(DUCachingPolicyTest, MissingBundlesComeBackFromTheMediaOfTheSameRevision) {
    const DUSpec du{L"a-4.0-core-nu", L"1.0", ""};
    cached(du);
    ASSERT_TRUE(applyPolicy(L"removedubundles=all"));
    // Makes sure the bundle is really gone. Otherwise the check below would pass without restoring
    // anything.
    ASSERT_FALSE(exists(folderOf(du) + L"content.msi"));
    EXPECT_TRUE(check({du}));
    EXPECT_EQ(testsupport::readFile(platform::toHostPath(folderOf(du) + L"content.msi")), "msi of a-4.0-core-nu");
    EXPECT_EQ(testsupport::readFile(platform::toHostPath(folderOf(du) + L"content.cab")), "cab of a-4.0-core-nu");
    EXPECT_TRUE(log.contains("Restored DU bundle file from the install media: "));
}

TEST_F(DUCachingPolicyTest, MissingBundlesWithoutMediaStopTheRunWithAClearMessage) {
    const DUSpec du{L"a-4.0-core-nu", L"1.0", ""};
    cached(du);
    ASSERT_TRUE(applyPolicy(L"removedubundles=all"));
    struct Case {
        const char* name;
        // Media to search; empty for none. The package itself still holds the DU at revision 1.0
        // until the second case rewrites its seed as 2.0.
        std::wstring packageFolder;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no media given", L"", [] {}},
        {"media of another revision",
         kPackage,
         [&] { writeDUFolder(kPackage + L"dunit\\a-4.0-core-nu\\", {L"a-4.0-core-nu", L"2.0", ""}); }},
        {"media without the DU", L"C:\\other-media\\", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The seed in this folder may just have been rewritten under the same path. Forgetting the
        // folder makes the check read revision 2.0 from disk rather than rely on a model read
        // earlier.
        models->ForgetFolder(kPackage + L"dunit\\a-4.0-core-nu\\");
        EXPECT_FALSE(check({du}, c.packageFolder));
        EXPECT_TRUE(log.contains("Error: Missing DU bundle file: " + narrow(folderOf(du)) + "content.msi"));
        EXPECT_TRUE(log.contains("Error: The install media holding a-4.0-core-nu,1.0 are needed: make them available to "
                                 "the installer and run it again."));
        // A refused check leaves the cached copy as it was: media of the wrong revision supply no
        // bundle, and the rest of the DU is not removed.
        EXPECT_FALSE(exists(folderOf(du) + L"content.msi"));
        EXPECT_TRUE(exists(folderOf(du) + L"seed.xml"));
    }
}

TEST_F(DUCachingPolicyTest, AMissingBundleOfADUWithoutProductCodeIsOnlyLogged) {
    const DUSpec du{L"a-4.0-core-nu", L"1.0", "", "none"};
    cached(du);
    fs::remove(platform::toHostPath(folderOf(du) + L"content.msi"));
    // No media are given, so the bundle cannot come back, yet the check passes. With a guid the
    // same gap would stop the run; without one the DU is logged as improperly constructed and
    // passed over.
    EXPECT_TRUE(check({du}, L""));
    EXPECT_TRUE(log.contains("Error: InstallDUBundle action detected with empty/missing target argument 'guid'."));
    EXPECT_TRUE(log.contains("Error: Skipping assert/check for improperly constructed DU."));
}

TEST_F(DUCachingPolicyTest, BundlesTheCheckCannotResolveAreSkippedWithAReason) {
    const DUSpec other{L"a-4.0-core-nu", L"1.0", "[InstallDir]x.msi"};
    const DUSpec outside{L"b-4.0-core-nu", L"1.0", "[$du.dir]..\\x.msi"};
    cached(other);
    cached(outside);
    EXPECT_TRUE(check({other, outside}));
    EXPECT_TRUE(log.contains("Multiple properties found, but can't use property resolver while checking DU bundles.  "
                             "Skipping checking for: [InstallDir]x.msi"));
    EXPECT_TRUE(log.contains("Error: DU bundle does not name a file inside its DU folder; not checked: [$du.dir]..\\x.msi"));
    // Neither x.msi exists, but a bundle whose place cannot be resolved is not treated as missing,
    // so the run is not stopped for it.
    EXPECT_FALSE(log.contains("Missing DU bundle file"));
}

TEST_F(DUCachingPolicyTest, ADUWithoutFolderOrModelStopsTheRun) {
    const DUSpec unknown{L"u-4.0-core-nu", L"1.0", ""};
    EXPECT_FALSE(check({unknown}));
    EXPECT_TRUE(log.contains("Error: Couldn't get DU folder for target DU: u-4.0-core-nu,1.0"));
    // The first check failed because the state gave an empty folder for this DU. Now it names a
    // folder that does not exist, which takes the check one step further, to reading the seed,
    // where it fails again.
    inCache->add(revisioned(unknown), L"C:\\nowhere\\");
    EXPECT_FALSE(check({unknown}));
    EXPECT_TRUE(log.contains("Error: No deployment unit could be parsed from cache folder: C:\\nowhere\\"));
}

}  // namespace
