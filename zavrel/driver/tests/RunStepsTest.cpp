// RunStepsTest.cpp — the engine lock between real processes, the agent port test over a real
// loopback connection, DU-set differences, the end of a run and the restart request.
#include <zavrel/driver/EngineSpecialProperties.h>
#include <zavrel/driver/RunSteps.h>

#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/Path.h>

#include <platform/HostPath.h>
#include <platform/NamedMutex.h>
#include <platform/Registry.h>
#include <platform/RestartActions.h>

#include "DriverTestSupport.h"
#include "LogCapture.h"
#include "MutexChild.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <sys/stat.h>

namespace fs = std::filesystem;
namespace registry = platform::registry;

namespace {

// Builds the install data a run step needs without loading a package. The given values become the
// base properties, and one resolver with an empty table serves both lookups, so no short name
// resolves to a longer id.
std::shared_ptr<InstallData> makeInstallData(const std::shared_ptr<IMessageDialogProvider>& dialogs,
                                             const std::map<std::wstring, std::wstring>& values = {}) {
    auto data = std::make_shared<InstallData>(drivertest::EngineFolder::kFolder, L"C:\\Media\\", dialogs);
    auto base = std::make_shared<BasicPropertyBank>();
    for (const auto& [id, value] : values) base->setValue(id, value);
    data->SetBasePropBank(base);
    auto specials = std::make_shared<BasicPropertyBank>();
    specials->setValue(L"$zavrel$folder", drivertest::EngineFolder::kFolder);
    data->SetSpecialPropBank(specials);
    const auto resolver = std::make_shared<drivertest::TableResolver>();
    data->SetPropertyResolver(resolver);
    data->SetBaseStatePropertyResolver(resolver);
    return data;
}

// The fields are filled by position, and several have the same text type, so a changed order in
// EngineRunInfo could still compile. The folder is the one makeInstallData uses, so both point at
// the same engine.
EngineRunInfo runInfo() {
    return {L"true", drivertest::EngineFolder::kFolder, L"C:\\Logs\\", L"false", L"C:\\Logs\\user.errors.log"};
}

// ---------------------------------------------------------------------------------------------
// The engine lock

TEST(EngineMutexTest, LogsTheNameAndItsBytesAndKeepsASecondProcessOutUntilTheOwnerDies) {
    testsupport::TempSystemRoot root;
    const fs::path signals = root.path() / "signals";
    // The name is made by lowering the case, accented letters included, and turning each backslash
    // into an underscore, while the colon and the blank stay. The accented letters also put bytes
    // above 127 into the name for the log check below.
    const std::string name = InstallRootMutexName(L"C:\\Program Files\\\u00c9t\u00e9");
    ASSERT_EQ(name, "c:_program files_\xc3\xa9t\xc3\xa9");

    // A real second process holds the lock, because the process that owns the lock can take it
    // again and could not show the conflict by itself.
    testprograms::MutexChild otherEngine(name, signals);
    ASSERT_EQ(otherEngine.outcome(), "locked");
    {
        testsupport::LogCapture log(root.path());
        EXPECT_EQ(AcquireEngineMutex(name, L"root folder"), nullptr);
        const auto& lines = log.lines();
        // The exact count matters: the attempt, the bytes and the error, and nothing after the
        // refusal.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Attempting to get mutex with name: " + name);
        // The bytes are logged as signed numbers, so C3 appears as 195 - 256 = -61 and A9 as 169 -
        // 256 = -87.
        EXPECT_EQ(lines[1], "  Mutex name bytes: 99 58 95 112 114 111 103 114 97 109 32 102 105 108 101 115 95 -61 -87 116 "
                            "-61 -87");
        EXPECT_NE(lines[2].find("Error: Detected another engine running using the same root folder.  Aborting..."),
                  std::string::npos);
    }

    otherEngine.kill();  // a crashed engine leaves no lock behind
    testsupport::LogCapture log(root.path());
    const auto lock = AcquireEngineMutex(name, L"root folder");
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(log.contains("No other zavrel running under the same root folder.  Continuing..."));
    // The root lock is taken a second time after the second product sequence: the owner gets it.
    const auto again = AcquireEngineMutex(InstallRootMutexName(L"c:\\PROGRAM FILES\\\u00c9T\u00c9"), L"root folder");
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(testprograms::MutexChild(name, signals).outcome(), "busy");
    // Held until the run lets go of both.
    again->unlock();
    EXPECT_EQ(testprograms::MutexChild(name, signals).outcome(), "busy");
    lock->unlock();
    EXPECT_EQ(testprograms::MutexChild(name, signals).outcome(), "locked");
}

TEST(EngineMutexTest, InstalliverseAndRootNamesIgnoreLetterCase) {
    // Only the letter case changes here, since this id has no backslash to replace.
    EXPECT_EQ(InstalliverseMutexName(L"Quenex.Suite-4.0"), "quenex.suite-4.0");
    EXPECT_EQ(InstallRootMutexName(L"C:\\Tools\\Quenex\\"), InstallRootMutexName(L"c:\\tools\\quenex\\"));
    // The backslash at the end becomes an underscore of its own, so a folder has to be passed in
    // the same form each time for the names to agree.
    EXPECT_EQ(InstallRootMutexName(L"C:\\Tools\\Quenex\\"), "c:_tools_quenex_");
}

// The caller gets null just as it does when another engine holds the lock, so the run stops in
// either case. Only the log tells the two apart.
TEST(EngineMutexTest, ALockThatCannotBeMadeKeepsTheRunOut) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    // Two dots name the parent folder and cannot serve as the name of a lock. Error 123 is the
    // Windows code for an invalid name.
    EXPECT_EQ(AcquireEngineMutex("..", L"root folder"), nullptr);
    EXPECT_TRUE(log.contains("Could not create the lock for the root folder (error 123).  Aborting..."));
}

