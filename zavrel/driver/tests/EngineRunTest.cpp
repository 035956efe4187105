// EngineRunTest.cpp — the engine program run as a real process on a copy of the sample install
// package (as the build lays it out) in a temporary system root, through `setup` and directly:
// the early ends of the start-up, each with its log line and exit code, and the first product
// sequence run silently and with the scripted user of its pages.
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/driver/SetupPathUtil.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <platform/Registry.h>

#include "DriverTestSupport.h"

#include <ScopedEnvironmentVariable.h>
#include <SourceTree.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kAborted = 128 + 6;  // a failed assertion ends the process with SIGABRT
// The two facts of the machine that the sample's prerequisites read and the engine does not work
// out itself; without them no feature of the sample can be installed.
const std::string kMachineFacts = " '$os.is64bit=true' '$os.freespace.installdir=enough'";

/// A copy of the sample package at C:\Packages\Sample\ of a fresh system root.
class EngineRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        package = drivertest::copyBuiltSamplePackage(root.path());
        ASSERT_FALSE(package.empty()) << "the build lays out no sample package";
    }

    struct Result {
        int code = -1;
        std::string output;
        std::string log;  // the engine log of a direct run (-l C:\logs)
    };

    /// Runs `setup` from the package with the arguments (a shell text), in the system root.
    Result runSetup(const std::string& arguments, const std::string& environment = "") {
        return run(environment + " " + (package / "setup").string() + " " + arguments, false);
    }
    /// Runs the engine directly with -engine and -bootstrapper of the package, -l C:\logs and
    /// the arguments; `withFolders` false leaves out -engine.
    Result runEngine(const std::string& arguments, const std::string& environment = "", bool withEngine = true) {
        std::string command = environment + " " + (package / "zavrel/Zavrel").string();
        if (withEngine) command += " -engine 'C:\\Packages\\Sample\\zavrel\\'";
        command += " -bootstrapper 'C:\\Packages\\Sample\\' -l 'C:\\logs' " + arguments;
        return run(command, true);
    }

    /// Runs a shell command in the system root; the engines it starts echo their whole log, so
    /// that `output` holds the log lines these tests look for.
    Result run(const std::string& command, bool readLog) {
        const fs::path out = root.path() / "run.out";
        const fs::path log = root.path() / "drives/c/logs/zavrel.log";
        fs::remove(log);
        const std::string full =
            "cd " + root.path().string() + " && export ZAVREL_ECHO_LOG=1 && " + command + " > " + out.string() + " 2>&1";
        const int status = std::system(full.c_str());
        Result result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.output = testsupport::readFile(out);
        if (readLog) result.log = testsupport::readFile(log);
        return result;
    }

    testsupport::TempSystemRoot root;
    fs::path package;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(EngineRunTest, EarlyEndsOfTheStartUpLogTheirLineAndExitWithTheirCode) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& package)> prepare;
        std::string arguments;
        std::string environment;
        bool withEngine;
        std::string line;
        int code;
    };
    const fs::path prime = "dunit/setup.core.prime-4.0-core-nu";
    const std::vector<Case> cases = {
        {"command-line error", nullptr, "-bogus", "", true, "Usage:", 1},
        {"no -engine", nullptr, "-q", "", false, "Missing required parameter -engine or -bootstrapper.  Exiting...",
         kAborted},
        {"two do-types", nullptr, "-q -i a-4.0-core-nu -u a-4.0-core-nu", "", true,
         "Assert(NoInstallTypeArg || OnlyOneInstallTypeArg) failed", 3},
        {"no product id", [](const fs::path& p) { fs::remove(p / "setup.ini"); }, "-q", "", true,
         "Product id could not be determined.  Exiting...", 1},
        {"no product DU", nullptr, "-q -i quenex.missing-4.0-core-nu", "", true,
         "Product du dir could not be determined.  Exiting...", 1},
        {"engine too old", [](const fs::path& p) { testsupport::writeFile(p / "zavrel/zavrel.version", "3\n"); }, "-q",
         "", true, "Installer too old", 1},
        {"no setup core prime DU", [&](const fs::path& p) { fs::remove_all(p / prime); }, "-q", "", true,
         "The run ended by an exception: installer error code", 3},
        {"two root sequences",
         [](const fs::path& p) {
             const fs::path file = p / "dunit/quenex.reports-4.0-core-nu/productsequences.xml";
             std::string text = testsupport::readFile(file);
             const auto last = text.rfind("<productSequence>");
             text.erase(last, text.find("</productSequence>", last) + 18 - last);
             testsupport::writeFile(file, text);
         },
         "-q", "", true, "Expecting three product sequences, got 2.", 1},
        {"product sequences file that does not parse",
         [](const fs::path& p) {
             const fs::path file = p / "dunit/quenex.reports-4.0-core-nu/productsequences.xml";
             const std::string text = testsupport::readFile(file);
             testsupport::writeFile(file, text.substr(0, text.size() / 2));
         },
         "-q", "", true, "Damaged seed file C:\\Packages\\Sample\\dunit\\quenex.reports-4.0-core-nu\\productsequences.xml", 1},
        {"DU seed without its deploymentUnit element",
         [](const fs::path& p) {
             const fs::path file = p / "dunit/reports.common-4.0-core-nu/seed.xml";
             std::string text = testsupport::readFile(file);
             const auto start = text.find("<deploymentUnit");
             const auto end = text.find("</deploymentUnit>", start);
             text.erase(start, (end == std::string::npos ? text.find("/>", start) + 2 : end + 17) - start);
             testsupport::writeFile(file, text);
         },
         "-q", "", true, "the seed has no 'deploymentUnit' element", 1},
        {"response file missing", nullptr, "-r 'C:\\nope.txt'", "", true, "The response file was not found:", 1},
        {"resume after cache cancelled",
         [](const fs::path& p) { testsupport::writeFile(p / "cache.txt", "a=b\n"); },
         "-resume_after_cache 'C:\\Packages\\Sample\\cache.txt'", "ZAVREL_MESSAGE_BOX_ANSWER=1", true,
         "Resume after cache is canceled by the user", 2},
        {"skipFirstSequenceDialogs without manifest", nullptr, "-q -skipFirstSequenceDialogs", "", true,
         "Flag -skipFirstProductSequence is specified but no manifest is found under provided InstallDir.", 1},
        {"no port-test library", [](const fs::path& p) { fs::remove(p / "zavrel/libcobrix.so"); }, "-q", "", true,
         "A library of the installer is missing.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(package);
        SetUp();
        if (c.prepare) c.prepare(package);
        const Result result = runEngine(c.arguments, c.environment, c.withEngine);
        EXPECT_EQ(result.code, c.code) << result.output;
        EXPECT_TRUE(contains(result.output, c.line)) << result.output;
        if (c.code != 1 || c.line != "Usage:") {
            // Every run that got as far as its log wrote the end there too.
            EXPECT_TRUE(contains(result.log, "Writing to log file: ") || contains(result.output, "Writing to log file: "));
        }
    }
}

