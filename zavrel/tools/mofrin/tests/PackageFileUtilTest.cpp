// PackageFileUtilTest.cpp — DU folders, package copies, setup.ini and line files on a copy of
// the sample package in a temporary system root.
#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/seed/InstallModelManager.h>

#include "OutputCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"
#include "TextShape.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using Console = testsupport::CapturedConsole;
using testsupport::captureConsole;

using testsupport::occurrences;

// Read-only here means that the write bits of owner, group and others are all clear: mode 0444
// passes, 0644 fails on the owner bit.
bool isReadOnly(const fs::path& file) {
    return (fs::status(file).permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                              fs::perms::others_write)) == fs::perms::none;
}

// gtest builds a new fixture object for each test, so a test may edit, rename or break its package
// without touching the next one. The same files go by two names: the code under test gets Windows
// paths such as C:\pkg, while the checks reach them as host paths through host().
class PackageFileUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // fs::copy creates at most the last folder of its target, so the parents drives/c must
        // exist first. With pkg itself present, the sample's contents land directly in it.
        fs::create_directories(host("pkg"));
        fs::copy(testsupport::samplePackageFolder(), host("pkg"), fs::copy_options::recursive);
        setConsoleLogLevel(L"trace");
    }
    // The log level is set through a free function and outlives the fixture object, so it is put
    // back for the tests that follow.
    void TearDown() override { setConsoleLogLevel(L"info"); }

    fs::path host(const std::string& relative) const { return root_.path() / "drives" / "c" / relative; }

    testsupport::TempSystemRoot root_;
    const std::wstring package_ = L"C:\\pkg";
    // SetUp does not create this folder, so a test can prove that nothing was written by checking
    // that host("out") does not exist.
    const std::wstring output_ = L"C:\\out";
};

}  // namespace

