// InstallZavrelUtilTest.cpp — engine versions, the minimum version, the update of an install
// root's engine copy (what it carries over, what a failure leaves, whom it trusts), the copy
// retries, and the relaunch of a stand-in installed engine with its arguments and properties.
#include <zavrel/driver/InstallZavrelUtil.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>

#include <platform/Environment.h>
#include <platform/HostPath.h>
#include <platform/SharedProcess.h>

#include "DriverTestSupport.h"
#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class InstallZavrelUtilTest : public ::testing::Test {
protected:
    InstallZavrelUtilTest() {
        // The package: its bootstrap program and its engine, version 6.
        testsupport::writeFile(host("Media/setup.exe"), "new bootstrap");
        testsupport::writeFile(host("Media/zavrel/Zavrel"), "new engine");
        testsupport::writeFile(host("Media/zavrel/zavrel.version"), "6\n");
        testsupport::writeFile(host("Media/zavrel/plat64/Wendra"), "new agent");
        testsupport::writeFile(host("Media/zavrel/uitext/en.uitext.xml"), "<texts/>");
    }

    fs::path host(const std::string& relative) const { return root_.path() / "drives" / "c" / relative; }
    // The running engine is the one in the package: its folder is C:\Media\zavrel\, so its version
    // comes from the zavrel.version written by the constructor, 6 unless a test rewrites that
    // file.
    std::shared_ptr<InstallData> data() const {
        return std::make_shared<InstallData>(L"C:\\Media\\zavrel\\", L"C:\\Media\\", dialogs_);
    }
    // An installed engine of the version in R = C:\Root\, 64-bit capable.
    void installEngine(const std::string& version) const {
        testsupport::writeFile(host("Root/InstallData/zavrel/Zavrel"), "old engine");
        // An empty version leaves the file out altogether, which gives an engine that is present
        // but whose version cannot be read.
        if (!version.empty()) testsupport::writeFile(host("Root/InstallData/zavrel/zavrel.version"), version + "\n");
        testsupport::writeFile(host("Root/InstallData/zavrel/plat64/Wendra"), "old agent");
        // The package holds no file of this name, so its presence after an update tells a merge
        // into the old folder from a replacement of it.
        testsupport::writeFile(host("Root/InstallData/zavrel/old-only.txt"), "gone after an update");
    }

    // Declared first, so it exists before the other members and outlives them; the constructor
    // body writes its files under it.
    testsupport::TempSystemRoot root_;
    // A pause of 0 keeps the twenty attempts of a failing copy from slowing the tests down.
    testsupport::ScopedEnvironmentVariable pause_{kCopyRetryPauseVariable, "0"};
    std::shared_ptr<drivertest::RecordingDialogs> dialogs_ = std::make_shared<drivertest::RecordingDialogs>();
};