TEST_F(EngineRunTest, AMissingEngineFolderIsReportedAfterTheLogIsOpen) {
    const Result result = runEngine("-q", "", false);
    EXPECT_EQ(result.code, kAborted);
    const auto logged = result.output.find("Writing to log file: C:\\logs\\zavrel.log");
    const auto asserted = result.output.find("Missing required parameter -engine or -bootstrapper.  Exiting...");
    ASSERT_NE(logged, std::string::npos) << result.output;
    ASSERT_NE(asserted, std::string::npos) << result.output;
    EXPECT_LT(logged, asserted);
    EXPECT_TRUE(contains(result.log, "Assert(false) failed in file main line 900")) << result.log;
}

TEST_F(EngineRunTest, SetupPassesTheEnginesExitCodeOn) {
    testsupport::writeFile(package / "cache.txt", "a=b\n");
    Result result =
        runSetup("-resume_after_cache 'C:\\Packages\\Sample\\cache.txt'", "ZAVREL_MESSAGE_BOX_ANSWER=1");
    EXPECT_EQ(result.code, 2) << result.output;

    fs::remove(package / "setup.ini");
    result = runSetup("-q");
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.output, "launchCmd: ")) << result.output;
    EXPECT_TRUE(contains(result.output, "Zavrel launch from install media")) << result.output;
    EXPECT_TRUE(contains(result.output, "Product id could not be determined.  Exiting...")) << result.output;
}

// A drive D: of 1 MB (a tmpfs mounted at the drive's folder): the log has too little room.
// Needs the right to mount; skipped without it.
TEST_F(EngineRunTest, TooLittleFreeSpaceForTheLogEndsTheRunWithABoxOnlyWhenNotSilent) {
    const fs::path drive = root.path() / "drives/d";
    fs::create_directories(drive);
    const std::string mount = "mount -t tmpfs -o size=1m tmpfs " + drive.string() + " 2>/dev/null";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "no right to mount a small drive";
    struct Unmount {
        fs::path drive;
        ~Unmount() { (void)std::system(("umount " + drive.string()).c_str()); }
    } unmount{drive};

    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        const Result result = run((package / "zavrel/Zavrel").string() +
                                      " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\'"
                                      " -l 'D:\\logs'" +
                                      (silent ? " -q" : ""),
                                  false);
        EXPECT_EQ(result.code, 1) << result.output;
        EXPECT_TRUE(contains(result.output, "Not enough free space in the tmp directory")) << result.output;
        EXPECT_EQ(contains(result.output, "Not enough disk space"), !silent) << result.output;
        EXPECT_FALSE(contains(result.output, "Zavrel launch from install media")) << result.output;
    }
}

