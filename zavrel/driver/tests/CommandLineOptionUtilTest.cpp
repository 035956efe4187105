// CommandLineOptionUtilTest.cpp — the engine's command line: options and assignments, both
// errors with the usage, the option map and do-types, product ids, silent and debug rules, the
// log path and the merge of properties for a relaunch.
#include <zavrel/driver/CommandLineOptionUtil.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/ui/MessageDialogProvider.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace CommandLineOptionUtil;

namespace {

// Puts a program name in front because BuildOptionTable takes the whole argument vector, as main
// passes it, while the tests list only what follows. Callers start ok at the opposite of the
// result they expect, so a flag that is never written fails the test.
std::shared_ptr<CommandLineParser> parse(std::vector<std::wstring> args, bool& ok) {
    args.insert(args.begin(), L"Zavrel.exe");
    return BuildOptionTable(args, ok, std::make_shared<SilentMessageDialogProvider>());
}

// A failed parse is recorded but the parser is still returned, since gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::shared_ptr<CommandLineParser> parseOk(std::vector<std::wstring> args) {
    bool ok = false;
    auto parser = parse(std::move(args), ok);
    EXPECT_TRUE(ok);
    return parser;
}

}  // namespace

TEST(CommandLineOptionUtilTest, OptionsAndAssignmentsAreParsed) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    bool ok = false;
    auto empty = parse({}, ok);
    EXPECT_TRUE(ok);
    // An option that was not given answers a null pointer, while the property bank exists even
    // when no assignment was given.
    EXPECT_EQ(empty->FindOption(ENGINE_FOLDER), nullptr);
    EXPECT_TRUE(empty->GetPropertyBank()->getPropertyIds()->empty());

    // One line mixes the awkward forms: -r given twice keeps its last argument, a=b=c splits at
    // the first equals sign into a and b=c, and plain, neither option nor assignment, is passed
    // over without failing the parse.
    auto parser = parseOk({L"-engine", L"C:\\e\\", L"-r", L"first.txt", L"a=b=c", L"=nameless", L"plain", L"-q",
                           L"-r", L"second.txt", L"-l", L"C:\\log=s", L"Password=hunter2", L"-debug"});
    EXPECT_EQ(*parser->FindOption(ENGINE_FOLDER), std::vector<std::wstring>{L"C:\\e\\"});
    EXPECT_EQ(*parser->FindOption(READ_RESPONSE_FILE), std::vector<std::wstring>{L"second.txt"});
    EXPECT_EQ(*parser->FindOption(LOG_FILE), std::vector<std::wstring>{L"C:\\log=s"});
    ASSERT_NE(parser->FindOption(SILENT), nullptr);
    // An option given without arguments answers an empty vector, which differs from the null
    // pointer of an option that is absent.
    EXPECT_TRUE(parser->FindOption(SILENT)->empty());
    const auto bank = parser->GetPropertyBank();
    EXPECT_EQ(bank->getValue(L"a"), L"b=c");
    EXPECT_EQ(bank->getValue(L"Password"), L"hunter2");
    EXPECT_EQ(bank->getValue(L"C:\\log"), L"");  // the option's argument is no assignment
    // This compares pointers: both calls must hand out the same bank, not two equal copies.
    EXPECT_EQ(bank, parser->GetPropertyBank());
    // Assignments are logged before any declaration says which are secret: never in the clear.
    EXPECT_TRUE(log.contains("Parsed property: Password = ********"));
    // The masking does not depend on the name, and the -debug on this command line does not lift
    // it.
    EXPECT_TRUE(log.contains("Parsed property: a = ********"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("b=c"));
    // An assignment without a name cannot be stored under an id: reported, not stored.
    EXPECT_TRUE(log.contains("Ignoring a property assignment without a name."));
    // Only a and Password are stored; the nameless assignment, the plain word and the argument of
    // -l add nothing.
    EXPECT_EQ(bank->getPropertyIds()->size(), 2u);
}