TEST_F(PackageFileUtilTest, DUFolderPathsInBothLayouts) {
    const RevisionedID german(ResolvedID(L"reports.server-4.0-de-nu"), L"4.0.1.0");
    const ResolvedID core(L"reports.server-4.0-core-32");
    struct Case {
        const char* name;
        std::wstring got;
        std::wstring expected;
    };
    const Case cases[] = {
        {"core", getDUFolderPath(L"C:\\p", core, false), L"C:\\p\\dunit\\reports.server-4.0-core-32\\"},
        {"core, language aware", getDUFolderPath(L"C:\\p\\", core, true), L"C:\\p\\dunit\\reports.server-4.0-core-32\\"},
        {"de", getDUFolderPath(L"C:\\p", german, false), L"C:\\p\\dunit\\" + german.w_str() + L"\\"},
        {"de, language aware", getDUFolderPath(L"C:\\p", german, true),
         L"C:\\p\\langs\\de\\dunit\\" + german.w_str() + L"\\"},
        {"reference id", getDUFolderPath(L"", RefID(L"a-4.0-fr"), true), L"langs\\fr\\dunit\\a-4.0-fr\\"},
        {"core folder", getCoreDUFolderPath(core, L"C:\\p\\"), L"C:\\p\\\\dunit\\reports.server-4.0-core-32"},
        {"trailing backslash", removeTrailingBackslash(L"C:\\p\\"), L"C:\\p"},
        {"no trailing backslash", removeTrailingBackslash(L"C:\\p"), L"C:\\p"},
        {"join", joinPath(L"C:\\p", L"x"), L"C:\\p\\x"},
        {"join onto backslash", joinPath(L"C:\\p\\", L"x"), L"C:\\p\\x"},
        {"join onto nothing", joinPath(L"", L"x"), L"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_TRUE(coreDUFolderExists(core, package_));
    EXPECT_FALSE(coreDUFolderExists(ResolvedID(L"reports.server-4.0-de-nu"), package_));
}

TEST_F(PackageFileUtilTest, CopyDUInBothLayoutsMakesTheCopyNotANestedFolder) {
    const ResolvedID core(L"reports.server-4.0-core-32");
    const ResolvedID german(L"reports.server-4.0-de-64");
    const auto console = captureConsole([&] {
        // The fourth argument of copyDU asks for a real copy (false just logs it) and the fifth
        // for the layout with language folders. With both set, the core DU goes to out\dunit and
        // the German one to out\langs\de\dunit.
        copyDU(getDUFolderPath(package_, core, true), output_, core, true, true);
        copyDU(getDUFolderPath(package_, german, true), output_, german, true, true);
    });
    EXPECT_EQ(testsupport::readFile(host("out/dunit/reports.server-4.0-core-32/seed.xml")),
              testsupport::readFile(host("pkg/dunit/reports.server-4.0-core-32/seed.xml")));
    EXPECT_TRUE(fs::is_regular_file(host("out/langs/de/dunit/reports.server-4.0-de-64/seed.xml")));
    // The target of the copy is the DU's own folder, not its parent; taken as a parent, it would
    // hold a second folder of the same name.
    EXPECT_FALSE(fs::exists(host("out/dunit/reports.server-4.0-core-32/reports.server-4.0-core-32")));
    EXPECT_NE(console.out.find("[Trace] Copying DU C:\\pkg\\dunit\\reports.server-4.0-core-32\\ to "
                               "C:\\out\\dunit\\reports.server-4.0-core-32\n"),
              std::string::npos)
        << console.out;
}

TEST_F(PackageFileUtilTest, LinksInsideAPackageAreCopiedAsLinksNeverFollowed) {
    // A link out of the package and one to its own DU folder's parent: followed, the first
    // copies what lies outside the package into the output, the second recurses until the path
    // is too long.
    testsupport::writeFile(host("secret/key.txt"), "secret");
    const fs::path du = host("pkg/dunit/reports.server-4.0-core-32");
    fs::create_directory_symlink(host("secret"), du / "outside");
    // A relative link is resolved from the folder that holds it, here
    // pkg/dunit/reports.server-4.0-core-32, so ".." is pkg/dunit, which contains this same DU
    // folder again.
    fs::create_directory_symlink("..", du / "loop");
    const ResolvedID core(L"reports.server-4.0-core-32");
    // Four ways of copying run here, each into its own output folder so that one loop can check
    // them: the batch copier, copyDU alone, copyPath on the whole dunit folder, and a merge.
    captureConsole([&] {
        DUFolderCopier copier;
        copyDU(copier, getDUFolderPath(package_, core, false), output_, core, false);
        copyDU(getDUFolderPath(package_, core, false), L"C:\\out2", core, true, false);
        copyPath(L"C:\\pkg\\dunit", L"C:\\out3\\dunit");
        // Onto an existing DU folder the copy merges entry by entry.
        testsupport::writeFile(host("out4/dunit/reports.server-4.0-core-32/seed.xml"), "old");
        copyDU(getDUFolderPath(package_, core, false), L"C:\\out4", core, true, false);
    });
    for (const char* copied : {"out/dunit", "out2/dunit", "out3/dunit", "out4/dunit"}) {
        SCOPED_TRACE(copied);
        const fs::path target = host(copied) / "reports.server-4.0-core-32";
        EXPECT_TRUE(fs::is_regular_file(target / "seed.xml"));
        EXPECT_TRUE(fs::is_symlink(target / "outside"));
        EXPECT_TRUE(fs::is_symlink(target / "loop"));
    }
}

TEST_F(PackageFileUtilTest, APackageNameThatReadsAsAPathStopsTheCopyAndWritesNothingOutside) {
    // A host name holding a backslash joins a Windows path as "..": copied, it would land in
    // C:\\out beside the output folder C:\\out\\deep.
    testsupport::writeFile(host("escaped.txt"), "hostile");
    // On the host a backslash is an ordinary character in a file name, so this makes one file
    // called "..\escaped.txt" inside pkg. Read as a Windows path, C:\pkg\..\escaped.txt is
    // C:\escaped.txt, which was created just before so that such a wrong lookup would find a
    // source to copy.
    testsupport::writeFile(host("pkg/..\\escaped.txt"), "hostile");
    EXPECT_THROW(captureConsole([&] { copyPackageContents(package_, L"C:\\out\\deep", true); }), Poco::FileException);
    EXPECT_FALSE(fs::exists(host("out/escaped.txt")));

    // The same name inside a DU folder copied onto an existing one (a merge, entry by entry).
    const ResolvedID core(L"reports.server-4.0-core-32");
    testsupport::writeFile(host("pkg/dunit/reports.server-4.0-core-32/..\\escaped.txt"), "hostile");
    // Read as a Windows path, the odd name gives pkg\dunit\escaped.txt, so a file is put there as
    // well. The matching wrong target is out\deep\dunit\escaped.txt, which must stay absent.
    testsupport::writeFile(host("pkg/dunit/escaped.txt"), "hostile");
    testsupport::writeFile(host("out/deep/dunit/reports.server-4.0-core-32/seed.xml"), "old");
    EXPECT_THROW(captureConsole([&] { copyDU(getDUFolderPath(package_, core, false), L"C:\\out\\deep", core, true, false); }),
                 Poco::FileException);
    EXPECT_FALSE(fs::exists(host("out/deep/dunit/escaped.txt")));
}

TEST_F(PackageFileUtilTest, CopyDUOntoAnExistingFolderMerges) {
    const ResolvedID core(L"reports.server-4.0-core-32");
    // Three files show the merge rule: seed.xml exists on both sides and is overwritten, extra.txt
    // exists in the target alone and stays, assemblylist.xml comes from the package.
    testsupport::writeFile(host("out/dunit/reports.server-4.0-core-32/seed.xml"), "old");
    testsupport::writeFile(host("out/dunit/reports.server-4.0-core-32/extra.txt"), "kept");
    captureConsole([&] { copyDU(getDUFolderPath(package_, core, false), output_, core, true, false); });
    const fs::path target = host("out/dunit/reports.server-4.0-core-32");
    EXPECT_FALSE(fs::exists(target / "reports.server-4.0-core-32"));
    EXPECT_EQ(testsupport::readFile(target / "seed.xml"),
              testsupport::readFile(host("pkg/dunit/reports.server-4.0-core-32/seed.xml")));
    EXPECT_TRUE(fs::is_regular_file(target / "assemblylist.xml"));
    EXPECT_EQ(testsupport::readFile(target / "extra.txt"), "kept");
}

TEST_F(PackageFileUtilTest, PseudoCopyAndMissingSourcesCopyNothing) {
    const ResolvedID core(L"reports.server-4.0-core-32");
    const auto console = captureConsole([&] {
        copyDU(getDUFolderPath(package_, core, false), output_, core, false, false);
        // This is a real copy whose source folder does not exist. It ends in an error line rather
        // than an exception, so the next call still runs.
        copyDU(L"C:\\pkg\\dunit\\missing-4.0-core-nu\\", output_, ResolvedID(L"missing-4.0-core-nu"), true, false);
        copyPackageContents(package_, output_, false);
    });
    EXPECT_FALSE(fs::exists(host("out")));
    EXPECT_NE(console.out.find("[Trace] Pseudo Copying DU C:\\pkg\\dunit\\reports.server-4.0-core-32\\ to "
                               "C:\\out\\dunit\\reports.server-4.0-core-32\n"),
              std::string::npos);
    EXPECT_NE(console.out.find("[Trace] Pseudo Copying C:\\pkg\\README.md to C:\\out\\README.md\n"), std::string::npos);
    EXPECT_EQ(console.err, "[Error] copyDU: path not found : C:\\pkg\\dunit\\missing-4.0-core-nu\\\n");
}

TEST_F(PackageFileUtilTest, PackageContentsSkipOnlyTopLevelDunitAndLangs) {
    testsupport::writeFile(host("pkg/setup.ini"), "PRODUCT=quenex.reports-4.0-core-nu\n");
    // The skipped names are compared with case: Dunit is copied like an ordinary folder while
    // dunit is left out, and the two can lie side by side because the host file system tells them
    // apart. The dunit below zavrel is copied too, as the skip applies at the top of the package.
    testsupport::writeFile(host("pkg/Dunit/file.txt"), "other case");
    testsupport::writeFile(host("pkg/zavrel/dunit/engine.txt"), "nested");
    fs::create_directories(host("out"));
    const auto console = captureConsole([&] { copyPackageContents(package_, output_, true); });
    EXPECT_TRUE(fs::is_regular_file(host("out/setup.ini")));
    EXPECT_TRUE(fs::is_regular_file(host("out/README.md")));
    EXPECT_EQ(testsupport::readFile(host("out/Dunit/file.txt")), "other case");
    EXPECT_TRUE(fs::is_regular_file(host("out/zavrel/dunit/engine.txt")));
    EXPECT_FALSE(fs::exists(host("out/dunit")));
    EXPECT_FALSE(fs::exists(host("out/langs")));
    EXPECT_NE(console.out.find("[Trace] Skip Recursive Copying of : C:\\pkg\\dunit\n"), std::string::npos);
    EXPECT_NE(console.out.find("[Trace] Skip Recursive Copying of : C:\\pkg\\langs\n"), std::string::npos);
}

TEST_F(PackageFileUtilTest, CopyPathIntoAFolderOrAsTheTarget) {
    fs::create_directories(host("out/existing"));
    // An existing folder as target takes the source under its own name, here
    // existing\setup.core-4.0-core-nu. The target of the next call does not exist, so it becomes
    // the copy itself, and its absent parent out\new is created too.
    copyPath(L"C:\\pkg\\dunit\\setup.core-4.0-core-nu", L"C:\\out\\existing");
    copyPath(L"C:\\pkg\\dunit\\setup.core-4.0-core-nu", L"C:\\out\\new\\copy");
    copyPath(L"C:\\pkg\\README.md", L"C:\\out\\existing");
    EXPECT_TRUE(fs::is_regular_file(host("out/existing/setup.core-4.0-core-nu/seed.xml")));
    EXPECT_TRUE(fs::is_regular_file(host("out/new/copy/seed.xml")));
    EXPECT_TRUE(fs::is_regular_file(host("out/existing/README.md")));
    // copyPath throws on a missing source, unlike copyDU, which logs an error and returns.
    EXPECT_THROW(copyPath(L"C:\\pkg\\missing", L"C:\\out\\x"), std::exception);
}

TEST_F(PackageFileUtilTest, RenameDUInBothLayouts) {
    const ResolvedID german(L"reports.server-4.0-de-64");
    const ResolvedID renamedGerman(L"oem.server-4.0-de-64");
    const ResolvedID core(L"reports.common-4.0-core-nu");
    const auto console = captureConsole([&] {
        renameDU(package_, german, renamedGerman, true);
        renameDU(package_, core, ResolvedID(L"oem.common-4.0-core-nu"), true);
        // The rename before this one has moved the folder away, so the same source id is now
        // missing. That is logged and does not throw.
        renameDU(package_, core, ResolvedID(L"again-4.0-core-nu"), true);
    });
    EXPECT_TRUE(fs::is_regular_file(host("pkg/langs/de/dunit/oem.server-4.0-de-64/seed.xml")));
    EXPECT_FALSE(fs::exists(host("pkg/langs/de/dunit/reports.server-4.0-de-64")));
    EXPECT_TRUE(fs::is_regular_file(host("pkg/dunit/oem.common-4.0-core-nu/seed.xml")));
    EXPECT_NE(console.out.find("[Trace] Rename DU reports.server-4.0-de-64 to oem.server-4.0-de-64\n"),
              std::string::npos);
    EXPECT_EQ(console.err,
              "[Error] Source path for renaming not found: C:\\pkg\\dunit\\reports.common-4.0-core-nu\\\n");
}

TEST_F(PackageFileUtilTest, ProductIdIsReadFromSetupIni) {
    // The key is in lower case, not on the first line, and its line ends in CRLF; the id must come
    // back without the carriage return.
    testsupport::writeFile(host("pkg/setup.ini"), "SKIPCACHING=1\r\nproduct=quenex.reports-4.0-core-nu\r\n");
    std::wstring id;
    const auto console = captureConsole([&] { id = getProductIdFromSetupIni(package_); });
    EXPECT_EQ(id, L"quenex.reports-4.0-core-nu");
    EXPECT_EQ(console.err, "");
}

TEST_F(PackageFileUtilTest, MissingSetupIniIsRetriedFiveTimes) {
    testsupport::ScopedEnvironmentVariable wait("ZAVREL_SETUP_INI_RETRY_MS", "1");
    std::wstring id = L"unchanged";
    const auto console = captureConsole([&] { id = getProductIdFromSetupIni(L"C:\\pkg\\"); });
    EXPECT_EQ(id, L"");
    // Five tries give five error lines but four retry lines: the first try counts as attempt 1 and
    // has no pause before it, so the retries are numbered 2 to 5.
    EXPECT_EQ(occurrences(console.err, "[Error] File \"setup.ini\" doesn't exist at : C:\\pkg\\setup.ini\n"), 5u);
    EXPECT_EQ(occurrences(console.out, "[Info] Retry attempt "), 4u);
    EXPECT_NE(console.out.find("[Info] Retry attempt 5 of 5 for parsing of setup.ini. Going to sleep for 1 ms\n"),
              std::string::npos)
        << console.out;
}

TEST_F(PackageFileUtilTest, SetupIniArrivingDuringTheRetriesIsRead) {
    // The first read should miss the file, which arrives after about 100 ms, and the read after a
    // 200 ms pause should find it. A slow writer still has room, as four pauses make about 800 ms.
    testsupport::ScopedEnvironmentVariable wait("ZAVREL_SETUP_INI_RETRY_MS", "200");
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        testsupport::writeFile(host("pkg/setup.ini"), "PRODUCT=late-4.0-core-nu\n");
    });
    std::wstring id;
    captureConsole([&] { id = getProductIdFromSetupIni(package_); });
    // The writer uses the fixture's root through host(), so it has to end before the test does.
    // Destroying a std::thread that is still joinable would also terminate the program.
    writer.join();
    EXPECT_EQ(id, L"late-4.0-core-nu");
}