// An engine in an install root's InstallData folder: the media's setup.ini is not read, and a
// product whose DU folder the root does not know ends the run with the init-error message.
TEST_F(EngineRunTest, AnEngineLaunchedFromAnInstallRootIgnoresSetupIniAndReportsAnUnknownProduct) {
    const fs::path installRoot = root.path() / "drives/c/Root";
    fs::create_directories(installRoot / "InstallData/InstallCache");
    {
        // The root's manifests, empty, as an install root that has none of the product's DUs.
        bool existed = false;
        auto data = std::make_shared<InstallData>(L"C:\\Root\\InstallData\\zavrel\\", L"C:\\Root\\",
                                                  CreateMessageDialogProvider(true));
        ASSERT_NE(InstalliverseHelper::OpenManifest(L"C:\\Root\\", data, std::make_shared<InstallModelManager>(),
                                                    L"quenex.suite-4.0", existed, false),
                  nullptr);
        InstalliverseHelper::CloseManifestDBs(L"C:\\Root\\");
    }
    ASSERT_TRUE(fs::exists(installRoot / "InstallData/Nembra.sqlite"));
    fs::copy(package / "zavrel", installRoot / "InstallData/zavrel",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::copy_file(package / "setup.ini", installRoot / "setup.ini");
    const std::string engine = (installRoot / "InstallData/zavrel/Zavrel").string() +
                               " -engine 'C:\\Root\\InstallData\\zavrel\\' -bootstrapper 'C:\\Root\\' -l 'C:\\logs' -q";

    Result result = run(engine, true);
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.log, "Zavrel launch has happened from existing INSTALLDIR")) << result.log;
    EXPECT_TRUE(contains(result.log, "Product ID is empty.  Exiting...")) << result.log;

    result = run(engine + " -i quenex.reports-4.0-core-nu", true);
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.log, "Product du dir could not be determined.  Exiting...")) << result.log;
    EXPECT_TRUE(contains(result.log, "The product's files were not found.")) << result.log;
}

// ---------------------------------------------------------------------------------------------
// The first product sequence

TEST_F(EngineRunTest, ASilentRunWhosePrerequisitesLeaveNoFeatureEndsBeforeTheInstall) {
    const Result result = runSetup("-q");
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.output, "*** PRODUCT SEQUENCE DUMP ***")) << result.output;
    EXPECT_TRUE(contains(result.output, "Start-up complete; install root not yet fixed.")) << result.output;
    EXPECT_TRUE(contains(result.output, "No features to install.  Exiting...")) << result.output;
    EXPECT_FALSE(fs::exists(root.path() / "drives/c/Program Files/Quenex Vormil/Reports/InstallData")) << result.output;
}

TEST_F(EngineRunTest, ScriptedPagesFeedTheInstallRootOrCancelTheRun) {
    const fs::path script = root.path() / "pages.script";
    // Drive D: of the machine, with room for the server whatever the host's disks hold (the
    // feature and summary pages check every drive that receives files).
    fs::create_directories(root.path() / "drives/d");
    const std::string environment = "ZAVREL_UI_SCRIPT=" + script.string() +
                                    " ZAVREL_DRIVE_FREE_C=107374182400 ZAVREL_DRIVE_FREE_D=107374182400";
    // The folder typed as a person might type it; the page stores it normalised, and the run
    // fixes the install root from what the page stored.
    testsupport::writeFile(script, "[ShowWelcomeScreen.dialog]\nclick 4000\n"
                                   "[ChooseInstallDir.dialog]\ntype 5021=D:/Reports//Server \nclick 4000\n"
                                   "[SelectFeatures.dialog]\nclick 4000\n[ShowInstallSummary.dialog]\nclick 4000\n"
                                   "[ShowInstallComplete.dialog]\nclick 4000\n");
    Result result = runEngine("'_$IsRootDirFinalized=true'" + kMachineFacts, environment);
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "Finalized Install root before second product sequence: D:\\Reports\\Server\\"))
        << result.output;
    EXPECT_TRUE(fs::exists(root.path() / "drives/d/Reports/Server/InstallData/Nembra.sqlite"));

    // Cancel on the first page, confirmed with Exit setup.
    testsupport::writeFile(script, "[ShowWelcomeScreen.dialog]\nclick 4002\n[4100]\nclick 4006\n");
    result = runEngine("", environment);
    EXPECT_EQ(result.code, 2) << result.output;
    EXPECT_FALSE(contains(result.log, "Start-up complete")) << result.log;
}

TEST_F(EngineRunTest, TheLastTransactionPathBecomesTheInstallRootWhenNoneIsFixed) {
    ASSERT_TRUE(WriteLastTransactionPath(L"quenex.suite-4.0", L"C:\\Earlier\\Reports\\"));
    const Result result = runEngine("-q" + kMachineFacts);
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "Resetting install root based on last transaction registry key to: "
                                        "C:\\Earlier\\Reports\\"))
        << result.output;
    EXPECT_TRUE(contains(result.output, "Start-up complete; install root fixed at C:\\Earlier\\Reports\\."))
        << result.output;
    EXPECT_TRUE(fs::exists(root.path() / "drives/c/Earlier/Reports/InstallData/Nembra.sqlite"));
}