TEST_F(InstallZavrelUtilTest, VersionsOfBothEngines) {
    const struct {
        const char* name;
        bool installedExe;
        std::string installedVersion;
        bool runningReadable;
        bool result;
        // A missing installed engine is a success with version 0, while an engine without its
        // version file is a failure with the same 0; `result` is what separates the two.
        std::int32_t installed;
    } cases[] = {
        {"no installed engine", false, "", true, true, 0},
        {"installed engine without its version", true, "", true, false, 0},
        {"both readable", true, "9", true, true, 9},
        {"running version unreadable", true, "9", false, false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // installEngine does not remove what is there already, so without this a version file from
        // an earlier row would still be found in a later one.
        fs::remove_all(host("Root"));
        if (c.installedExe) installEngine(c.installedVersion);
        // "six" has no leading digits to read as a number; the end of the loop puts the 6 back for
        // the next row.
        if (!c.runningReadable) testsupport::writeFile(host("Media/zavrel/zavrel.version"), "six");
        testsupport::LogCapture log;
        // Starting from -1 shows that the call sets both outputs even when it fails, since the
        // rows expect 0 or a real version.
        std::int32_t installed = -1, running = -1;
        EXPECT_EQ(GetEngineVersions(data(), L"C:\\Root\\", installed, running), c.result);
        // In the second row the package's 6 is readable, yet `running` is 0 because the reading
        // stopped at the installed engine; in the last row it is 0 because of "six".
        EXPECT_EQ(installed, c.installed);
        // An installed engine without its version stops the reading before the running one.
        EXPECT_EQ(running, c.runningReadable && !(c.installedExe && c.installedVersion.empty()) ? 6 : 0);
        // The message also appears in the first row, where there is no engine at all and the call
        // still succeeds, so this line in a log does not by itself mean a failure.
        EXPECT_EQ(log.contains("Installed Zavrel version could not be determined from: "
                               "C:\\Root\\InstallData\\zavrel\\zavrel.version"),
                  c.installedVersion.empty());
        EXPECT_EQ(log.contains("Error: Currently installing Zavrel version could not be determined from: "
                               "C:\\Media\\zavrel\\zavrel.version"),
                  !c.runningReadable);
        testsupport::writeFile(host("Media/zavrel/zavrel.version"), "6\n");
    }
}

TEST_F(InstallZavrelUtilTest, MinimumVersionIsReadAsAtoiReadsIt) {
    for (const auto& [minimum, passes] : std::vector<std::pair<std::wstring, bool>>{
             {L"", true}, {L"6", true}, {L"4.0.0.0", true}, {L"abc", true}, {L"7", false}}) {
        SCOPED_TRACE(std::string(minimum.begin(), minimum.end()));
        testsupport::LogCapture log;
        EXPECT_EQ(CheckMinimumEngineVersion(data(), minimum), passes);
        EXPECT_TRUE(log.contains("  Running engine version: 6"));
        EXPECT_EQ(log.contains("Error: Minimum Zavrel not met.  Minimum Version Required (inclusive) : 7.  Version of "
                               "currently running zavrel : 6 ."),
                  !passes);
    }
}

TEST_F(InstallZavrelUtilTest, AnOlderInstalledEngineIsReplacedCarryingItsOldParserOver) {
    installEngine("5");
    // These three files are in the installed engine but not in the package, one of them in the
    // plat64 subfolder, so after the update they can have come from the old engine alone.
    testsupport::writeFile(host("Root/InstallData/zavrel/XERCES27_LICENSE.txt"), "licence");
    testsupport::writeFile(host("Root/InstallData/zavrel/xerces-c_2_7.dll"), "parser");
    testsupport::writeFile(host("Root/InstallData/zavrel/plat64/xerces-c_2_7.dll"), "parser 64");
    // Set to true beforehand so that the EXPECT_FALSE below proves the call wrote it: 5 is not
    // newer than 6.
    bool newer = true;
    {
        testsupport::LogCapture log;
        ASSERT_TRUE(UpdateInstalledEngine(data(), L"C:\\Root\\", newer, true));  // check only: nothing moves
        EXPECT_FALSE(newer);
        EXPECT_EQ(testsupport::readFile(host("Root/InstallData/zavrel/Zavrel")), "old engine");
    }
    testsupport::LogCapture log;
    ASSERT_TRUE(UpdateInstalledEngine(data(), L"C:\\Root\\", newer, false)) << log.text();
    EXPECT_TRUE(log.contains("Successfully updated installed zavrel"));
    const fs::path engine = host("Root/InstallData/zavrel");
    EXPECT_EQ(testsupport::readFile(engine / "Zavrel"), "new engine");
    EXPECT_EQ(testsupport::readFile(engine / "zavrel.version"), "6\n");
    EXPECT_EQ(testsupport::readFile(engine / "plat64/Wendra"), "new agent");
    EXPECT_EQ(testsupport::readFile(engine / "uitext/en.uitext.xml"), "<texts/>");
    EXPECT_EQ(testsupport::readFile(engine / "XERCES27_LICENSE.txt"), "licence");
    EXPECT_EQ(testsupport::readFile(engine / "xerces-c_2_7.dll"), "parser");
    EXPECT_EQ(testsupport::readFile(engine / "plat64/xerces-c_2_7.dll"), "parser 64");
    // The old folder's other contents are gone, and neither the copy being prepared (zavrel_temp)
    // nor the old engine set aside (zavrel_old) remains after a successful swap.
    EXPECT_FALSE(fs::exists(engine / "old-only.txt"));
    EXPECT_FALSE(fs::exists(host("Root/InstallData/zavrel_temp")));
    EXPECT_FALSE(fs::exists(host("Root/InstallData/zavrel_old")));
    EXPECT_EQ(testsupport::readFile(host("Root/setup.exe")), "new bootstrap");

    // Now equal: nothing is copied, and the installed engine is not newer.
    testsupport::writeFile(engine / "marker", "stays");
    // The marker is in no package, so it would vanish if the folder were replaced; with 6 against
    // 6 it stays.
    ASSERT_TRUE(UpdateInstalledEngine(data(), L"C:\\Root\\", newer, false));
    EXPECT_FALSE(newer);
    EXPECT_TRUE(log.contains("No need to update installed zavrel"));
    EXPECT_TRUE(fs::exists(engine / "marker"));
}

TEST_F(InstallZavrelUtilTest, ANewInstallRootGetsTheEngineAndANewerInstalledOneAsksForTheHandOver) {
    bool newer = true;
    // C:\Fresh does not exist yet, so the update also has to create the install root's folders.
    // With no older engine there, no parser files are carried over, and their absence is not an
    // error.
    ASSERT_TRUE(UpdateInstalledEngine(data(), L"C:\\Fresh\\", newer, false));
    EXPECT_FALSE(newer);
    EXPECT_EQ(testsupport::readFile(host("Fresh/InstallData/zavrel/Zavrel")), "new engine");
    EXPECT_FALSE(fs::exists(host("Fresh/InstallData/zavrel/XERCES27_LICENSE.txt")));

    installEngine("8");
    // The return value is true although nothing was replaced: 8 against 6 is not a failure. A
    // caller has to look at `newer` to learn that the installed engine should take over the run.
    ASSERT_TRUE(UpdateInstalledEngine(data(), L"C:\\Root\\", newer, false));
    EXPECT_TRUE(newer);
    EXPECT_EQ(testsupport::readFile(host("Root/InstallData/zavrel/Zavrel")), "old engine");
}

TEST_F(InstallZavrelUtilTest, AFailedUpdateLeavesTheInstalledEngineAndAnUntrustedOneIsNeverReplaced) {
    installEngine("5");
    bool newer = false;
    {
        SCOPED_TRACE("the package has no engine folder");
        fs::rename(host("Media/zavrel"), host("Media/engine-elsewhere"));
        // The running engine's folder follows the rename, so version 6 is still read and the
        // update gets as far as copying. The copy source is the package's own zavrel folder, which
        // is now missing, so the failure happens there.
        auto running = std::make_shared<InstallData>(L"C:\\Media\\engine-elsewhere\\", L"C:\\Media\\", dialogs_);
        testsupport::LogCapture log;
        EXPECT_FALSE(UpdateInstalledEngine(running, L"C:\\Root\\", newer, false));
        EXPECT_TRUE(log.contains("Error:     Can't copy: C:\\Media\\zavrel to: C:\\Root\\InstallData\\zavrel_temp"));
        EXPECT_TRUE(log.contains("Error: Error updating installed version of the zavrel. Aborting.."));
        EXPECT_EQ(testsupport::readFile(host("Root/InstallData/zavrel/Zavrel")), "old engine");
        // The package is made whole again, so the refusals below come from the check of the
        // installed files and not from a failed copy.
        fs::rename(host("Media/engine-elsewhere"), host("Media/zavrel"));
    }
    // A file one folder below the engine program, which shows that the check reaches into
    // subfolders.
    const fs::path file = host("Root/InstallData/zavrel/plat64/Wendra");
    // Each row breaks one condition: 0666 lets others write while the owner stays the same, and
    // 0644 keeps the usual mode while the owner changes.
    const struct {
        const char* name;
        bool otherOwner;
        mode_t mode;
    } untrusted[] = {{"a file others may write", false, 0666}, {"a file of another user", true, 0644}};
    for (const auto& c : untrusted) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && ::chown(file.c_str(), 65534, 65534) != 0) continue;  // only an administrator can
        ::chmod(file.c_str(), c.mode);
        testsupport::LogCapture log;
        EXPECT_FALSE(UpdateInstalledEngine(data(), L"C:\\Root\\", newer, false));
        EXPECT_TRUE(log.contains("Error: The installed engine is not replaced: " + file.string()));
        EXPECT_EQ(testsupport::readFile(host("Root/InstallData/zavrel/Zavrel")), "old engine");
        // Gives the file back to the current user so that the next row starts from a normal state.
        // The result counts just for the row that changed the owner; in the other row
        // `!c.otherOwner` makes the check pass regardless.
        EXPECT_EQ(::chown(file.c_str(), ::getuid(), ::getgid()) == 0 || !c.otherOwner, true);
        ::chmod(file.c_str(), 0644);
    }
}