TEST_F(PackageFileUtilTest, UpdateRewritesOnlyProductKeysByteForByte) {
    // The lines cover CRLF, LF and no line end at all, an indented key with spaces around the
    // equals sign, a longer key that begins with PRODUCT, a commented key, and bytes that are not
    // valid UTF-8. Those bytes rule out decoding the file to text and encoding it again.
    const std::string before =
        "[Startup]\r\n"
        "PRODUCT=a-4.0-core-32\r\n"
        "  Product = b-4.0-core-nu\n"
        "PRODUCTNAME=Reports PRODUCT\n"
        "# PRODUCT=commented\n"
        "SKIPCACHING=\xff\xfe raw\n"
        "product=last";
    // The text up to and including the equals sign stays, and the rest is replaced up to the line
    // end: "  Product = b-4.0-core-nu" keeps the space before the sign and loses the one after it.
    const std::string after =
        "[Startup]\r\n"
        "PRODUCT=oem.reports-4.0-core-nu\r\n"
        "  Product =oem.reports-4.0-core-nu\n"
        "PRODUCTNAME=Reports PRODUCT\n"
        "# PRODUCT=commented\n"
        "SKIPCACHING=\xff\xfe raw\n"
        "product=oem.reports-4.0-core-nu";
    testsupport::writeFile(host("pkg/setup.ini"), before);
    ::chmod(host("pkg/setup.ini").c_str(), 0444);
    bool updated = false;
    captureConsole([&] { updated = updateProductIdInSetupIni(package_, L"oem.reports-4.0-core-nu"); });
    EXPECT_TRUE(updated);
    EXPECT_EQ(testsupport::readFile(host("pkg/setup.ini")), after);
    EXPECT_TRUE(isReadOnly(host("pkg/setup.ini")));
    EXPECT_EQ(getProductIdFromSetupIni(package_), L"oem.reports-4.0-core-nu");
}