TEST_F(EngineRunTest, AMediaPathLongerThan130CharactersRunsThroughALink) {
    fs::path current = package;
    for (const std::size_t length : {130u, 131u}) {
        SCOPED_TRACE(length);
        // "C:\Packages\" (12) + the name + "\".
        const std::string name(length - 13, 'm');
        const fs::path deep = package.parent_path() / name;
        fs::rename(current, deep);
        current = deep;
        const std::string media = "C:\\Packages\\" + name + "\\";
        ASSERT_EQ(media.size(), length);
        // Each length installs into a root of its own.
        const Result result = run((deep / "zavrel/Zavrel").string() + " -engine '" + media + "zavrel\\' -bootstrapper '" +
                                      media + "' -l 'C:\\logs' -q 'InstallDir=C:\\R" + std::to_string(length) + "\\'" +
                                      kMachineFacts,
                                  false);
        EXPECT_EQ(result.code, 0) << result.output;
        const bool linked = length > 130;
        EXPECT_EQ(contains(result.output, "Product du dir = " + media), !linked) << result.output;
        EXPECT_EQ(contains(result.output, "Product du dir = C:\\Users\\"), linked) << result.output;
    }
}

// A run that ends on a missing response file after it linked a long media path: the link goes.
TEST_F(EngineRunTest, TheLinkForALongMediaPathIsRemovedWhenTheResponseFileIsMissing) {
    const std::string name(131 - 13, 'm');
    const fs::path deep = package.parent_path() / name;
    fs::rename(package, deep);
    const std::string media = "C:\\Packages\\" + name + "\\";
    const Result result = run((deep / "zavrel/Zavrel").string() + " -engine '" + media + "zavrel\\' -bootstrapper '" +
                                  media + "' -l 'C:\\logs' -q -r 'C:\\nope.txt'",
                              true);
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.log, "Product du dir = C:\\Users\\")) << result.log;
    EXPECT_TRUE(contains(result.log, "Response file not found: C:\\nope.txt")) << result.log;
    for (const auto& entry : fs::recursive_directory_iterator(root.path() / "drives/c/Users"))
        EXPECT_EQ(entry.path().filename().string().rfind("Quenex_setup", 0), std::string::npos) << entry.path();
}

// A silent run has no user who could cancel: a page check that fails there is an error.
TEST_F(EngineRunTest, ASilentRunWhosePageCheckFailsEndsWithTheErrorCode) {
    const Result result = runEngine("-q 'InstallDir=relative\\dir'");
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.log, "Validator failed:")) << result.log;
    EXPECT_TRUE(contains(result.log, "The first product sequence failed in a silent run.")) << result.log;
    EXPECT_FALSE(contains(result.log, "Start-up complete")) << result.log;
}

// -skipFirstSequenceDialogs records the install folder as the transaction in progress before it
// opens the folder's manifest; a run that cannot open it leaves the record as it found it.
TEST_F(EngineRunTest, AnUnreadableManifestLeavesTheLastTransactionPathAsItWas) {
    testsupport::writeFile(root.path() / "drives/c/Inst/InstallData/Nembra.sqlite", "not a manifest");
    for (const std::wstring& earlier : {std::wstring(), std::wstring(L"C:\\Earlier\\Reports\\")}) {
        SCOPED_TRACE(std::string(earlier.begin(), earlier.end()));
        (void)DeleteRegistryKey(L"quenex.suite-4.0");
        if (!earlier.empty()) {
            ASSERT_TRUE(WriteLastTransactionPath(L"quenex.suite-4.0", earlier));
        }
        const Result result = runEngine("-q -skipFirstSequenceDialogs 'InstallDir=C:\\Inst\\'");
        EXPECT_NE(result.code, 0) << result.output;
        EXPECT_EQ(ReadLastTransactionPath(L"quenex.suite-4.0"), earlier) << result.log;
    }
}

// A log folder that cannot be made (its path runs through a file) ends the run: it must not
// complete without the log it was told to write.
TEST_F(EngineRunTest, ALogFolderThatCannotBeMadeEndsTheRun) {
    const Result result = run((package / "zavrel/Zavrel").string() +
                                  " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\'"
                                  " -l 'C:\\Packages\\Sample\\setup.ini\\logs' -q",
                              false);
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.output, "The log folder could not be made: C:\\Packages\\Sample\\setup.ini\\logs\\"))
        << result.output;
    EXPECT_FALSE(contains(result.output, "Zavrel launch from install media")) << result.output;
}

// ---------------------------------------------------------------------------------------------
// The install phase: whole runs of the sample product into its default install root

namespace {

const std::string kRootWindows = "C:\\Program Files\\Quenex Vormil\\Reports\\";
const std::string kProductLine = "quenex.reports-4.0-core-nu|Quenex Reports|Product|4.0.1.0\n";

/// The fixture with the install root's places and the runs of the install phase.
class InstallPhaseTest : public EngineRunTest {
protected:
    fs::path installRoot() const { return root.path() / "drives/c/Program Files/Quenex Vormil/Reports"; }

