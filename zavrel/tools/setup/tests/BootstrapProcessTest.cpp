// BootstrapProcessTest.cpp — the real `setup` program started on a package in a temporary
// system root, with the stand-in engine recording what it was given.
#include "SetupTestSupport.h"

#include <zavrel/tools/setup/RuntimeChecks.h>

#include <platform/InstalledProducts.h>
#include <platform/Registry.h>

#include <TextShape.h>

#include <algorithm>
#include <chrono>
#include <ctime>

using namespace setuptest;

namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool anyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

}  // namespace

class BootstrapFixedDriveTest : public PackageFixture {
protected:
    // Held as a member so that it covers the whole test body; a test that needs another drive type
    // sets the same variable again in a narrower scope.
    testsupport::ScopedEnvironmentVariable fixed{"ZAVREL_DRIVE_TYPE_D", "fixed"};
};

// Checks one plain run from end to end: exit code, argument order, program path, console text and
// the complete log.
TEST_F(BootstrapFixedDriveTest, StartsThePackagesEngineWithItsThreeFoldersAndEndsWithItsExitCode) {
    for (const char* code : {"0", "3", "255"}) {
        SCOPED_TRACE(code);
        testsupport::ScopedEnvironmentVariable exitCode("ZAVREL_TEST_ENGINE_EXIT", code);
        const ProgramRun run = runSetup({"-q"});
        EXPECT_EQ(run.exitCode, std::atoi(code));
        ASSERT_TRUE(engineRan());
        const auto args = engineArguments();
        // Three option and value pairs plus "-q" make seven. The assertion stops the test before
        // the indexing below could run past the end.
        ASSERT_EQ(args.size(), 7u);
        EXPECT_EQ(args[0], "-engine");
        EXPECT_EQ(args[1], "D:\\pkg\\zavrel\\");
        EXPECT_EQ(args[2], "-bootstrapper");
        EXPECT_EQ(args[3], "D:\\pkg\\");
        EXPECT_EQ(args[4], "-l");
        // The trailing star leaves room for a suffix, since two runs of this loop can fall in the
        // same second and then need different folder names.
        EXPECT_TRUE(testsupport::matchesShape(args[5], "C:\\Users\\*\\AppData\\Local\\Temp\\####.##.##.##.##.##*")) << args[5];
        EXPECT_EQ(args[6], "-q");
        EXPECT_EQ(engineProgram(), "D:\\pkg\\zavrel\\Zavrel.exe");
        // A folder ending in a backslash has it doubled before the closing quote, because a single
        // one would escape that quote. Two blanks precede "-q": one closes the folder part and the
        // other begins the passed-on text.
        EXPECT_EQ(run.output, "launchCmd: \"D:\\pkg\\zavrel\\Zavrel.exe\"  -engine \"D:\\pkg\\zavrel\\\\\" -bootstrapper "
                              "\"D:\\pkg\\\\\" -l \"" + args[5] + "\"  \"-q\"\n");

        const auto lines = logLines();
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], "Opened log file: " + args[5] + "\\setupexe.log");
        EXPECT_EQ(lines[1], "Welcome to setup.exe!");
        EXPECT_EQ(lines[2], "Zavrel detected as running locally from fixed media.");
        EXPECT_EQ(lines[3], "Launching Zavrel.exe: \"D:\\pkg\\zavrel\\Zavrel.exe\"");
        EXPECT_EQ(lines[4], "Zavrel.exe command line:  -engine \"D:\\pkg\\zavrel\\\\\" -bootstrapper \"D:\\pkg\\\\\" -l \"" +
                                args[5] + "\"  \"-q\"");
        // Together with the five lines above this pins the whole log: a run from a fixed drive
        // writes nothing about redistributables or copying.
        EXPECT_EQ(lines.size(), 5u);
    }
}