TEST_F(PackageFileUtilTest, UpdateReportsMissingAndEmptySetupIni) {
    bool updated = true;
    auto console = captureConsole([&] { updated = updateProductIdInSetupIni(package_, L"x-4.0-core-nu"); });
    EXPECT_FALSE(updated);
    // The whole error stream is one line: unlike getProductIdFromSetupIni, the update does not
    // retry. The message names the folder here, but the file when setup.ini is empty.
    EXPECT_EQ(console.err, "[Error] setup.ini not found at : C:\\pkg\n");

    testsupport::writeFile(host("pkg/setup.ini"), "");
    console = captureConsole([&] { updated = updateProductIdInSetupIni(package_, L"x-4.0-core-nu"); });
    EXPECT_FALSE(updated);
    EXPECT_EQ(console.err, "[Error] No lines found in : C:\\pkg\\setup.ini\n");
}

TEST_F(PackageFileUtilTest, LinesRoundTripAndReadOnlyStays) {
    testsupport::writeFile(host("pkg/list.txt"), "old\r\n");
    ::chmod(host("pkg/list.txt").c_str(), 0444);
    // The accented letter takes two bytes in UTF-8, c3 a9, and the empty string must survive as an
    // empty line. On writing, each line ends in a bare LF, the last one included, although the old
    // file had CRLF.
    auto lines = std::make_shared<std::vector<std::wstring>>(std::vector<std::wstring>{L"\u00e9t\u00e9", L"", L"b"});
    bool written = false;
    captureConsole([&] { written = writeLinesToFile(lines, L"C:\\pkg\\list.txt"); });
    EXPECT_TRUE(written);
    EXPECT_EQ(testsupport::readFile(host("pkg/list.txt")), "\xc3\xa9t\xc3\xa9\n\nb\n");
    EXPECT_TRUE(isReadOnly(host("pkg/list.txt")));
    EXPECT_EQ(*readLinesFromFile(L"C:\\pkg\\list.txt"), *lines);

    testsupport::writeFile(host("pkg/crlf.txt"), "a\r\nb");
    EXPECT_EQ(*readLinesFromFile(L"C:\\pkg\\crlf.txt"), (std::vector<std::wstring>{L"a", L"b"}));
    // A missing file gives an empty list and not a null pointer, which is why the result can be
    // dereferenced directly.
    EXPECT_TRUE(readLinesFromFile(L"C:\\pkg\\missing.txt")->empty());

    EXPECT_TRUE(writeLinesToFile(std::make_shared<std::vector<std::wstring>>(), L"C:\\pkg\\crlf.txt"));
    EXPECT_EQ(testsupport::readFile(host("pkg/crlf.txt")), "");
}