    /// A silent install from the package through `setup`.
    Result install(const std::string& arguments = "", const std::string& environment = "") {
        return runSetup("-q" + kMachineFacts + " " + arguments, environment);
    }
    /// The installed engine run on its own root (as a maintenance entry starts it), silently.
    Result installedEngine(const std::string& arguments, const std::string& environment = "") {
        return run(environment + " '" + (installRoot() / "InstallData/zavrel/Zavrel").string() + "' -engine '" +
                       kRootWindows + "InstallData\\zavrel\\' -bootstrapper '" + kRootWindows +
                       "' -l 'C:\\logs' -q 'InstallDir=" + kRootWindows + "' '_$IsRootDirFinalized=true'" +
                       kMachineFacts + " " + arguments,
                   false);
    }
    /// What the manifest dump tool prints for the install root, with its exit code first.
    std::string halcor() {
        const Result result =
            run((testprograms::buildFolder() / "Halcor").string() + " '" + kRootWindows + "InstallData\\'", false);
        return std::to_string(result.code) + ":" + result.output;
    }
    std::string installerPath() {
        std::wstring value, error;
        (void)ReadValueFromRegistry(platform::registry::Hive::CurrentUser,
                                    L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\quenex.suite-4.0", L"Path",
                                    value, error);
        return std::string(value.begin(), value.end());
    }
    /// Every engine log of the machine (the log moves with the install root), oldest first.
    std::string engineLogs() { return drivertest::engineLogsUnder(root.path() / "drives"); }
    std::string errorsAndWarnings() {
        for (const auto& entry : fs::recursive_directory_iterator(installRoot() / "InstallData/logs"))
            if (entry.path().filename() == "ErrorsAndWarnings.log") return testsupport::readFile(entry.path());
        return {};
    }
};

}  // namespace

// The install root keeps a copy of `setup` (setup.exe) beside the installed engine; the
// uninstall is started through it, as a maintenance entry of the machine would.
TEST_F(InstallPhaseTest, InstallThenUninstallThroughTheRootsSetupToAnEmptyRoot) {
    Result result = install();
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "Finalized Install root after second product sequence: " + kRootWindows))
        << result.output;
    EXPECT_EQ(halcor(), "0:" + kProductLine);
    EXPECT_EQ(installerPath(), kRootWindows);
    EXPECT_TRUE(fs::exists(installRoot() / "InstallData/InstallCache/reports.server-4.0-core-64/4.0.1.5/seed.xml"));
    EXPECT_TRUE(fs::exists(installRoot() / "InstallData/zavrel/Zavrel"));
    // The log lives in the root now; the run's end closes the errors-and-warnings file with our
    // two lines, the first naming no maker.
    const std::string collected = errorsAndWarnings();
    EXPECT_TRUE(contains(collected,
                         "\nFor errors of the product's diagnostic uploads, see the product's support "
                         "resources. \nContact system administrator for other errors \n"))
        << collected;

    result = run("'" + (installRoot() / "setup.exe").string() + "' -q -u quenex.reports-4.0-core-nu 'InstallDir=" +
                     kRootWindows + "' '_$IsRootDirFinalized=true'" + kMachineFacts,
                 false);
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "launchCmd: \"" + kRootWindows + "InstallData\\zavrel\\Zavrel"))
        << result.output;
    EXPECT_FALSE(fs::exists(installRoot() / "InstallData")) << result.output;
    EXPECT_TRUE(!fs::exists(installRoot()) || fs::is_empty(installRoot()));
    EXPECT_EQ(installerPath(), "");
    EXPECT_EQ(ReadLastTransactionPath(L"quenex.suite-4.0"), L"");
}

// A server port that is bad input makes the server's configuration ask for a rollback: the
// transaction is rolled back (the bundles installed before are removed again), the third
// sequence still shows its page, and as nothing is installed the log goes back to the temporary
// folder and the root is emptied. (The product's own port check would replace the bad port by a
// free one: this package runs without it.)
TEST_F(InstallPhaseTest, AFailingActionIsRolledBackAndTheThirdSequenceStillRuns) {
    const fs::path sequences = package / "dunit/quenex.reports-4.0-core-nu/productsequences.xml";
    std::string text = testsupport::readFile(sequences);
    const auto check = text.find("<action id=\"CheckPort\">");
    ASSERT_NE(check, std::string::npos);
    text.erase(check, text.find("</action>", check) + 9 - check);
    testsupport::writeFile(sequences, text);
    const Result result = install("'reports.server-4.0-core$ServerPort=bogus'");
    EXPECT_EQ(result.code, 1) << result.output;
    const std::string log = engineLogs();
    EXPECT_FALSE(fs::exists(installRoot() / "server/reportserver.txt")) << log;
    EXPECT_FALSE(fs::exists(installRoot() / "common/reports-common.txt")) << log;
    const auto refused = log.find("ConfigureServer: the port is not a number from 1 to 65535: bogus");
    const auto rolledBack = log.find("** ROLLBACK UNINSTALLING DUs...");
    const auto movedBack = log.find("New logs folder is: C:\\Users\\");
    const auto finish = log.find("Showing dialog: ShowInstallComplete.dialog");
    ASSERT_NE(refused, std::string::npos) << log;
    ASSERT_NE(rolledBack, std::string::npos) << log;
    ASSERT_NE(movedBack, std::string::npos) << log;
    ASSERT_NE(finish, std::string::npos) << log;
    EXPECT_LT(refused, rolledBack);
    EXPECT_LT(rolledBack, movedBack);
    EXPECT_LT(movedBack, finish);
    EXPECT_FALSE(fs::exists(installRoot() / "InstallData/Nembra.sqlite")) << result.output;
    EXPECT_EQ(installerPath(), "");
}