TEST(CommandLineOptionUtilTest, BadOptionsFailWithTheirMessageAndTheUsage) {
    struct Case {
        std::vector<std::wstring> args;
        const char* messageId;
        const char* option;
    };
    // The expected option is the text after the first dash, so --q is reported as -q. Names are
    // case sensitive, since -Q fails where -q is accepted, and a leading dash makes -x=1 an option
    // rather than an assignment. The last two cases end before the argument their option needs.
    const std::vector<Case> cases = {
        {{L"-Q"}, "#InvalidCommandLineArgument#", "Q"},
        {{L"--q"}, "#InvalidCommandLineArgument#", "-q"},
        {{L"-x=1"}, "#InvalidCommandLineArgument#", "x=1"},
        {{L"-q", L"-engine"}, "#WrongNumberCmdLineArgs#", "engine"},
        {{L"-debugflags"}, "#WrongNumberCmdLineArgs#", "debugflags"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        testsupport::TempSystemRoot root;
        testsupport::LogCapture log(root.path());
        bool ok = true;
        (void)parse(c.args, ok);
        EXPECT_FALSE(ok);
        const auto errors = log.errors();
        // No case supplies an engine folder, not even the one naming -engine, so looking up the
        // translated text fails first. The message id is then logged untranslated, followed by the
        // option: exactly three errors in that order.
        ASSERT_EQ(errors.size(), 3u);
        EXPECT_EQ(errors[0], "Invalid Argument Exception: Unable to retrieve ZAVREL_ROOT.");
        EXPECT_EQ(errors[1], c.messageId);
        EXPECT_EQ(errors[2], c.option);
        const auto& lines = log.lines();
        const auto usage = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.find("Usage:") != std::string::npos; });
        ASSERT_NE(usage, lines.end());
        // The distance counts the Usage line itself, so 16 lines are what makes index 15 below
        // valid.
        ASSERT_GE(lines.end() - usage, 16);
        // The fixed offsets pin the order of the usage lines. The closing number agrees with the
        // arguments the option takes: 1 for -engine, 0 for -debug.
        EXPECT_NE(usage[1].find("-engine Full path to Zavrel folder 1"), std::string::npos);
        EXPECT_NE(usage[12].find("-debug Increase log level - log extra info and hidden properties.  0"), std::string::npos);
        EXPECT_NE(usage[15].find("-resume_after_cache Resume the installation after cache 1"), std::string::npos);
    }
}

TEST(CommandLineOptionUtilTest, ErrorWithEngineFolderShowsTheTranslatedMessageAndWritesTheLogFile) {
    testsupport::TempSystemRoot root;
    // The drives/c folder of the system root stands for C:, so this is the text file of the engine
    // folder C:\e\. It holds the id without the # marks that surround it in the code's message
    // ids.
    testsupport::writeFile(root.path() / "drives/c/e/uitext/zavrel.lang_en.uitext.xml",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?><uitext><language langcode=\"en\"/><context>"
                           "<string id=\"InvalidCommandLineArgument\" value=\"Unknown option\"/></context></uitext>");
    {
        testsupport::LogCapture log(root.path());
        bool ok = true;
        (void)parse({L"-engine", L"C:\\e\\", L"-l", L"C:\\logs", L"-bogus"}, ok);
        EXPECT_FALSE(ok);
        // The argument of -l is a folder, to which zavrel.log is added. The log file is opened
        // although the same command line fails to parse.
        EXPECT_TRUE(log.contains("Writing to log file: C:\\logs\\zavrel.log"));
        EXPECT_TRUE(log.contains("Unknown option")) << log.text();
        EXPECT_TRUE(log.contains("bogus"));
        EXPECT_FALSE(log.contains("Unable to retrieve ZAVREL_ROOT"));
    }
    // The usage must reach the file as well, not just the captured log.
    EXPECT_NE(testsupport::readFile(root.path() / "drives/c/logs/zavrel.log").find("Usage:"), std::string::npos);
}