TEST_F(InstallZavrelUtilTest, EachCopyIsTriedTwentyTimesBeforeItGivesUp) {
    fs::create_directories(host("Dest"));
    testsupport::LogCapture log;
    // The missing source sits between two good ones, so one call shows both that the file before
    // it stays copied and that the one after it is not reached.
    EXPECT_FALSE(CopyFilesAndMaybeUpdatePermissions({L"C:\\Media\\setup.exe", L"C:\\Media\\missing.exe",
                                                     L"C:\\Media\\zavrel\\zavrel.version"},
                                                    L"C:\\Dest"));
    EXPECT_TRUE(fs::exists(host("Dest/setup.exe")));
    EXPECT_FALSE(fs::exists(host("Dest/zavrel.version")));  // the sources after the failed one are not copied
    // The count is compared with the constant, and the two checks after it tie the constant to its
    // value: attempt 20 is logged and 21 is not.
    EXPECT_EQ(log.count("Error:     Failed to copy: C:\\Media\\missing.exe to: C:\\Dest"), kCopyAttempts);
    EXPECT_TRUE(log.contains("CopyFilesAndMaybeUpdatePermissions(): Attempt #20 failed."));
    EXPECT_FALSE(log.contains("Attempt #21"));
    EXPECT_TRUE(log.contains("Error:     Couldn't copy: C:\\Media\\missing.exe to: C:\\Dest.  Giving up."));
}