// Runs that end before the transaction: nothing is installed and no DU is cached.
TEST_F(InstallPhaseTest, RunsThatEndBeforeTheTransactionInstallNothing) {
    const fs::path script = root.path() / "pages.script";
    testsupport::writeFile(script, "[ShowWelcomeScreen.dialog]\nclick 4000\n[ChooseInstallDir.dialog]\nclick 4000\n"
                                   "[SelectFeatures.dialog]\nclick 4002\n[4100]\nclick 4006\n");
    struct Case {
        const char* name;
        std::string arguments;
        std::string environment;
        int code;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"-w", "-q -w 'C:\\answers.txt'" + kMachineFacts, "", 0, "Response file written.  Exiting now."},
        {"cancel in sequence 2", kMachineFacts, "ZAVREL_UI_SCRIPT=" + script.string(), 2,
         "The second product sequence returned no properties; the run ends."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = runSetup(c.arguments, c.environment);
        EXPECT_EQ(result.code, c.code) << result.output;
        EXPECT_TRUE(contains(result.output, c.line)) << result.output;
        EXPECT_FALSE(fs::exists(installRoot() / "InstallData/InstallCache")) << result.output;
        EXPECT_FALSE(contains(result.output, "framework.StartInstallDriver")) << result.output;
    }
    const std::string answers = testsupport::readFile(root.path() / "drives/c/answers.txt");
    EXPECT_TRUE(contains(answers, "features=")) << answers;
}

// A caching run writes its response file and caches the DUs without a transaction; the run
// that resumes after it installs. A caching run whose caching fails says so, not that it is done.
TEST_F(InstallPhaseTest, ACachingRunThenAResumeAfterCacheInstalls) {
    Result result = install("-cache 'C:\\cache.txt'");
    EXPECT_EQ(result.code, 0) << result.output;
    std::string log = engineLogs();
    EXPECT_TRUE(contains(log, "Response file written. It is a case of phase wise install")) << log;
    EXPECT_TRUE(contains(log, "Cache is complete will resume from installation when user will try to resume")) << log;
    EXPECT_TRUE(contains(log, "MessageDialog message: The product's files are cached.")) << log;
    EXPECT_TRUE(fs::exists(installRoot() / "InstallData/InstallCache/reports.server-4.0-core-64/4.0.1.5/seed.xml"));
    EXPECT_EQ(halcor(), "0:");

    result = install("-resume_after_cache 'C:\\cache.txt'", "ZAVREL_MESSAGE_BOX_ANSWER=0");
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "Resuming installation after cache")) << result.output;
    // Its install phase would show its pages; with neither a display nor a script it stays
    // silent rather than wait on them.
    EXPECT_TRUE(contains(result.output, "Nobody can answer the pages of the install phase")) << result.output;
    EXPECT_EQ(halcor(), "0:" + kProductLine);
}

TEST_F(InstallPhaseTest, ACachingRunWhoseCachingFailsIsAFailure) {
    // A file where the server DU's cache folder must go.
    testsupport::writeFile(installRoot() / "InstallData/InstallCache/reports.server-4.0-core-64", "in the way");
    const Result result = install("-cache 'C:\\cache.txt'");
    EXPECT_EQ(result.code, 1) << result.output;
    const std::string log = engineLogs();
    EXPECT_TRUE(contains(log, "CacheDUs - failed to cache DUs.")) << log;
    EXPECT_TRUE(contains(log, "MessageDialog message: The product's files could not be cached.")) << log;
    EXPECT_FALSE(contains(log, "Cache is complete")) << log;
    EXPECT_FALSE(contains(log, "The product's files are cached.")) << log;
}