// ---------------------------------------------------------------------------------------------
// The agent port test

TEST(WendraPortTest, TheTestActionRunsInTheAgentAndFailsWithTheMessageWhenItCannot) {
    // Each row removes at most one part of the engine folder, so a failure can have only one
    // cause. The second flag of parts stands for the agent and the third for the port-test
    // library; empty braces leave the folder complete.
    const struct {
        const char* name;
        drivertest::EngineParts parts;
        bool passes;
        std::wstring title;
        std::wstring message;
    } cases[] = {
        {"complete engine folder", {}, true, L"", L""},
        {"no port-test library", {true, true, false}, false, L"#WendraPortNoLibraryTitle#", L"#WendraPortNoLibrary#"},
        {"no agent", {true, false, true}, false, L"#FatalError#", L"#WendraPortNotOpen#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is set up anew for each case and before the check runs, since the check looks
        // for its library and agent there. The log capture is given the same root.
        drivertest::EngineFolder engine(c.parts);
        testsupport::LogCapture log(engine.root());
        auto dialogs = std::make_shared<drivertest::RecordingDialogs>();
        EXPECT_EQ(CheckWendraPortsOpen(makeInstallData(dialogs), runInfo()), c.passes);
        // The path is logged before the outcome is known, so it is expected even in the case where
        // the library is not there.
        EXPECT_TRUE(log.contains("CheckWendraPortsOpen library path: C:\\Zavrel\\cobrix.dll"));
        if (c.passes) {
            EXPECT_TRUE(dialogs->shown.empty());
            // It ran in the agent, which reached the engine over the loopback connection.
            EXPECT_TRUE(log.contains("Found free listening port for action agent server: "));
            EXPECT_TRUE(log.contains("Server accepted Wendra connection"));
        } else {
            // A failure must give exactly one message, so a failed start must not be followed by a
            // second, more general one.
            ASSERT_EQ(dialogs->shown.size(), 1u);
            EXPECT_EQ(dialogs->shown[0].title, c.title);
            EXPECT_EQ(dialogs->shown[0].message, c.message);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// DU sets

TEST(DUSetDifferencesTest, EqualSetsLogNothingAndDifferencesAreListedBothWays) {
    // The text before the comma is the id and the number after it the revision; both show up in
    // the logged lists.
    const RevisionedID a(L"a-1-en-nu,1"), b(L"b-1-en-nu,1"), c(L"c-1-en-nu,2");
    {
        testsupport::LogCapture log;
        EXPECT_TRUE(LogDUSetDifferences({a, b}, {a, b}));
        EXPECT_TRUE(log.lines().empty());
    }
    testsupport::LogCapture log;
    // The first set is what the manifest marks as installed, the second what was calculated. Only
    // c is in one and not the other, so it leads the log as an error.
    EXPECT_FALSE(LogDUSetDifferences({a, b, c}, {a, b}));
    const std::vector<std::string> expected = {
        "Error: The following DUs are marked in the manifest as installed, but not calculated as installed: ",
        "Error:   c-1-en-nu,2",
        "The following DUs are marked in the manifest as installed: ",
        "  a-1-en-nu,1",
        "  b-1-en-nu,1",
        "  c-1-en-nu,2",
        "The following DUs are calculated as installed: ",
        "  a-1-en-nu,1",
        "  b-1-en-nu,1",
    };
    // The whole log is compared, order included. No set member was calculated without being
    // marked, so no heading for that direction may appear; after the difference come both sets in
    // full.
    EXPECT_EQ(log.lines(), expected);
    // The pair holds what only the first set has and then what only the second has. With nothing
    // in common, each side comes back whole.
    const auto [first, second] = CompareDUSets({a}, {b, c});
    EXPECT_EQ(first, std::vector<RevisionedID>{a});
    EXPECT_EQ(second, (std::vector<RevisionedID>{b, c}));
}

// ---------------------------------------------------------------------------------------------
// Cached properties

TEST(CachedPropertiesTest, OnlyTheRequiredDUsPropertiesLoadAndAProductWithoutDUsLoadsNone) {
    // The first half loads cached properties through a manifest holding one required and one
    // unrelated DU. The second uses a product with no DU at all and must still answer a bank.
    testsupport::TempSystemRoot root;
    const fs::path package = root.path() / "drives/c/Pkg";
    fs::create_directories(package);
    fs::copy(testsupport::samplePackageFolder(), package, fs::copy_options::recursive);
    auto manager = std::make_shared<InstallModelManager>();
    const PackageModels models = LoadPackageModels(*manager, L"C:\\Pkg\\");
    ASSERT_FALSE(models.products.empty());
    const auto product = models.products.front().product;
    const auto required = std::make_shared<DUSet>();
    InstallModelHelper::CollectRequiredDUsOfFeature(required, product->getRootFeature(), models.duIndex);
    ASSERT_FALSE(required->empty());
    // Any required DU will do, so the first is taken. Cached properties are stored under this id
    // without a revision.
    const std::wstring requiredRef = required->begin()->GetRefID().w_str();

    auto dialogs = std::make_shared<drivertest::RecordingDialogs>();
    bool existed = false;
    auto handle = InstalliverseHelper::OpenManifest(L"C:\\Root\\", makeInstallData(dialogs), manager,
                                                    L"quenex.suite-4.0", existed, false);
    ASSERT_NE(handle, nullptr);
    // Both entries have the same property name and differ in the DU they belong to, so only the DU
    // can decide which one is loaded.
    handle->GetCurrentManifest()->AddCachedDUProperty({requiredRef, L"Port", L"5432"});
    handle->GetCurrentManifest()->AddCachedDUProperty({L"unrelated.du-4.0-core", L"Port", L"1"});
    const auto bank = LoadCachedProperties(handle, product, models.duIndex);
    // A loaded property is named by the DU's id, a $ and the property's own name, which keeps
    // equal names from different DUs apart.
    EXPECT_EQ(bank->getValue(requiredRef + L"$Port"), L"5432");
    EXPECT_EQ(bank->getProperty(L"unrelated.du-4.0-core$Port"), nullptr);
    handle.reset();
    InstalliverseHelper::CloseManifestDBs(L"C:\\Root\\");

    // A product whose root feature needs no DU.
    testsupport::writeFile(root.path() / "drives/c/Bare/dunit/bare.product-4.0-core-nu/product.seed.xml",
                           R"(<productSeed><product id="Bare.Product-4.0-core-nu" type="core" revision="4.0.1.0"
         defaultObjectModel="64" productShortName="bare" installiverseId="bare.suite-4.0" schemaVersion="4"
         minimumZavrelVersion="4.0.0.0"><feature id="root"/></product>
       <productSequence/><productSequence/><productSequence/></productSeed>)");
    const PackageModels bare = LoadPackageModels(*manager, L"C:\\Bare\\");
    ASSERT_EQ(bare.products.size(), 1u);
    testsupport::LogCapture log(root.path());
    // No manifest handle is needed here: with no DU to look up, the answer is an empty bank before
    // any cached property is wanted. It is not null, so a caller can read from it directly.
    const auto empty = LoadCachedProperties(nullptr, bare.products.front().product, bare.duIndex);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getPropertyIds()->empty());
    EXPECT_TRUE(log.contains("No properties loaded from cache..."));
}

// ---------------------------------------------------------------------------------------------
// The end of a run

class FinishRunTest : public ::testing::Test {
protected:
    // Fatal gtest assertions need a function that returns void. A failure here ends only this
    // helper, not the test that called it. The root must end in a backslash, because the
    // manifest's path is appended directly.
    static void makeManifest(const std::wstring& root) {
        ASSERT_NE(SqliteManifest::GetSqliteManifest(root + L"InstallData\\Nembra.sqlite",
                                                    SqliteManifest::ManifestOpenType::OpenOrCreate, L"u"),
                  nullptr);
    }
    fs::path host(const std::string& relative) const { return root_.path() / "drives" / "c" / relative; }
    // This returns a value, so it cannot use a fatal assertion; a failed query is reported and the
    // test goes on with what was read.
    std::vector<std::wstring> restartRequests() const {
        std::vector<std::wstring> requests;
        EXPECT_EQ(platform::pendingRestartRequests(requests), 0u);
        return requests;
    }

    testsupport::TempSystemRoot root_;
    std::shared_ptr<drivertest::RecordingDialogs> dialogs_ = std::make_shared<drivertest::RecordingDialogs>();
};

TEST_F(FinishRunTest, TheRestartIsOfferedOnlyForATrueRebootPropertyAndRecordedOnlyOnYes) {
    // The answer is an index into the offered buttons: 0 is yes, 1 is no, and -1 picks neither.
    // The values cover the words taken as true and, among the others, an empty one and a number
    // other than 1.
    const struct {
        const char* value;
        bool asked;
        int answer;
    } cases[] = {{"yes", true, 0}, {"on", true, 0}, {"1", true, 1}, {"true", true, -1},
                 {"no", false, 0}, {"", false, 0},  {"2", false, 0}};
    // The cases share one system root, so requests add up instead of starting at zero. The count
    // reaches 2 after "yes" and "on" and must stay there for the rest.
    std::size_t expectedRequests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The dialogs belong to the fixture and are reused, so the message of the case before has
        // to go before the new ones are counted.
        dialogs_->shown.clear();
        dialogs_->answer = c.answer;
        const auto data = makeInstallData(dialogs_, {{InstallerConstants::InstallNeedsRebootPropertyId,
                                                      std::wstring(c.value, c.value + std::strlen(c.value))}});
        FinishRun(data, L"quenex.suite", false);
        ASSERT_EQ(dialogs_->shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(dialogs_->shown[0].title, L"#RebootRequired.title#");
            EXPECT_EQ(dialogs_->shown[0].message, L"#RebootRequired.message#");
            EXPECT_EQ(dialogs_->shown[0].values, (std::vector<std::wstring>{L"#Yes#", L"#No#"}));
            // Index 1 is the no button, so a restart takes a deliberate choice and is not the
            // default.
            EXPECT_EQ(dialogs_->shown[0].defaultValue, 1);
        }
        if (c.asked && c.answer == 0) ++expectedRequests;
        EXPECT_EQ(restartRequests().size(), expectedRequests);
    }
}

TEST_F(FinishRunTest, TheManifestIsCopiedOnlyIntoAPrivateLogFolder) {
    makeManifest(L"C:\\Root\\");
    // The two modes are 0700, where only the owner gets in, and 0755, where others may list and
    // read. They are set by chmod after the folder exists, so the process's umask has no say in
    // them.
    for (const bool privateFolder : {true, false}) {
        SCOPED_TRACE(privateFolder ? "private" : "shared");
        const std::string name = privateFolder ? "PrivateLogs" : "SharedLogs";
        fs::create_directories(host(name));
        ::chmod(host(name).c_str(), privateFolder ? 0700 : 0755);
        const auto data = makeInstallData(dialogs_, {{InstallerConstants::InstallDirPropertyId, L"C:\\Root\\"}});
        data->SetLogsFolder(L"C:\\" + std::wstring(name.begin(), name.end()) + L"\\");
        testsupport::LogCapture log;
        FinishRun(data, L"quenex.suite", false);
        // The copy must be there exactly when the folder is private. The run itself goes on either
        // way, and the shared folder only earns a line in the log.
        EXPECT_EQ(fs::exists(host(name + "/Nembra.sqlite")), privateFolder);
        if (privateFolder) {
            // The copy is compared byte for byte with the manifest in the install root, so a
            // partly written copy would show.
            EXPECT_EQ(testsupport::readFile(host(name + "/Nembra.sqlite")),
                      testsupport::readFile(host("Root/InstallData/Nembra.sqlite")));
        }
        EXPECT_EQ(log.contains("is not private to this user"), !privateFolder);
    }
}

// First a removal is tried on a root that must be refused, then on one that is accepted. The
// refused root comes first and must be left as it was.
TEST_F(FinishRunTest, ARemovedInstallationEmptiesOnlyARootTheGuardedCleanUpAccepts) {
    makeManifest(L"C:\\Root\\");
    testsupport::writeFile(host("Root/setup.exe"), "bootstrap");
    testsupport::writeFile(host("Windows/System32/kernel.dll"), "system");
    // The Windows folder gets a manifest of its own, so it looks like an install root from that
    // side. The refusal must rest on more than the manifest being there.
    makeManifest(L"C:\\Windows\\");
    {
        testsupport::LogCapture log;
        FinishRun(makeInstallData(dialogs_, {{InstallerConstants::InstallDirPropertyId, L"C:\\Windows\\"}}),
                  L"quenex.suite", true);
        EXPECT_TRUE(log.contains("Refusing to clean up install root C:\\Windows\\"));
    }
    EXPECT_TRUE(fs::exists(host("Windows/System32/kernel.dll")));
    // The manifest stays too: a refusal must stop the whole clean-up, not just spare the files
    // that were there before.
    EXPECT_TRUE(fs::exists(host("Windows/InstallData/Nembra.sqlite")));

    // The root's own engine copy, which the clean-up moves aside, goes with the end of the run,
    // and so does the next logon's command to remove it; the installer's keys go last.
    testsupport::writeFile(host("Root/InstallData/zavrel/Zavrel.exe"), "engine");
    // This key is set up so that its removal can be seen at the end. The registry calls answer 0
    // for success.
    ASSERT_EQ(registry::writeValue(registry::Hive::CurrentUser,
                                   L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\quenex.suite", L"Path",
                                   registry::Value::string(L"C:\\Root\\")),
              0u);
    FinishRun(makeInstallData(dialogs_, {{InstallerConstants::InstallDirPropertyId, L"C:\\Root\\"}}), L"quenex.suite",
              true);
    EXPECT_FALSE(fs::exists(host("Root/InstallData/Nembra.sqlite")));
    EXPECT_FALSE(fs::exists(host("Root/setup.exe")));
    const fs::path temp = platform::toHostPath(PocoWrapper::Path::temp());
    // This is the place the engine copy is moved to, so it shows that the copy was removed for
    // good and not just taken out of the root.
    EXPECT_FALSE(fs::exists(temp / "zavrel.temp"));
    std::vector<std::wstring> runOnce;
    (void)registry::enumValues(registry::Hive::LocalMachine, InstallerConstants::RunOnceRegistryKey, runOnce);
    // The call's own result is ignored, since only the list counts: no command may be left for the
    // next logon.
    EXPECT_TRUE(runOnce.empty());
    // Anything but 0 means that the key could not be opened, which is how its removal is seen
    // here.
    EXPECT_NE(registry::openKey(registry::Hive::CurrentUser,
                                L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\quenex.suite"),
              0u);
}

}  // namespace