TEST(CommandLineOptionUtilTest, OptionMapAndDoTypes) {
    testsupport::TempSystemRoot root;
    auto parser = parseOk({L"-repair", L"p-4.0-core-nu", L"-q", L"-u", L"x-4.0-core-nu", L"-l", L"C:\\l"});
    const auto options = BuildOptionMap(*parser);
    // The whole map is compared, so nothing but the given options may appear in it; an option
    // without an argument maps to an empty string.
    EXPECT_EQ(*options, (OptionMap{{LOG_FILE, L"C:\\l"}, {DO_UNINSTALL, L"x-4.0-core-nu"},
                                   {DO_REPAIR, L"p-4.0-core-nu"}, {SILENT, L""}}));
    // Both -repair and -u are present, and the uninstall is chosen although -repair comes first on
    // the command line.
    EXPECT_EQ(GetDoTypeOption(options), std::make_pair(DO_UNINSTALL, std::wstring(L"x-4.0-core-nu")));
    // Setting a do-type replaces the ones already there. If the uninstall or repair stayed behind,
    // the map would hold competing do-types and GetDoTypeOption could answer an old one.
    SetDoTypeOption(options, DO_RESUME, ResolvedID(L"a-4.0-core-64"));
    EXPECT_EQ(GetDoTypeOption(options), std::make_pair(DO_RESUME, std::wstring(L"a-4.0-core-64")));
    EXPECT_EQ(options->count(DO_REPAIR), 0u);
    SetOption(options, LOG_FILE, L"C:\\other");
    EXPECT_EQ(options->at(LOG_FILE), L"C:\\other");
    options->erase(DO_RESUME);
    // With the resume erased no do-type is left, which is answered by END_OF_OPTIONS and an empty
    // id rather than by a failure.
    EXPECT_EQ(GetDoTypeOption(options), std::make_pair(END_OF_OPTIONS, std::wstring()));
}

// EXPECT_DEATH runs the block in a child process and matches the text against its standard error,
// so the log is sent there inside the block and the parent's logging stays as it was. SILENT is a
// valid option but no do-type.
TEST(CommandLineOptionUtilDeathTest, SetDoTypeOptionAssertsOnOtherIds) {
    EXPECT_DEATH(
        {
            testsupport::LogToStderr();
            SetDoTypeOption(std::make_shared<OptionMap>(), SILENT, ResolvedID());
        },
        "newDoTypeOption == DO_INSTALL");
}

TEST(CommandLineOptionUtilTest, ProductIdTakesTheFirstDoTypeTrimmedOrSetupIni) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    auto setupIni = std::make_shared<BasicPropertyBank>();
    setupIni->setValue(L"PRODUCT", L"ini.product-4.0-core-nu");
    // The id of -u is taken although -i stands before it, and it is cut at the comma:
    // b-4.0-core-nu,12 becomes b-4.0-core-nu.
    EXPECT_EQ(GetProductIdFromCommandLine(*parseOk({L"-i", L"a-4.0-core-nu", L"-u", L"b-4.0-core-nu,12"}), setupIni).w_str(),
              L"b-4.0-core-nu");
    EXPECT_TRUE(log.contains("Trimming revision from product id: b-4.0-core-nu,12"));
    EXPECT_EQ(GetProductIdFromCommandLine(*parseOk({L"-resume", L"r-4.0-core-64"}), setupIni).w_str(), L"r-4.0-core-64");
    // Without a do-type the PRODUCT value of the setup bank is used; with a null bank as well, the
    // id is empty.
    EXPECT_EQ(GetProductIdFromCommandLine(*parseOk({L"-q"}), setupIni).w_str(), L"ini.product-4.0-core-nu");
    EXPECT_TRUE(GetProductIdFromCommandLine(*parseOk({L"-q"}), nullptr).IsEmpty());
}