// The engine killed (SIGKILL) while the server's configuration runs, then started again with
// -resume: the recorded transaction completes, and the manifest's products and the inventory
// are those of a run that was never interrupted.
TEST_F(InstallPhaseTest, AnEngineKilledDuringTheTransactionIsResumed) {
    ASSERT_EQ(install().code, 0);
    const std::string uninterrupted = halcor();
    const std::string inventory = testsupport::readFile(installRoot() / "InstallData/inventory.txt");
    ASSERT_EQ(installedEngine("-u quenex.reports-4.0-core-nu").code, 0);
    ASSERT_FALSE(fs::exists(installRoot() / "InstallData"));

    const fs::path hold = root.path() / "hold";
    const fs::path pidFile = root.path() / "engine.pid";
    const std::string engine = (package / "zavrel/Zavrel").string() +
                               " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\'"
                               " -l 'C:\\logs' -q" +
                               kMachineFacts;
    const std::string start = "cd " + root.path().string() + " && ZAVREL_SAMPLE_HOLD_FILE=" + hold.string() + " " +
                              engine + " > " + (root.path() / "killed.out").string() + " 2>&1 & echo $! > " +
                              pidFile.string();
    ASSERT_EQ(std::system(start.c_str()), 0);
    for (int waited = 0; !fs::exists(hold) && waited < 3000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(hold)) << testsupport::readFile(root.path() / "killed.out");
    const pid_t pid = std::stoi(testsupport::readFile(pidFile));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // The engine was started in the background of a shell that has ended: whoever adopted it
    // reaps it, or it stays a zombie, which is gone just as well.
    while (::kill(pid, 0) == 0 &&
           !contains(testsupport::readFile("/proc/" + std::to_string(pid) + "/stat"), ") Z "))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove(hold);
    EXPECT_EQ(ReadLastTransactionPath(L"quenex.suite-4.0"), std::wstring(kRootWindows.begin(), kRootWindows.end()));

    const Result resumed = installedEngine("-resume quenex.reports-4.0-core-nu");
    EXPECT_EQ(resumed.code, 0) << resumed.output;
    EXPECT_TRUE(contains(engineLogs(), "Skipping product sequence #2"));
    EXPECT_EQ(halcor(), uninterrupted);
    EXPECT_EQ(testsupport::readFile(installRoot() / "InstallData/inventory.txt"), inventory);
    EXPECT_EQ(ReadLastTransactionPath(L"quenex.suite-4.0"), L"");
}