TEST_F(InstallZavrelUtilTest, RelaunchArgumentsAreAVectorInTheFixedOrder) {
    OptionMap options{{SILENT, L""},
                      {BOOTSTRAPPER_FOLDER, L"C:\\Media\\"},
                      {ENGINE_FOLDER, L"C:\\Root\\InstallData\\zavrel\\"},
                      {LOG_FILE, L"C:\\Logs \"x\" -debug\\"},
                      {DO_UNINSTALL, L"quenex.reports-4.0-core-nu"}};
    // The order comes from the function, not from the map above, where the silent option is listed
    // first. The log folder holds quotes and the text -debug, yet stays one element, so it cannot
    // turn into an option of its own; an option without a value, such as -q, adds a single
    // element.
    EXPECT_EQ(BuildRelaunchArguments(options),
              (std::vector<std::wstring>{L"-engine", L"C:\\Root\\InstallData\\zavrel\\", L"-bootstrapper", L"C:\\Media\\",
                                         L"-l", L"C:\\Logs \"x\" -debug\\", L"-u", L"quenex.reports-4.0-core-nu",
                                         L"-q"}));
}

TEST(InstallZavrelUtilDeathTest, ARelaunchWithoutItsEngineFolderIsAnAssertion) {
    // The death test matches the text against the standard error of the child process, so the log
    // has to be sent there first or the message would not be seen.
    EXPECT_DEATH(
        {
            testsupport::LogToStderr();
            (void)BuildRelaunchArguments(OptionMap{{BOOTSTRAPPER_FOLDER, L"C:\\Media\\"}});
        },
        "Missing required option.");
}