// Each case lists the arguments given, those the engine must receive and the removals that must be
// logged. Whatever is not one of setup's own options has to arrive unchanged, including quotes,
// trailing backslashes and empty strings.
TEST_F(BootstrapFixedDriveTest, PassesEveryUserArgumentOnExactlyAsGivenAndDropsItsOwnOptions) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> passed;
        std::vector<std::string> logged;
    };
    // An option's value is removed with it unless it begins with "-": "-l C:\logs -q" loses two
    // arguments, while "-l -q" loses just "-l". Options match as whole, case-sensitive words, so
    // "-log", "-S" and "-L" pass through.
    const Case cases[] = {
        {{"-l", "C:\\logs", "-q"}, {"-q"}, {"Removing args from command line: \"-l C:\\logs\""}},
        {{"-l", "-q"}, {"-q"}, {"Removing arg from command line: \"-l\""}},
        {{"-s"}, {}, {"Removing arg from command line: \"-s\""}},
        {{"-d"}, {}, {"Removing arg from command line: \"-d\""}},
        {{"-p", "x", "-sp", "-i", "P1"}, {"-i", "P1"},
         {"Removing args from command line: \"-p x\"", "Removing arg from command line: \"-sp\""}},
        {{"-log", "-S", "-L"}, {"-log", "-S", "-L"}, {}},
        // Values that would split, merge or inject options under naive quoting.
        {{"C:\\Target\\", "-q"}, {"C:\\Target\\", "-q"}, {}},
        {{"C:\\Target\\\\", ""}, {"C:\\Target\\\\", ""}, {}},
        {{"a\"b", "x\\\" -i evil", "\\\\\""}, {"a\"b", "x\\\" -i evil", "\\\\\""}, {}},
        {{"PROP=va lue\\", "-u", "P"}, {"PROP=va lue\\", "-u", "P"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        const ProgramRun run = runSetup(c.given);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(passedOn(), c.passed);
        EXPECT_EQ(engineOption("-engine"), "D:\\pkg\\zavrel\\");
        const auto lines = logLines();
        // Every expected removal must be present, and the count below then rules out extra ones;
        // the order of the lines is not checked.
        for (const auto& line : c.logged) EXPECT_TRUE(contains(lines, line)) << line;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Removing", 0) == 0; }),
                  static_cast<long>(c.logged.size()));
    }
}

// Runs setup twice, first with an InstallData folder that holds no engine and then with one that
// does, to show that the engine there takes precedence over the one in the package's zavrel
// folder.
TEST_F(BootstrapFixedDriveTest, AnInstalledEngineBesideSetupRunsInPlaceAndAnEmptyInstallDataIsPassedOver) {
    fs::create_directories(packageHost / "InstallData");
    runSetup({});
    EXPECT_EQ(engineOption("-engine"), "D:\\pkg\\zavrel\\");

    installEngine(packageHost / "InstallData" / "zavrel");
    // Replaces the fixture's "fixed" for the second run. A removable drive would otherwise lead to
    // a local copy, so running in place here shows that the InstallData engine is used whatever
    // the drive type.
    testsupport::ScopedEnvironmentVariable removable("ZAVREL_DRIVE_TYPE_D", "removable");
    runSetup({});
    EXPECT_EQ(engineOption("-engine"), "D:\\pkg\\InstallData\\zavrel\\");
    EXPECT_EQ(engineProgram(), "D:\\pkg\\InstallData\\zavrel\\Zavrel.exe");
    const auto lines = logLines();
    // Neither the drive-type message nor the copy's parent folder appears, so the decision about
    // copying was not reached.
    EXPECT_FALSE(anyStartsWith(lines, "Zavrel detected"));
    EXPECT_FALSE(fs::exists(tempHost() / "quenex_setup"));
}