TEST(CommandLineOptionUtilTest, SilentAndDebugRules) {
    testsupport::TempSystemRoot root;
    struct Case {
        std::vector<std::wstring> args;
        bool cacheFile;
        bool silent;
    };
    // The flag is the caller's word on whether the cache file exists. It decides for -cache, which
    // is silent only with true here, while -r and -resume_after_cache are silent even with false.
    const std::vector<Case> cases = {
        {{}, false, false},
        {{L"-q"}, false, true},
        {{L"-r", L"resp.txt"}, false, true},
        {{L"-cache", L"resp.txt"}, false, false},
        {{L"-cache", L"resp.txt"}, true, true},
        {{L"-resume_after_cache", L"resp.txt"}, false, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(IsSilentRun(*parseOk(cases[i].args), cases[i].cacheFile), cases[i].silent);
    }
    bool exists = false;
    CacheFileExists({L"C:\\missing.txt"}, exists);
    EXPECT_FALSE(exists);
    testsupport::writeFile(root.path() / "drives/c/resp.txt", "x");
    // The flag still holds false from the missing file, so this call has to set it.
    CacheFileExists({L"C:\\resp.txt"}, exists);
    EXPECT_TRUE(exists);

    // The list is split at semicolons, with blanks trimmed and empty entries skipped. Letter case
    // is ignored but the whole name must match, so skip does not find SkipDUSequence.
    const auto debug = parseOk({L"-debugflags", L";; SkipDUSequence ;;LogUIStrings"});
    EXPECT_TRUE(IsDebugFlagSet(*debug, L"skipdusequence"));
    EXPECT_TRUE(IsDebugFlagSet(*debug, L"LOGUISTRINGS"));
    EXPECT_FALSE(IsDebugFlagSet(*debug, L"skip"));
    EXPECT_FALSE(IsDebugFlagSet(*parseOk({L"-debug"}), L"skipdusequence"));
}

TEST(CommandLineOptionUtilTest, LogPathOfOptionOrAPrivateFolderOfThisRun) {
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    EXPECT_EQ(GetLogFilePath(*parseOk({L"-l", L"C:\\my\\logs"})), L"C:\\my\\logs\\zavrel.log");
    // Asking for the path also creates the folder, including its missing parents.
    EXPECT_TRUE(std::filesystem::is_directory(root.path() / "drives/c/my/logs"));
    EXPECT_TRUE(log.contains("Creating logging folder : C:\\my\\logs"));

    // Two runs in the same second get two folders; each is the run's own (owner only).
    const auto first = GetLogFilePath(*parseOk({}));
    const auto second = GetLogFilePath(*parseOk({}));
    EXPECT_NE(first, second);
    for (const auto& file : {first, second}) {
        ASSERT_GE(file.size(), 10u);
        EXPECT_EQ(file.substr(file.size() - 11), L"\\zavrel.log");
        const auto folder = platform::toHostPath(file).parent_path();
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The mask keeps the permission bits alone; 0700 leaves group and others no access.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(HostPathOf(file), platform::toHostPath(file).wstring());
        // Finding the root at position 0 is a prefix test: the log lies inside the temporary
        // system root.
        EXPECT_EQ(HostPathOf(file).rfind(root.path().wstring(), 0), 0u);
    }
}

TEST(CommandLineOptionUtilTest, MergeLowerCasesAndLetCurrentValuesWin) {
    testsupport::TempSystemRoot root;
    auto parser = parseOk({L"INSTALLDIR=C:\\cmd", L"Other=1"});
    auto current = std::make_shared<BasicPropertyBank>();
    current->setValue(L"setup.core.prime-4.0-core$InstallDir", L"C:\\current");
    current->setValue(L"Extra", L"e");
    const auto merged = MergeCommandLineProperties(*parser, current);
    // The current value's qualified id matches the command line's INSTALLDIR by the part after the
    // dollar sign, ignoring case. Its value wins but is stored under the plain name, so the
    // qualified id must not appear as a second entry.
    EXPECT_EQ(merged->getValue(L"installdir"), L"C:\\current");
    EXPECT_EQ(merged->getValue(L"other"), L"1");
    EXPECT_EQ(merged->getValue(L"extra"), L"e");
    EXPECT_EQ(merged->getProperty(L"setup.core.prime-4.0-core$installdir"), nullptr);
    // With no command line name to match, the current property keeps its qualified id, merely
    // lower-cased.
    const auto onlyCurrent = MergeCommandLineProperties(CommandLineParser(), current);
    EXPECT_EQ(onlyCurrent->getValue(L"setup.core.prime-4.0-core$installdir"), L"C:\\current");
}