// A manifest that refuses a write in the middle of the transaction (another process holds its
// files locked once the server's configuration has run) raises the manifest's exception inside
// the install phase: the run's handler logs the statement and the error, the process ends with
// the exception code, and no errors and warnings are collected. The manifest stays sound: once
// the files are free, -resume completes the recorded transaction.
TEST_F(InstallPhaseTest, AManifestExceptionInTheTransactionEndsTheRunThroughItsHandler) {
    const fs::path hold = root.path() / "hold";
    Result result;
    std::atomic<bool> ended{false};
    std::thread engine([&] {
        result = run("ZAVREL_SAMPLE_HOLD_FILE=" + hold.string() + " " + (package / "zavrel/Zavrel").string() +
                         " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\'"
                         " -l 'C:\\logs' -q" +
                         kMachineFacts,
                     false);
        ended = true;
    });
    // The engine's own pace decides when the hold file appears; the run's end is the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!fs::exists(hold) && !ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool held = fs::exists(hold);

    // While the action waits, nothing of the manifest is open for writing: each file can be
    // locked whole, and every later write of the engine is refused (no busy wait is set).
    std::vector<sqlite3*> locked;
    if (held) {
        for (const auto& entry : fs::directory_iterator(installRoot() / "InstallData")) {
            if (entry.path().extension() != ".sqlite") continue;
            sqlite3* db = nullptr;
            EXPECT_EQ(sqlite3_open(entry.path().c_str(), &db), SQLITE_OK) << entry.path();
            EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << entry.path();
            locked.push_back(db);
        }
    }
    fs::remove(hold);
    engine.join();
    for (sqlite3* db : locked) {
        (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ASSERT_TRUE(held) << result.output;
    EXPECT_EQ(locked.size(), 2u);

    EXPECT_EQ(result.code, 3) << result.output;
    const std::string log = engineLogs();
    const auto caught = log.find("Exception thrown while accessing manifest (caught ManifestAccessException) : ");
    ASSERT_NE(caught, std::string::npos) << log;
    EXPECT_NE(log.find("  Statement: ", caught), std::string::npos) << log;
    EXPECT_NE(log.find("  Error:     database is locked", caught), std::string::npos) << log;
    EXPECT_NE(log.find("Note that even though the program has terminated abnormally, the manifest should not be "
                       "left in a corrupt state.",
                       caught),
              std::string::npos)
        << log;
    EXPECT_TRUE(contains(log, "Exit code: 3")) << log;
    EXPECT_FALSE(contains(log, "Showing dialog: ShowInstallComplete.dialog")) << log;
    EXPECT_FALSE(contains(errorsAndWarnings(), "Contact system administrator for other errors"));

    const Result resumed = installedEngine("-resume quenex.reports-4.0-core-nu");
    EXPECT_EQ(resumed.code, 0) << resumed.output;
    EXPECT_EQ(halcor(), "0:" + kProductLine);
    EXPECT_EQ(ReadLastTransactionPath(L"quenex.suite-4.0"), L"");
}

// An install whose root is fixed only by the second sequence, into a root that already holds an
// installed product the machine's records no longer name: the run does not install over it.
TEST_F(InstallPhaseTest, AnInstallIntoARootWhoseManifestAlreadyHoldsAProductEnds) {
    ASSERT_EQ(install().code, 0);
    DeleteInstallerKeys(L"quenex.suite-4.0");
    ASSERT_EQ(installerPath(), "");
    const Result result = install();
    EXPECT_EQ(result.code, 1) << result.output;
    const std::string log = engineLogs();
    EXPECT_TRUE(contains(log, "Unexpectedly found a manifest under: " + kRootWindows)) << log;
    EXPECT_TRUE(contains(log, "Programming error - non-empty manifest under installdir but root folder only finalized "
                              "after second sequence.."))
        << log;
    EXPECT_TRUE(contains(log, "Check InstallDir registry key: SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\"
                              "quenex.suite-4.0, path: Path"))
        << log;
    EXPECT_TRUE(contains(log, "Exit code: 1")) << log;
    EXPECT_EQ(halcor(), "0:" + kProductLine);
}

// Maintenance runs of the installed engine on its own root: each completes its transaction and
// leaves the product installed, in the mode its options and the selection give.
TEST_F(InstallPhaseTest, RepairAndModifyRunsOfTheInstalledEngine) {
    ASSERT_EQ(install().code, 0);
    struct Case {
        const char* name;
        std::string arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"repair", "-repair quenex.reports-4.0-core-nu", "product repair requested"},
        {"modify", "-i quenex.reports-4.0-core-nu '_$features=reports.server,reports.samples'",
         "product version already installed - maintenance mode detected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = installedEngine(c.arguments);
        EXPECT_EQ(result.code, 0) << result.output;
        EXPECT_TRUE(contains(result.output, c.line)) << result.output;
        EXPECT_TRUE(
            contains(engineLogs(), "Done checking DUs installed in manifest vs. calculated from target state."));
        EXPECT_EQ(halcor(), "0:" + kProductLine);
        EXPECT_EQ(installerPath(), kRootWindows);
    }
}

// The second revision's package (samples/upgrade over the sample) upgrades the installed product.
TEST_F(InstallPhaseTest, TheSecondRevisionUpgradesTheInstalledProduct) {
    ASSERT_EQ(install().code, 0);
    fs::copy(testsupport::sourceTreeFolder() / "samples/upgrade/dunit", package / "dunit",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const Result result = install("'InstallDir=" + kRootWindows + "' '_$IsRootDirFinalized=true'");
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "product already installed at a lower revision - upgrade mode."))
        << result.output;
    EXPECT_EQ(halcor(), "0:quenex.reports-4.0-core-nu|Quenex Reports|Product|4.0.2.0\n");
    EXPECT_TRUE(fs::exists(installRoot() / "InstallData/InstallCache/reports.server-4.0-core-64/4.0.2.0/seed.xml"));
    EXPECT_FALSE(fs::exists(installRoot() / "InstallData/InstallCache/reports.server-4.0-core-64/4.0.1.5"));
}

// A transaction that commits without running the DUs' sequences records no installer "Path":
// the check after it reports through the message dialogs (a silent run logs) and ends the run
// with the error code; the process is not aborted.
TEST_F(InstallPhaseTest, AMissingInstallerPathAfterTheTransactionEndsTheRunWithAnError) {
    const Result result = install("-debugflags skipdusequence");
    EXPECT_EQ(result.code, 1) << result.output;
    const std::string log = engineLogs();
    EXPECT_TRUE(contains(log,
                         "MessageDialog message: Missing installdir reg key for installiverse, required for "
                         "uninstall.\n  Key: SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\quenex.suite-4.0\n"
                         "  Value: Path"))
        << log;
    EXPECT_FALSE(contains(log, "Assert(")) << log;
    EXPECT_TRUE(contains(log, "Exit code: 1")) << log;
}

// An uninstall whose features the prerequisites disable (the machine's facts missing) would
// change nothing: it ends with the error code and the product stays installed.
TEST_F(InstallPhaseTest, AnUninstallThatCanRemoveNothingIsAnError) {
    ASSERT_EQ(install().code, 0);
    const Result result = run("'" + (installRoot() / "InstallData/zavrel/Zavrel").string() + "' -engine '" +
                                  kRootWindows + "InstallData\\zavrel\\' -bootstrapper '" + kRootWindows +
                                  "' -l 'C:\\logs' -q 'InstallDir=" + kRootWindows +
                                  "' '_$IsRootDirFinalized=true' -u quenex.reports-4.0-core-nu",
                              false);
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_TRUE(contains(result.output, "nothing to uninstall.  Exiting...")) << result.output;
    EXPECT_EQ(halcor(), "0:" + kProductLine);
}