TEST_F(BootstrapFixedDriveTest, AMissingEngineIsLoggedAndEndsTheRunWithAFailure) {
    fs::remove(packageHost / "zavrel" / "Zavrel.exe");
    const ProgramRun run = runSetup({});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(engineRan());
    // The command is printed even though the engine is missing; rfind with position 0 tests that
    // the output starts with this text.
    EXPECT_EQ(run.output.rfind("launchCmd: \"D:\\pkg\\zavrel\\Zavrel.exe\"", 0), 0u) << run.output;

    // The log folder is the newest one in the temporary folder, and the user's alone.
    std::vector<fs::path> folders;
    // No engine ran, so there is no "-l" value to lead to the log. The folder is found by listing
    // the temporary folder, which must hold exactly one entry.
    for (const auto& entry : fs::directory_iterator(tempHost())) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(contains(logLinesOf(folders[0]), "Error: Unable to find zavrel at D:\\pkg\\zavrel\\Zavrel.exe"));
    EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Occupies the log folder names setup would choose and checks that it makes a new one instead of
// writing into an existing one.
TEST_F(BootstrapFixedDriveTest, RunsInTheSameSecondGetLogFoldersOfTheirOwn) {
    // Folders of earlier runs for this second and the next half minute, each with a log of its own.
    const auto now = std::chrono::system_clock::now();
    std::vector<fs::path> earlier;
    // Thirty names cover the current second and the 29 after it, so the collision happens even if
    // the child process starts slowly.
    for (int ahead = 0; ahead < 30; ++ahead) {
        const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(ahead));
        std::tm local{};
        // The names are built from local time, because they collide with setup's own only if both
        // use the same clock reading.
        localtime_r(&t, &local);
        char name[32];
        std::strftime(name, sizeof name, "%Y.%m.%d.%H.%M.%S", &local);
        earlier.push_back(tempHost() / name);
        testsupport::writeFile(earlier.back() / "setupexe.log", "earlier run\r\n");
    }
    runSetup({});
    // The old logs must be byte for byte the same, neither emptied nor appended to.
    for (const auto& folder : earlier) EXPECT_EQ(testsupport::readFile(folder / "setupexe.log"), "earlier run\r\n");
    const std::string logFolder = engineOption("-l");
    // The underscore and digit after the timestamp show that the plain name was taken and a
    // numbered variant was made.
    EXPECT_TRUE(testsupport::matchesShape(logFolder, "*\\####.##.##.##.##.##_#")) << logFolder;
    EXPECT_EQ(logLines().at(1), "Welcome to setup.exe!");
}

TEST_F(BootstrapFixedDriveTest, AnEngineThatCannotStartEndsTheRunWithAFailure) {
    // The file still exists but has lost its execute permission, so this reaches the failure to
    // start a process, not the check for a missing engine.
    fs::permissions(packageHost / "zavrel" / "Zavrel.exe", fs::perms::owner_read | fs::perms::owner_write);
    const ProgramRun run = runSetup({});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(engineRan());
}

// A package on a drive that is not fixed: the engine runs from a private local copy.
class BootstrapLocalCopyTest : public PackageFixture {
protected:
    // The base SetUp must come first because it sets packageHost and installs the engine. The
    // runtime folders are placed both at the top and under plat64, so that leaving out the 32-bit
    // set and leaving out the 64-bit set give different trees.
    void SetUp() override {
        PackageFixture::SetUp();
        const fs::path engine = packageHost / "zavrel";
        for (const char* file : {"uitext/zavrel.lang_en.uitext.xml", "Microsoft.VC80.CRT/msvcr80.dll",
                                 "Microsoft.VC80.MFC/mfc80.dll", "plat64/Zavrel64.dll",
                                 "plat64/Microsoft.VC80.CRT/msvcr80.dll", "plat64/Microsoft.VC80.MFC/mfc80.dll"})
            testsupport::writeFile(engine / file, file);
    }

    // Parent of the numbered folders; a copy lies one level deeper, as in engine\1\zavrel.
    fs::path engines() const { return tempHost() / "quenex_setup" / "engine"; }