TEST_F(PackageFileUtilTest, FailedWriteAnswersFalseAndLeavesTheTargetWhole) {
    // A folder with content stands at the target: the new file cannot replace it.
    testsupport::writeFile(host("pkg/target/inside.txt"), "whole");
    bool written = true;
    const auto console = captureConsole([&] {
        written = writeLinesToFile(std::make_shared<std::vector<std::wstring>>(std::vector<std::wstring>{L"x"}),
                                   L"C:\\pkg\\target");
    });
    EXPECT_FALSE(written);
    EXPECT_NE(console.err.find("[Error] writeLinesToFile: Exception caught: "), std::string::npos) << console.err;
    EXPECT_EQ(testsupport::readFile(host("pkg/target/inside.txt")), "whole");
    // A failed replacement must also clear away what it wrote: no name with ".tmp-" may stay
    // beside the target.
    for (const auto& entry : fs::directory_iterator(host("pkg")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

    const auto missingFolder = captureConsole([&] {
        written = writeLinesToFile(std::make_shared<std::vector<std::wstring>>(), L"C:\\nowhere\\x.txt");
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(missingFolder.err, "[Error] Unable to open the file : C:\\nowhere\\x.txt\n");
}

TEST_F(PackageFileUtilTest, ProductShortNameFromTheProductFolder) {
    InstallModelManager models;
    std::wstring name;
    auto console = captureConsole([&] { name = getProductShortNameFromFolder(L"C:\\pkg\\dunit\\quenex.reports-4.0-core-nu", models); });
    EXPECT_EQ(name, L"reports");
    // A folder without a product gives an empty name and an error line; other errors may stand
    // beside that line, since the check just searches for it.
    console = captureConsole([&] { name = getProductShortNameFromFolder(L"C:\\pkg\\dunit\\missing", models); });
    EXPECT_EQ(name, L"");
    EXPECT_NE(console.err.find("[Error] Could not get product model from folder: C:\\pkg\\dunit\\missing\n"),
              std::string::npos)
        << console.err;
}