// The properties go through a pipe on the child's standard input: nothing is written to the
// temporary folder (or anywhere) at any time, so a killed hand-over leaves no password on disk.
// Values arrive byte for byte, those a line-based file could not carry among them.
TEST_F(InstallZavrelUtilTest, TheInstalledEngineGetsItsOptionsAsArgumentsAndItsPropertiesOnItsStandardInput) {
    fs::create_directories(host("Root/InstallData/zavrel"));
    // A link: the stand-in finds its libraries beside its real file.
    fs::create_symlink(testprograms::buildFolder() / "zavrel_relaunch_standin", host("Root/InstallData/zavrel/Zavrel"));
    fs::create_directories(host("Temp"));
    // Points the temporary folder at an empty one of the test's own, so the check that it is still
    // empty afterwards would catch any file the hand-over put there.
    testsupport::ScopedEnvironmentVariable temp("TEMP", platform::toHostPath(L"C:\\Temp").c_str());
    testsupport::ScopedEnvironmentVariable out("ZAVREL_STANDIN_OUT", (root_.path() / "standin.out").c_str());
    // The log path contains a backslash, a quote, a space and a trailing backslash, which would
    // split or swallow arguments if they were joined into one command line without care; the
    // report must show it as a single argument.
    auto options = std::make_shared<OptionMap>(OptionMap{{ENGINE_FOLDER, L"C:\\Root\\InstallData\\zavrel\\"},
                                                         {BOOTSTRAPPER_FOLDER, L"C:\\Media\\"},
                                                         {LOG_FILE, L"C:\\Logs\\\" -q x=\\"},
                                                         {DEBUG_LOG, L""}});
    auto properties = std::make_shared<BasicPropertyBank>();
    // The values cover what a simple text format loses: a trailing backslash, quotes, a line break
    // followed by an equals sign, an empty value, a letter outside ASCII, and "12:3:", which looks
    // like the length prefixes of the hand-over itself.
    properties->setValue(L"installdir", L"C:\\Program Files\\Tool\\");
    properties->setValue(L"password", L"s3cret \"quoted\" \\");
    properties->setValue(L"note", L"two\nlines=and ********");
    properties->setValue(L"empty", L"");
    properties->setValue(L"name", L"J\u00fcrgen 12:3:");
    {
        testsupport::LogCapture log(root_.path());
        ASSERT_TRUE(RelaunchEngine(options, properties));
    }
    const std::string report = testsupport::readFile(root_.path() / "standin.out");
    // The report lists properties in name order, not in the order they were set, and writes the
    // line break of `note` as \n so that a property stays on one line. The ü arrives as its two
    // UTF-8 bytes, C3 BC.
    EXPECT_EQ(report,
              "arg:-engine\narg:C:\\Root\\InstallData\\zavrel\\\narg:-bootstrapper\narg:C:\\Media\\\n"
              "arg:-l\narg:C:\\Logs\\\" -q x=\\\narg:-debug\n"
              "handed:stdin\n"
              "prop:empty=\nprop:installdir=C:\\Program Files\\Tool\\\nprop:name=J\xc3\xbcrgen 12:3:\n"
              "prop:note=two\\nlines=and ********\nprop:password=s3cret \"quoted\" \\\n"
              "variable:<unset>\n");
    // Nothing of the hand-over is left behind, in the environment or on the drive.
    EXPECT_FALSE(platform::getEnvironmentVariable(kRelaunchPropertiesVariable).has_value());
    EXPECT_TRUE(fs::is_empty(host("Temp")));
    // The log shows the options, never a property value.
    const std::string logged = testsupport::readFile(host("capture.log"));
    EXPECT_EQ(logged.find("s3cret"), std::string::npos);
    // Five is the number of setValue calls above, so the property with the empty value is counted
    // and handed over as well.
    EXPECT_NE(logged.find("5 command-line properties handed over on the installed engine's standard input."),
              std::string::npos);
}