    testsupport::ScopedEnvironmentVariable remote{"ZAVREL_DRIVE_TYPE_D", "remote"};
    // On a 64-bit machine the 64-bit answer depends on the product record, which the tests then
    // set or leave out.
    testsupport::ScopedEnvironmentVariable bits{"ZAVREL_OS_BITS", "64"};
};

// Compares the engine's folder in three situations: no product recorded, both recorded, and a
// 32-bit Windows without the 64-bit record. The tree comes from the engine's own listing, because
// the copy is deleted once the run is over.
TEST_F(BootstrapLocalCopyTest, RuntimeFoldersTravelOnlyWhenTheRedistributablesAreMissing) {
    // Sorted like the engine's report, with uppercase before lowercase, and with folders listed as
    // entries of their own.
    const std::vector<std::string> full{"Microsoft.VC80.CRT", "Microsoft.VC80.CRT/msvcr80.dll", "Microsoft.VC80.MFC",
                                        "Microsoft.VC80.MFC/mfc80.dll", "Zavrel.exe", "plat64",
                                        "plat64/Microsoft.VC80.CRT", "plat64/Microsoft.VC80.CRT/msvcr80.dll",
                                        "plat64/Microsoft.VC80.MFC", "plat64/Microsoft.VC80.MFC/mfc80.dll",
                                        "plat64/Zavrel64.dll", "uitext", "uitext/zavrel.lang_en.uitext.xml"};
    // Just the runtime folders are left out; plat64 itself and its Zavrel64.dll still travel.
    const std::vector<std::string> bare{"Zavrel.exe", "plat64", "plat64/Zavrel64.dll", "uitext",
                                        "uitext/zavrel.lang_en.uitext.xml"};
    runSetup({});
    EXPECT_EQ(engineTree(), full);
    EXPECT_TRUE(contains(logLines(), "32-bit vcredist is detected as not installed.  Private vc runtime folders will be copied."));

    ASSERT_EQ(platform::recordProductState(setuptool::kVcRedist32ProductCode, platform::kProductStateDefault), 0u);
    // The product code is written out instead of using the constant, so the bare tree also
    // confirms which product setup asks about. Absent is used here and Default above, and both
    // must count as installed.
    ASSERT_EQ(platform::recordProductState(L"{AD8A2FA1-06E7-4B0D-927D-6E54B3D31028}", platform::kProductStateAbsent), 0u);
    const ProgramRun run = runSetup({"-q"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(engineTree(), bare);
    const auto lines = logLines();
    EXPECT_TRUE(contains(lines, "Zavrel detected as NOT running locally from fixed media.  Copying to local folder."));
    EXPECT_TRUE(contains(lines, "32-bit vcredist is detected as installed.  Private vc runtime folders will not be copied."));
    EXPECT_TRUE(contains(lines, "64-bit vcredist is detected as installed.  Private vc runtime folders will not be copied."));

    // A 32-bit Windows never brings the 64-bit runtime folders.
    testsupport::ScopedEnvironmentVariable thirtyTwo("ZAVREL_OS_BITS", "32");
    // With the 64-bit record gone, the 32-bit answer alone keeps those folders out; the 32-bit
    // product is still recorded from before.
    ASSERT_EQ(platform::removeProductRecord(setuptool::kVcRedist64ProductCode), 0u);
    runSetup({});
    EXPECT_EQ(engineTree(), bare);
}

TEST_F(BootstrapLocalCopyTest, TheCopyLivesInAPrivateNumberedFolderForTheRunOnly) {
    runSetup({"-q"});
    const std::string engineFolder = engineOption("-engine");
    EXPECT_TRUE(testsupport::matchesShape(engineFolder, "C:\\Users\\*\\AppData\\Local\\Temp\\quenex_setup\\engine\\1\\zavrel\\"))
        << engineFolder;
    // The bootstrapper folder remains the package, although the engine now runs from the copy.
    EXPECT_EQ(engineOption("-bootstrapper"), "D:\\pkg\\");
    EXPECT_EQ(engineProgram(), engineFolder + "Zavrel.exe");
    EXPECT_TRUE(contains(logLines(), "Copied zavrel to local folder: " + engineFolder));
    // Gone after the run; the shared folders stay.
    EXPECT_FALSE(fs::exists(engines() / "1"));
    EXPECT_TRUE(fs::is_directory(engines()));

    // A numbered folder that exists already (another run's, or anyone's) is never taken over.
    testsupport::writeFile(engines() / "1" / "other.txt", "another run");
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    // A link under the next number points outside the temporary folder; a copy that followed it
    // would end up in elsewhere.
    fs::create_directory_symlink(elsewhere, engines() / "2");
    runSetup({});
    const std::string third = engineOption("-engine");
    // Number 1 is a folder and number 2 a link, so both are passed over and the copy goes to 3.
    EXPECT_TRUE(testsupport::matchesShape(third, "*\\quenex_setup\\engine\\3\\zavrel\\")) << third;
    EXPECT_EQ(testsupport::readFile(engines() / "1" / "other.txt"), "another run");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::exists(engines() / "3"));
}

TEST_F(BootstrapLocalCopyTest, AFailedCopyFallsBackToThePackageAndLeavesItsPrivateFolder) {
    // Without plat64 the copy fails after the numbered folder was made; that folder stays.
    fs::remove_all(packageHost / "zavrel" / "plat64");
    runSetup({});
    const fs::path numbered = engines() / "1";
    ASSERT_TRUE(fs::is_directory(numbered));
    EXPECT_EQ(fs::status(numbered).permissions() & fs::perms::all, fs::perms::owner_all);
    // Without plat64 the copy fails and the engine runs from the package.
    EXPECT_EQ(engineOption("-engine"), "D:\\pkg\\zavrel\\");
    const auto lines = logLines();
    // The log holds both the fallback and its cause, the folder in which no files were found.
    EXPECT_TRUE(contains(lines, "Error: Failed to copy zavrel to local folder.  Falling back to run over the network."));
    EXPECT_TRUE(anyStartsWith(lines, "Error: Cannot find files in srcDir: D:\\pkg\\zavrel\\plat64"));
}

TEST_F(BootstrapLocalCopyTest, TheOlderBuildKnowsOnlyMinusLAndRegistersTheRemovalOfItsOwnCopy) {
    // The first "-l" takes "-q" with it although that begins with "-". The last "-l" has nothing
    // after it and is passed on, as are "-d", "-s", "-p" and "-sp", which this build does not
    // treat as its own.
    const ProgramRun run = runSetup({"-l", "-q", "-d", "x", "-s", "-p", "-sp", "-l"}, "setup_older");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(passedOn(), (std::vector<std::string>{"-d", "x", "-s", "-p", "-sp", "-l"}));
    EXPECT_TRUE(contains(logLines(), "-l options is not allowed. Ignoring.. "));

    const std::string engineFolder = engineOption("-engine");
    platform::registry::Value value;
    ASSERT_EQ(platform::registry::readValue(platform::registry::Hive::LocalMachine,
                                            L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                            L"DeleteQuenexZavrelInTemp", value),
              0u);
    // Cutting "zavrel\" off the engine folder leaves the numbered folder, so the registered
    // command removes that whole level and not just its content.
    const std::string numbered = engineFolder.substr(0, engineFolder.size() - std::string("zavrel\\").size());
    // The folder's final backslash is doubled before the closing quote, as in the engine's command
    // line.
    EXPECT_EQ(platform::toUtf8(value.text), "cmd /c rmdir /s /q \"" + numbered + "\\\"");
    EXPECT_TRUE(testsupport::matchesShape(numbered, "*\\quenex_setup\\engine\\#\\")) << numbered;
}
