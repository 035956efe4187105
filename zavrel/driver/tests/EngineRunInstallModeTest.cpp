// EngineRunInstallModeTest.cpp — the middle of the engine run through the real engine program
// on the sample package in a temporary system root: the single-engine locks against a second
// process, the install mode decided from real manifests (the sample installed on C:\Root by a
// real transaction of the core's transaction program, or stopped in the middle of one), the
// stale transaction record, the relaunch of a newer or the installed engine (a stand-in that
// records what it was handed and exits with 7, or the real engine an install left in the root),
// and the feature selection's last exits.
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <platform/Registry.h>

#include "DriverTestSupport.h"

#include <MutexChild.h>
#include <RunProgram.h>
#include <ScopedEnvironmentVariable.h>
#include <SourceTree.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kAborted = 128 + 6;  // a failed assertion ends the process with SIGABRT
constexpr int kStandInCode = 7;    // what the stand-in installed engine exits with
const std::wstring kInstalliverse = L"quenex.suite-4.0";
const std::string kRootProperties = "'_$IsRootDirFinalized=true' 'InstallDir=C:\\Root\\'";
// The two facts of the machine that the sample's prerequisites read and the engine does not work
// out itself: without them no feature can be installed, and a run goes on through the install
// phase only with them.
const std::string kMachineFacts = " '$os.is64bit=true' '$os.freespace.installdir=enough' ";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// A copy of the sample package at C:\Packages\Sample\ of a fresh system root, and the
/// install root C:\Root\ that the tests fill through real transactions.
class EngineRunInstallModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        package = drivertest::copyBuiltSamplePackage(root.path());
        ASSERT_FALSE(package.empty()) << "the build lays out no sample package";
    }

    fs::path host(const std::string& relative) const { return root.path() / "drives/c" / relative; }

    struct Result {
        int code = -1;
        std::string log;      // the engine log (-l C:\logs)
        std::string standIn;  // what the stand-in installed engine recorded, when it ran
    };

    /// Runs the engine of the media with -engine, -bootstrapper, -l C:\logs and the arguments.
    Result runEngine(const std::string& arguments, const std::string& environment = "") {
        return run(environment + " " + (package / "zavrel/Zavrel").string() +
                   " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\' -l 'C:\\logs' " +
                   kMachineFacts + arguments);
    }

    Result run(const std::string& command) {
        const fs::path out = root.path() / "run.out";
        const fs::path standIn = root.path() / "standin.out";
        fs::remove(host("logs/zavrel.log"));
        fs::remove(standIn);
        const std::string full = "cd " + root.path().string() + " && ZAVREL_STANDIN_OUT=" + standIn.string() + " " +
                                 command + " > " + out.string() + " 2>&1";
        const int status = std::system(full.c_str());
        Result result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.log = testsupport::readFile(host("logs/zavrel.log"));
        // A run that reached the install phase moved its log into the install root (or back to
        // the temporary folder): the newest log of the machine is this run's.
        if (result.log.empty()) result.log = newestLog();
        if (result.log.empty()) result.log = testsupport::readFile(out);
        result.standIn = testsupport::readFile(standIn);
        return result;
    }

    /// Every engine log of the machine (a log moves with the install root), oldest first.
    std::string allLogs() const { return drivertest::engineLogsUnder(root.path() / "drives"); }

    std::string newestLog() const {
        fs::path newest;
        for (const auto& entry : fs::recursive_directory_iterator(root.path() / "drives"))
            if (entry.path().filename() == "zavrel.log" &&
                (newest.empty() || fs::last_write_time(entry.path()) > fs::last_write_time(newest)))
                newest = entry.path();
        return newest.empty() ? std::string() : testsupport::readFile(newest);
    }

    /// The sample packages where the transaction program reads them (C:\spkg\ and its second
    /// revision C:\spkg2\, each with stand-ins of the bundles its DUs install) and the library of
    /// test actions in C:\Zavrel\, as the core's sample transactions expect.
    void writeTransactionPackages() {
        const fs::path samples = testsupport::sourceTreeFolder() / "samples";
        fs::create_directories(host("Zavrel"));
        fs::copy_file(testprograms::buildFolder() / "libZavrelTestActions.so", host("Zavrel/libZavrelTestActions.so"),
                      fs::copy_options::overwrite_existing);
        for (const auto& [folder, overlay] : {std::pair{"spkg", ""}, std::pair{"spkg2", "upgrade"}}) {
            const fs::path target = host(folder);
            fs::remove_all(target);
            fs::create_directories(target);
            fs::copy(samples / "package", target, fs::copy_options::recursive);
            if (*overlay != '\0')
                fs::copy(samples / overlay, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            for (const auto& [du, bundle] : {std::pair{"reports.server-4.0-core-64", "reports.server.msi"},
                                             std::pair{"reports.server-4.0-core-32", "reports.server.msi"},
                                             std::pair{"reports.common-4.0-core-nu", "reports.common.msi"},
                                             std::pair{"quenex.reports.arp-4.0-core-nu", "quenex.reports.arp.msi"}})
                std::ofstream(target / "dunit" / du / bundle) << "bundle";
        }
    }

    /// One whole transaction of the sample on C:\Root ("sample-install", "sample-upgrade",
    /// "sample-uninstall") by the user "tester"; `killAtCommit` > 0 kills it as that SQLite
    /// commit lands. Answers the program's exit code.
    int transaction(const char* scenario, int killAtCommit = 0) {
        if (!fs::exists(host("spkg"))) writeTransactionPackages();
        testsupport::ScopedEnvironmentVariable chosen("ZAVREL_TEST_SCENARIO", scenario);
        const std::string kill = std::to_string(killAtCommit);
        testsupport::ScopedEnvironmentVariable killing("ZAVREL_TEST_KILL_AT_COMMIT",
                                                       killAtCommit > 0 ? kill.c_str() : nullptr);
        const int code = testprograms::runProgram(testprograms::buildFolder() / "zavrel_core_transaction_child",
                                                  {"whole"}, root.path() / "transaction.out", true)
                             .exitCode;
        // The installer "Path" that the sample's server configuration records in a real
        // transaction (the program's actions only keep a journal); the engine checks it after
        // each transaction of its own on this root.
        if (std::string(scenario) != "sample-uninstall") {
            std::wstring error;
            EXPECT_TRUE(WriteValueToRegistry(platform::registry::Hive::CurrentUser,
                                             GetInstalliverseRegistryKey(kInstalliverse), L"Path", L"C:\\Root\\", error));
        }
        return code;
    }

    /// The stand-in as the installed engine of C:\Root, with the engine version `version`.
    void installStandIn(const std::string& version = "4") {
        const fs::path folder = host("Root/InstallData/zavrel");
        fs::create_directories(folder);
        fs::remove(folder / "Zavrel");
        // A link: the stand-in finds its libraries beside its real file.
        fs::create_symlink(testprograms::buildFolder() / "zavrel_relaunch_standin", folder / "Zavrel");
        testsupport::writeFile(folder / "zavrel.version", version + "\n");
    }

    /// Runs the engine of C:\Root (the media's engine copied into C:\Root\InstallData\zavrel\,
    /// the product's page and validator libraries into its cached product folder) as a run
    /// launched from the install root, with -l C:\logs and the arguments.
    Result runRootEngine(const std::string& arguments, const std::string& environment = "") {
        layOutRootEngine();
        return run(environment + " " + host("Root/InstallData/zavrel/Zavrel").string() +
                   " -engine 'C:\\Root\\InstallData\\zavrel\\' -bootstrapper 'C:\\Root\\' -l 'C:\\logs' " +
                   kMachineFacts + arguments);
    }

    void layOutRootEngine() {
        if (fs::exists(host("Root/InstallData/zavrel/Zavrel"))) return;
        fs::copy(package / "zavrel", host("Root/InstallData/zavrel"),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::copy(package / "dunit/quenex.reports-4.0-core-nu/actions",
                 host("Root/InstallData/InstallCache/quenex.reports-4.0-core-nu/4.0.1.0/actions"),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    /// The media overlaid with the product's second revision.
    void upgradeMedia() {
        fs::copy(testsupport::sourceTreeFolder() / "samples/upgrade", package,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    testsupport::TempSystemRoot root;
    fs::path package;
};

}  // namespace

TEST_F(EngineRunInstallModeTest, AFirstInstallFallsBackToInstallModeWithoutRootLockOrManifest) {
    const Result result = runEngine("-q");
    EXPECT_EQ(result.code, 0) << result.log;
    for (const char* line :
         {"Attempting to get mutex with name: quenex.suite-4.0", "Install entries in manifest:\r\n", "  <none>",
          "  Product installed:                               false", "Falling back to install mode.",
          "Install Dir not finalized yet. This is normal for first time install. Check again later.",
          "Skip checking DUs installed in manifest vs. calculated from current state.",
          "Skip DU overlay since it isn't installing patch.", "Default object model from product model: 64"})
        EXPECT_TRUE(contains(result.log, line)) << line << "\n" << result.log;
    // No root lock before the features are known (the install phase takes it after sequence 2).
    const std::string middle = result.log.substr(0, result.log.find("Default object model from product model"));
    EXPECT_FALSE(contains(middle, "root folder")) << result.log;
    EXPECT_FALSE(contains(result.log, "Relaunching")) << result.log;
}

// A second process holds the installiverse's or the root's lock (the lock names as the engine
// forms them): the run ends at that lock; once the holder is gone the same run goes through.
TEST_F(EngineRunInstallModeTest, ALockHeldByAnotherProcessEndsTheRunUntilItIsGivenBack) {
    struct Case {
        const char* lock;
        const char* description;
    };
    for (const Case& c : {Case{"quenex.suite-4.0", "installiverse id"}, Case{"c:_root_", "root folder"}}) {
        SCOPED_TRACE(c.lock);
        // Each lock on a machine where nothing is installed yet.
        fs::remove_all(host("Root"));
        (void)DeleteRegistryKey(kInstalliverse);
        testprograms::MutexChild other(c.lock, root.path() / "signals");
        ASSERT_EQ(other.outcome(), "locked");
        Result result = runEngine("-q " + kRootProperties);
        EXPECT_EQ(result.code, 1) << result.log;
        EXPECT_TRUE(contains(result.log, std::string("Detected another engine running using the same ") +
                                             c.description + ".  Aborting..."))
            << result.log;
        EXPECT_TRUE(contains(result.log, "Another installation is running. Wait until it has finished")) << result.log;
        EXPECT_FALSE(contains(result.log, "Install entries in manifest:")) << result.log;
        other.release();
        result = runEngine("-q " + kRootProperties);
        EXPECT_EQ(result.code, 0) << result.log;
        EXPECT_TRUE(contains(result.log, "Falling back to install mode.")) << result.log;
    }
}

// Two real engines at once. The first, the root's own engine in a maintenance run, is held by
// its user inside both locks: the page of its second product sequence waits for a press that
// never comes (the script's "button wait"). Meanwhile a second engine for the same
// installiverse, and one of another installiverse for the same root, are refused. When the
// first engine dies there, the system gives both locks back, and the next engine goes through.
TEST_F(EngineRunInstallModeTest, TwoEnginesAtOnceTheSecondIsRefusedByEachLock) {
    ASSERT_EQ(transaction("sample-install"), 0) << testsupport::readFile(root.path() / "transaction.out");
    layOutRootEngine();
    // The other installiverse's media: the sample with its installiverse id changed.
    const fs::path other = host("Packages/Other");
    fs::copy(package, other, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path seed = other / "dunit/quenex.reports-4.0-core-nu/product.seed.xml";
    std::string text = testsupport::readFile(seed);
    text.replace(text.find("installiverseId=\"quenex.suite-4.0\""), 34, "installiverseId=\"quenex.other-4.0\"");
    testsupport::writeFile(seed, text);

    const fs::path script = root.path() / "pages.script";
    const fs::path pidFile = root.path() / "first.pid";
    // The scripted user presses nothing on the feature page: the engine waits there.
    testsupport::writeFile(script, "[SelectFeatures.dialog]\n");
    // The shell becomes the engine (exec), so the recorded process id is the engine's.
    const std::string command =
        "cd " + root.path().string() + " && echo $$ > " + pidFile.string() +
        " && export ZAVREL_UI_SCRIPT=" + script.string() + " && exec " + host("Root/InstallData/zavrel/Zavrel").string() +
        " -engine 'C:\\Root\\InstallData\\zavrel\\' -bootstrapper 'C:\\Root\\' -l 'C:\\logsA' "
        "-skipFirstSequenceDialogs -i quenex.reports-4.0-core-nu 'features=reports.server' " +
        kRootProperties + kMachineFacts + " > " + (root.path() / "first.out").string() + " 2>&1";
    std::atomic<int> firstCode{-1};
    std::thread first([&] {
        const int status = std::system(command.c_str());
        firstCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    });
    // The page comes only after the engine took both locks; the engine then waits for it.
    const auto shown = [&] {
        return contains(testsupport::readFile(host("logsA/zavrel.log")), "Showing dialog: SelectFeatures.dialog");
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!shown() && firstCode == -1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t firstPid = static_cast<pid_t>(std::atoi(testsupport::readFile(pidFile).c_str()));
    const auto stopFirst = [&] {
        if (firstCode == -1 && firstPid > 0) ::kill(firstPid, SIGKILL);
        first.join();
    };
    if (firstCode != -1 || !shown()) {
        stopFirst();
        FAIL() << "the first engine did not reach its page: " << testsupport::readFile(root.path() / "first.out");
    }
    const std::string firstLog = testsupport::readFile(host("logsA/zavrel.log"));
    EXPECT_TRUE(contains(firstLog, "Attempting to get mutex with name: quenex.suite-4.0")) << firstLog;
    EXPECT_TRUE(contains(firstLog, "Attempting to get mutex with name: c:_root_")) << firstLog;

    Result second = runRootEngine("-q -i quenex.reports-4.0-core-nu");
    EXPECT_EQ(second.code, 1) << second.log;
    EXPECT_TRUE(contains(second.log, "Detected another engine running using the same installiverse id.  Aborting..."))
        << second.log;
    second = run((other / "zavrel/Zavrel").string() +
                 " -engine 'C:\\Packages\\Other\\zavrel\\' -bootstrapper 'C:\\Packages\\Other\\' -l 'C:\\logs' -q " +
                 kRootProperties);
    EXPECT_EQ(second.code, 1) << second.log;
    EXPECT_TRUE(contains(second.log, "Attempting to get mutex with name: quenex.other-4.0")) << second.log;
    EXPECT_TRUE(contains(second.log, "Detected another engine running using the same root folder.  Aborting..."))
        << second.log;
    // Still waiting for its user: nothing the refused engines did ended it.
    EXPECT_EQ(firstCode, -1);

    stopFirst();
    EXPECT_EQ(firstCode, 128 + SIGKILL);
    second = runRootEngine("-q -i quenex.reports-4.0-core-nu 'features=reports.server' " + kRootProperties);
    EXPECT_EQ(second.code, 0) << second.log;
    EXPECT_FALSE(contains(second.log, "Detected another engine running")) << second.log;
}

// The install mode as the manifests of C:\Root (filled by real transactions) and the options
// decide it, with the relaunch each mode leads to: an engine of the media hands every mode
// but install and upgrade over to the installed engine, with the product id as the do-type's
// value and the first sequence's pages skipped.
TEST_F(EngineRunInstallModeTest, TheInstallModeAndTheRelaunchFollowTheManifest) {
    struct Case {
        const char* name;
        std::vector<const char*> transactions;  // run on C:\Root before the engine
        bool upgradeMedia;
        std::string arguments;
        std::vector<std::string> lines;
        int code;
        std::string handedOver;  // the do-type the stand-in got ("" when it did not run)
    };
    const std::vector<Case> cases = {
        {"silent install of the installed revision",
         {"sample-install"},
         false,
         "-q " + kRootProperties,
         {"  quenex.reports-4.0-core-nu\r\n", "  Product installed at current revision or higher: true",
          "product version already installed - maintenance mode detected",
          "The product quenex.reports-4.0-core-nu,4.0.1.0 is already installed in C:\\Root\\; nothing to change."},
         0,
         ""},
        {"maintenance",
         {"sample-install"},
         false,
         "-q 'features=reports.server' " + kRootProperties,
         {"product version already installed - maintenance mode detected",
          "Uninstalling, repair or maintenance - use installed product definition.  Relaunch required.",
          "Relaunching installed zavrel...", "Relaunching Zavrel.exe: C:\\Root\\InstallData\\zavrel\\Zavrel.exe"},
         kStandInCode,
         "arg:-i\narg:quenex.reports-4.0-core-nu\narg:-skipFirstSequenceDialogs\n"},
        {"modify request on an installed product",
         {"sample-install"},
         false,
         "-q -i quenex.reports-4.0-core-nu " + kRootProperties,
         {"product modify requested", "Automatically switch maintenance mode from modify mode.",
          "product version already installed - maintenance mode detected"},
         kStandInCode,
         "arg:-i\narg:quenex.reports-4.0-core-nu\narg:-skipFirstSequenceDialogs\n"},
        {"uninstall",
         {"sample-install"},
         false,
         "-q -u quenex.reports-4.0-core-nu " + kRootProperties,
         {"product uninstall requested", "Relaunch required."},
         kStandInCode,
         "arg:-u\narg:quenex.reports-4.0-core-nu\narg:-skipFirstSequenceDialogs\n"},
        {"repair",
         {"sample-install"},
         false,
         "-q -repair quenex.reports-4.0-core-nu " + kRootProperties,
         {"product repair requested", "Relaunch required."},
         kStandInCode,
         "arg:-repair\narg:quenex.reports-4.0-core-nu\narg:-skipFirstSequenceDialogs\n"},
        {"upgrade",
         {"sample-install"},
         true,
         "-q 'features=reports.server' " + kRootProperties,
         {"  Product installed at lower revision:             true",
          "product already installed at a lower revision - upgrade mode.",
          "Default object model from product model: 64"},
         0,
         ""},
        {"installed at a higher revision",
         {"sample-install", "sample-upgrade"},
         false,
         "-q " + kRootProperties,
         {"  Product installed at higher revision:            true", "Relaunching installed zavrel..."},
         kStandInCode,
         "arg:-i\narg:quenex.reports-4.0-core-nu\narg:-skipFirstSequenceDialogs\n"},
        {"modify request on a machine without the product",
         {},
         false,
         "-q -i quenex.reports-4.0-core-nu",
         {"product modify requested", "Falling back to install mode."},
         0,
         ""},
        {"uninstall of a product that is not installed",
         {},
         false,
         "-q -u quenex.reports-4.0-core-nu",
         {"Can't find product on system - aborting uninstall."},
         1,
         ""},
        {"repair of a product that is not installed",
         {},
         false,
         "-q -repair quenex.reports-4.0-core-nu",
         {"Can't find product on system - aborting uninstall."},
         1,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(host("Root"));
        // A case without a root of its own installs into the default one, where the media's
        // engine would find the product again.
        fs::remove_all(host("Program Files"));
        fs::remove_all(package);
        SetUp();
        for (const char* scenario : c.transactions)
            ASSERT_EQ(transaction(scenario), 0) << testsupport::readFile(root.path() / "transaction.out");
        if (!c.transactions.empty()) installStandIn();
        if (c.upgradeMedia) upgradeMedia();
        const Result result = runEngine(c.arguments);
        EXPECT_EQ(result.code, c.code) << result.log;
        for (const auto& line : c.lines) EXPECT_TRUE(contains(result.log, line)) << line << "\n" << result.log;
        if (c.handedOver.empty()) {
            EXPECT_TRUE(result.standIn.empty()) << result.standIn;
        } else {
            EXPECT_TRUE(contains(result.standIn,
                                 "arg:-engine\narg:C:\\Root\\InstallData\\zavrel\\\n"
                                 "arg:-bootstrapper\narg:C:\\Packages\\Sample\\\narg:-l\narg:C:\\logs\\\n" +
                                     c.handedOver))
                << result.standIn;
            // The properties go over in the private file.
            EXPECT_TRUE(contains(result.standIn, "prop:installdir=C:\\Root\\")) << result.standIn;
        }
    }
}

// A transaction of "tester" stopped in the middle (killed as one of its SQLite commits lands):
// another user is refused; the same user (letter case aside) is asked, and Yes hands the run
// over as a resume of the recorded product from the install root, without the properties of
// the command line and without -r (a silent run stays silent); a silent run takes Yes without
// waiting; No ends the run.
TEST_F(EngineRunInstallModeTest, ATransactionLeftInProgressIsOfferedForResumeToItsUserOnly) {
    // Commit 14 of the program's 20 falls among the sequence elements, an element in progress.
    ASSERT_EQ(transaction("sample-install", 14), 128 + 9);
    installStandIn();
    testsupport::writeFile(host("answers.txt"), "ServerPort=7002\n");
    const std::string arguments = kRootProperties + " ServerPort=7001";
    struct Case {
        const char* name;
        std::string options;
        std::string environment;
        std::vector<std::string> lines;
        int code;
        bool handedOver;
    };
    // The scripted user of an interactive run takes the pages as they are (the root stays C:\Root).
    testsupport::writeFile(root.path() / "pages.script",
                           "[ShowWelcomeScreen.dialog]\nclick 4000\n[ChooseInstallDir.dialog]\nclick 4000\n");
    const std::string script = "ZAVREL_UI_SCRIPT=" + (root.path() / "pages.script").string();
    const std::vector<Case> cases = {
        {"another user",
         "-q",
         "USERNAME=someone",
         {"In-progress transaction detected. ", "An installation that another user started did not finish."},
         1,
         false},
        {"the same user, silent: Yes by default",
         "-q",
         "USERNAME=TESTER",
         {"Detected in-progress transaction, but not running in resume mode.",
          "Discarding command-line properties (if any) and relaunching in resume mode.",
          "Relaunching installed zavrel..."},
         kStandInCode,
         true},
        {"the same user with a response file (silent): Yes",
         "-r 'C:\\answers.txt'",
         "USERNAME=tester",
         {"Relaunching installed zavrel..."},
         kStandInCode,
         true},
        {"the same user answers No",
         "",
         "USERNAME=tester ZAVREL_MESSAGE_BOX_ANSWER=1 " + script,
         {"An earlier installation did not finish. Resume it now?", "Elected not to resume.  Exiting."},
         2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = runEngine(c.options + " " + arguments, c.environment);
        EXPECT_EQ(result.code, c.code) << result.log;
        for (const auto& line : c.lines) EXPECT_TRUE(contains(result.log, line)) << line << "\n" << result.log;
        EXPECT_EQ(!result.standIn.empty(), c.handedOver) << result.standIn;
        if (!c.handedOver) continue;
        EXPECT_TRUE(contains(result.standIn,
                             "arg:-engine\narg:C:\\Root\\InstallData\\zavrel\\\narg:-bootstrapper\n"
                             "arg:C:\\Root\\\narg:-l\narg:C:\\logs\\\n"))
            << result.standIn;
        EXPECT_TRUE(
            contains(result.standIn, "arg:-resume\narg:quenex.reports-4.0-core-nu\narg:-skipFirstSequenceDialogs\n"))
            << result.standIn;
        EXPECT_FALSE(contains(result.standIn, "arg:-r\n")) << result.standIn;
        // A run silent by its response file stays silent without it: the resumed run must not
        // wait for a user that an unattended run does not have.
        EXPECT_TRUE(contains(result.standIn, "arg:-q\n")) << result.standIn;
        EXPECT_FALSE(contains(result.standIn, "serverport")) << result.standIn;
    }
    // Nothing of the stopped transaction was touched: it is still there to resume.
    EXPECT_TRUE(contains(runEngine("-q " + arguments, "USERNAME=someone").log, "In-progress transaction detected. "));
}

// "LastTransactionPath" names a root whose manifest records no transaction: an empty manifest
// is removed with the record and the run goes on as a first install there, without the root's
// lock; a manifest that holds an installed product is kept with the record (a warning, never
// an assertion), and the run goes on with that product installed.
TEST_F(EngineRunInstallModeTest, AStaleTransactionRecordIsCleanedOnlyOverAnEmptyManifest) {
    fs::create_directories(host("Root/InstallData"));
    {
        bool existed = false;
        auto data = std::make_shared<InstallData>(L"C:\\Packages\\Sample\\zavrel\\", L"C:\\Packages\\Sample\\",
                                                  CreateMessageDialogProvider(true));
        ASSERT_NE(InstalliverseHelper::OpenManifest(L"C:\\Root\\", data, std::make_shared<InstallModelManager>(),
                                                    kInstalliverse, existed, false),
                  nullptr);
        InstalliverseHelper::CloseManifestDBs(L"C:\\Root\\");
    }
    ASSERT_TRUE(WriteLastTransactionPath(kInstalliverse, L"C:\\Root\\"));
    Result result = runEngine("-q");
    EXPECT_EQ(result.code, 0) << result.log;
    for (const char* line :
         {"Resetting install root based on last transaction registry key to: C:\\Root\\",
          "Key written for transaction in progress, but no registered transaction and no previously "
          "installed product.",
          "Assuming install operation was aborted before start of transaction.  Deleting manifest "
          "files...",
          "Falling back to install mode.",
          "Install Dir not finalized yet. This is normal for first time install. Check again later."})
        EXPECT_TRUE(contains(result.log, line)) << line << "\n" << result.log;
    // The first install of that root then made a manifest of its own there, with the product.
    EXPECT_TRUE(contains(result.log, "Opening manifest...")) << result.log;
    EXPECT_TRUE(contains(result.log, "Done checking DUs installed in manifest vs. calculated from target state."))
        << result.log;
    EXPECT_EQ(ReadLastTransactionPath(kInstalliverse), L"");

    fs::remove_all(host("Root"));
    ASSERT_EQ(transaction("sample-install"), 0) << testsupport::readFile(root.path() / "transaction.out");
    installStandIn();
    ASSERT_TRUE(WriteLastTransactionPath(kInstalliverse, L"C:\\Root\\"));
    // A feature list: a change asked of the installed product, which the installed engine makes.
    result = runEngine("-q 'features=reports.server'");
    EXPECT_EQ(result.code, kStandInCode) << result.log;
    EXPECT_TRUE(contains(result.log, "is not empty; it is left in place.")) << result.log;
    EXPECT_TRUE(contains(result.log, "product version already installed - maintenance mode detected")) << result.log;
    EXPECT_TRUE(fs::exists(host("Root/InstallData/Nembra.sqlite")));
    // The run (handed over to the stand-in) leaves no transaction unfinished there: its record
    // goes with its end, as every run's does.
    EXPECT_EQ(ReadLastTransactionPath(kInstalliverse), L"");
}

// A root that is fixed but holds no product yet, whose engine is newer than the media's: the
// run is handed over as it was asked (no do-type added), and the installed engine's exit code
// is the run's. An installed engine that is not newer lets the run go on.
TEST_F(EngineRunInstallModeTest, ANewerInstalledEngineTakesTheRunOverAndItsExitCodeIsTheRuns) {
    installStandIn("500");
    // Both locks are given up before the installed engine starts, so that it can take them.
    Result result = runEngine("-q " + kRootProperties, "ZAVREL_STANDIN_LOCKS=quenex.suite-4.0,c:_root_");
    EXPECT_EQ(result.code, kStandInCode) << result.log;
    EXPECT_TRUE(contains(result.standIn, "lock:quenex.suite-4.0=taken\nlock:c:_root_=taken\n")) << result.standIn;
    EXPECT_TRUE(contains(result.log, "Falling back to install mode.")) << result.log;
    EXPECT_TRUE(contains(result.log, "Installed Zavrel is newer. Relaunch required.")) << result.log;
    EXPECT_EQ(result.standIn.rfind("arg:-engine\narg:C:\\Root\\InstallData\\zavrel\\\narg:-bootstrapper\n"
                                   "arg:C:\\Packages\\Sample\\\narg:-l\narg:C:\\logs\\\narg:-skipFirstSequenceDialogs\n"
                                   "arg:-q\n",
                                   0),
              0u)
        << result.standIn;

    installStandIn("4");
    result = runEngine("-q " + kRootProperties);
    EXPECT_EQ(result.code, 0) << result.log;
    EXPECT_FALSE(contains(result.log, "Relaunching")) << result.log;
    EXPECT_TRUE(result.standIn.empty());
}

// An empty feature list leaves nothing to install: the run ends, unless a hidden child of the
// root that installs by default and has DUs on the media can be taken instead.
TEST_F(EngineRunInstallModeTest, AnEmptyFeatureSelectionFallsBackToAHiddenDefaultFeatureOrEnds) {
    Result result = runEngine("-q 'features='");
    EXPECT_EQ(result.code, 1) << result.log;
    EXPECT_TRUE(contains(result.log,
                         "No features set to install from feature list.  Attempting to set hidden "
                         "default-install features which are children of the root feature to install..."))
        << result.log;
    EXPECT_TRUE(contains(result.log, "No features to install.  Exiting...")) << result.log;

    // The server feature hidden and installed by default.
    const fs::path seed = package / "dunit/quenex.reports-4.0-core-nu/product.seed.xml";
    std::string text = testsupport::readFile(seed);
    const std::string server = "<feature id=\"reports.server\"";
    text.replace(text.find(server), server.size(), server + " display=\"hidden\" defaultState=\"install\"");
    testsupport::writeFile(seed, text);
    result = runEngine("-q 'features='");
    EXPECT_EQ(result.code, 0) << result.log;
    EXPECT_TRUE(contains(result.log, "No features set to install from feature list.")) << result.log;
    EXPECT_FALSE(contains(result.log, "No features to install.  Exiting...")) << result.log;
    EXPECT_TRUE(contains(result.log, "Default object model from product model: 64")) << result.log;
}

// The engine of the install root needs no relaunch for a maintenance run: it compares the manifest with the computed
// state and builds the installed product's target (a modify, not the product added a second time).
TEST_F(EngineRunInstallModeTest, AMaintenanceRunOfTheRootsOwnEngineGoesOnToTheFeatures) {
    ASSERT_EQ(transaction("sample-install"), 0) << testsupport::readFile(root.path() / "transaction.out");
    const Result result =
        runRootEngine("-q -i quenex.reports-4.0-core-nu 'features=reports.server' " + kRootProperties);
    EXPECT_EQ(result.code, 0) << result.log;
    for (const char* line :
         {"Zavrel launch has happened from existing INSTALLDIR", "product modify requested",
          "product version already installed - maintenance mode detected",
          "Uninstalling, repair or maintenance - already using installed product definition.  Relaunch not required.",
          "Checking DUs installed in manifest vs. calculated from current state.",
          "Done checking DUs installed in manifest vs. calculated from current state.",
          "Default object model from product model: 64"})
        EXPECT_TRUE(contains(result.log, line)) << line << "\n" << result.log;
    EXPECT_FALSE(contains(result.log, "Product already in install state.")) << result.log;
    EXPECT_FALSE(contains(result.log, "Relaunching")) << result.log;
}

// A patch of the installed sample (samples/patch: its product beside the sample's, with the
// sample's pages, and its "vunit" folder on the media): the newer variant of the cached 64-bit
// server is overlaid onto the install cache once; a second run finds the cache up to date.
TEST_F(EngineRunInstallModeTest, APatchOverlaysItsNewerDUVariantsOntoTheInstallCacheOnce) {
    ASSERT_EQ(transaction("sample-install"), 0) << testsupport::readFile(root.path() / "transaction.out");
    const fs::path patch = testsupport::sourceTreeFolder() / "samples/patch";
    const fs::path product = package / "dunit/quenex.reports.patch-4.0-core-nu";
    fs::copy(package / "dunit/quenex.reports-4.0-core-nu", product,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::rename(product / "setup.ui.framework/uitext/reports", product / "setup.ui.framework/uitext/reportspatch");
    std::string seed = testsupport::readFile(patch / "dunit/quenex.reports.patch-4.0-core-nu/product.seed.xml");
    seed.insert(seed.rfind("</productSeed>"), "  <productSequence/>\n  <productSequence/>\n  <productSequence/>\n");
    testsupport::writeFile(product / "product.seed.xml", seed);
    fs::copy(patch / "vunit", package / "vunit", fs::copy_options::recursive);
    const std::string arguments = "-q -i quenex.reports.patch-4.0-core-nu " + kRootProperties;
    const fs::path cached = host("Root/InstallData/InstallCache/reports.server-4.0-core-64/4.0.1.5");
    ASSERT_FALSE(fs::exists(cached / "actions/hotfix.txt"));

    Result result = runEngine(arguments);
    EXPECT_EQ(result.code, 0) << result.log;
    for (const char* line :
         {"Falling back to install mode.", "Installing patch: checking vdunit for du cache overlay...",
          "Found vunit folder under C:\\Packages\\Sample\\vunit\\",
          "Successfully overlaid du from C:\\Packages\\Sample\\vunit\\reports.server-4.0-core-64\\ to "
          "C:\\Root\\InstallData\\InstallCache\\reports.server-4.0-core-64\\4.0.1.5\\",
          "Detected componentized patch (only DUs in patch instances will be considered for patching).",
          "Default object model from product model: 64"})
        EXPECT_TRUE(contains(result.log, line)) << line << "\n" << result.log;
    EXPECT_TRUE(fs::exists(cached / "actions/hotfix.txt"));

    // The first run installed the patch: a second one is a maintenance run, which the media's
    // engine hands over to the installed one, and which overlays nothing again. (Its logs move
    // with the run: the first run's are removed, so that every log left is the second's.)
    for (const auto& entry : fs::recursive_directory_iterator(root.path() / "drives"))
        if (entry.path().filename() == "zavrel.log") fs::remove(entry.path());
    result = runEngine(arguments);
    const std::string logs = allLogs();
    EXPECT_EQ(result.code, 0) << logs;
    EXPECT_TRUE(contains(logs, "product version already installed - maintenance mode detected")) << logs;
    EXPECT_TRUE(contains(logs, "Relaunching installed zavrel...")) << logs;
    EXPECT_FALSE(contains(logs, "Successfully overlaid du from")) << logs;
}

// The run a resume hands over (the root's engine, -resume): the transaction stopped in the
// middle is recovered, the mode stays unknown, and the features follow the transaction's delta
// whatever the feature list says.
TEST_F(EngineRunInstallModeTest, AResumedRunTakesItsFeaturesFromTheStoppedTransaction) {
    // Commit 14 of the program's 20 falls among the sequence elements, an element in progress.
    ASSERT_EQ(transaction("sample-install", 14), 128 + 9);
    const Result result = runRootEngine(
        "-q -resume quenex.reports-4.0-core-nu 'features=reports.samples' " + kRootProperties, "USERNAME=tester");
    EXPECT_EQ(result.code, 0) << result.log;
    for (const char* line :
         {"Install entries in manifest:\r\n", "  <none>", "In-progress transaction detected. ", "Resuming install.",
          "In-progress transaction detected.  Ignoring feature list.",
          "Changing state of feature reports.server to: Install", "Default object model from product model: 64"})
        EXPECT_TRUE(contains(result.log, line)) << line << "\n" << result.log;
    EXPECT_FALSE(contains(result.log, "Detected in-progress transaction, but not running in resume mode."))
        << result.log;
    EXPECT_FALSE(contains(result.log, "Could not find product install entry in current install state.")) << result.log;
}

// An uninstall started from the media: the media's engine hands the run over to the engine
// the install left in the root, which gets the media's command-line properties (the install
// root, the machine's facts) through the private file and removes the product.
TEST_F(EngineRunInstallModeTest, AnUninstallStartedFromTheMediaIsDoneByTheInstalledEngine) {
    Result result = runEngine("-q " + kRootProperties);
    ASSERT_EQ(result.code, 0) << result.log;
    ASSERT_TRUE(fs::exists(host("Root/InstallData/Nembra.sqlite"))) << result.log;
    ASSERT_TRUE(fs::exists(host("Root/InstallData/zavrel/Zavrel"))) << result.log;

    result = runEngine("-q -u quenex.reports-4.0-core-nu " + kRootProperties);
    const std::string logs = allLogs();
    EXPECT_EQ(result.code, 0) << logs;
    for (const char* line :
         {"Uninstalling, repair or maintenance - use installed product definition.  Relaunch required.",
          "Relaunching installed zavrel...", "Command-line properties handed over by the launching engine: ",
          "Uninstalling, repair or maintenance - already using installed product definition.  Relaunch not required."})
        EXPECT_TRUE(contains(logs, line)) << line << "\n" << logs;
    EXPECT_FALSE(fs::exists(host("Root/InstallData/Nembra.sqlite"))) << logs;
    EXPECT_EQ(ReadLastTransactionPath(kInstalliverse), L"");
    // No property file is left behind in the temporary folder.
    for (const auto& entry : fs::recursive_directory_iterator(root.path() / "drives"))
        EXPECT_NE(entry.path().filename(), "properties") << entry.path();
}