// A hand-over that is cut or garbled is not read as fewer properties: none is taken, and the
// run says so.
TEST_F(InstallZavrelUtilTest, AHandOverThatCannotBeReadGivesNoProperties) {
    fs::create_directories(host("Root/InstallData/zavrel"));
    fs::create_symlink(testprograms::buildFolder() / "zavrel_relaunch_standin", host("Root/InstallData/zavrel/Zavrel"));
    // "9:password" promises nine bytes where eight follow. The second input starts with a complete
    // pair, password and abc, and then promises four bytes but holds one; the good pair must be
    // dropped too. The others have a length that is not a number, a missing length, and an empty
    // name.
    for (const std::string bytes : {"9:password", "8:password3:abc4:x", "x:y", ":0:", "0:3:abc"}) {
        SCOPED_TRACE(bytes);
        const fs::path out = root_.path() / "standin.out";
        testsupport::ScopedEnvironmentVariable report("ZAVREL_STANDIN_OUT", out.c_str());
        // RelaunchEngine is bypassed here so that raw bytes can be sent; the test therefore sets
        // the variable that tells the child to read its standard input.
        testsupport::ScopedEnvironmentVariable handed("ZAVREL_RELAUNCH_PROPERTIES", "stdin");
        std::uint32_t error = 0;
        const auto child = platform::SharedChildProcess::startWithInput(L"C:\\Root\\InstallData\\zavrel\\Zavrel",
                                                                         {L"Zavrel"}, bytes, error);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->wait().code, 7u);
        const std::string text = testsupport::readFile(out);
        EXPECT_EQ(text.find("prop:"), std::string::npos) << text;
        EXPECT_NE(text.find("variable:<unset>"), std::string::npos) << text;
    }
}

// The variable names a file; taking it removes that file and its folder only when nothing
// else is in it. A variable that names a file in some other private folder costs that folder
// nothing but the file.
TEST_F(InstallZavrelUtilTest, TakingHandedOverPropertiesRemovesNothingButTheHandOver) {
    fs::create_directories(host("Private"));
    ::chmod(host("Private").c_str(), 0700);
    testsupport::writeFile(host("Private/properties"), "installdir=C:\\Tool\\\n\n");
    // A second file in the folder: after the hand-over file is taken the folder is not empty, so
    // it has to stay.
    testsupport::writeFile(host("Private/keys"), "someone's own file");
    {
        testsupport::ScopedEnvironmentVariable variable("ZAVREL_RELAUNCH_PROPERTIES", "C:\\Private\\properties");
        const auto bank = TakeRelaunchProperties();
        EXPECT_EQ(bank->getValue(L"installdir"), L"C:\\Tool\\");
    }
    EXPECT_FALSE(fs::exists(host("Private/properties")));
    EXPECT_EQ(testsupport::readFile(host("Private/keys")), "someone's own file");

    // The same hand-over again without the second file: once the properties file is gone the
    // folder is empty, and it is removed as well.
    fs::remove_all(host("Private"));
    fs::create_directories(host("Private"));
    ::chmod(host("Private").c_str(), 0700);
    testsupport::writeFile(host("Private/properties"), "installdir=C:\\Tool\\\n\n");
    {
        testsupport::ScopedEnvironmentVariable variable("ZAVREL_RELAUNCH_PROPERTIES", "C:\\Private\\properties");
        (void)TakeRelaunchProperties();
    }
    EXPECT_FALSE(fs::exists(host("Private")));
}

TEST_F(InstallZavrelUtilTest, AnInstalledEngineOthersMayWriteIsNotRun) {
    fs::create_directories(host("Root/InstallData/zavrel"));
    // A link: the stand-in finds its libraries beside its real file.
    fs::create_symlink(testprograms::buildFolder() / "zavrel_relaunch_standin", host("Root/InstallData/zavrel/Zavrel"));
    ::chmod(host("Root/InstallData/zavrel").c_str(), 0777);
    testsupport::ScopedEnvironmentVariable out("ZAVREL_STANDIN_OUT", (root_.path() / "standin.out").c_str());
    auto options = std::make_shared<OptionMap>(
        OptionMap{{ENGINE_FOLDER, L"C:\\Root\\InstallData\\zavrel\\"}, {BOOTSTRAPPER_FOLDER, L"C:\\Media\\"}});
    testsupport::LogCapture log(root_.path());
    EXPECT_FALSE(RelaunchEngine(options, std::make_shared<BasicPropertyBank>()));
    EXPECT_FALSE(fs::exists(root_.path() / "standin.out"));
    EXPECT_TRUE(log.contains("Error: The installed engine is not run: "));
    EXPECT_TRUE(log.contains("may be written by other users"));
}

}  // namespace
