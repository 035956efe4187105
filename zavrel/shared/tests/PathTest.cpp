// PathTest.cpp — Windows-style parsing whatever the host, and the machine's folders.
#include <zavrel/shared/Path.h>

#include <zavrel/shared/StringConversion.h>

#include <platform/Environment.h>

#include "MorvaneLogCapture.h"
#include "ScopedEnvironmentVariable.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using PocoWrapper::Path;

// Checks a path class that reads and prints Windows paths on any host: parsing and joining, the
// machine's folders and drives, expansion of percent names, and a search through a folder list.
// The parsing test works on text alone. The others depend on a temporary system root or on
// environment variables. The current folder and the environment belong to the whole process, so
// tests that change them put them back.
TEST(Path, ParsesWindowsTextsOnEveryHost) {
    const Path program(L"C:\\Program Files\\App\\");
    EXPECT_TRUE(program.isAbsolute());
    EXPECT_TRUE(program.isDirectory());
    EXPECT_EQ(program.getDevice(), L"C");
    // Depth counts folders only, without the drive, and `directory` counts from 0, so index 1 is
    // the second folder.
    EXPECT_EQ(program.depth(), 2);
    EXPECT_EQ(program.directory(1), L"App");

    EXPECT_TRUE(Path("C:\\x").isAbsolute()) << "a narrow literal is a path, not the absolute flag";
    EXPECT_EQ(Path("C:/a/b.txt").toString(), L"C:\\a\\b.txt");
    EXPECT_EQ(Path(L"\\\\srv\\share\\p.txt").getNode(), L"srv");
    EXPECT_EQ(Path(L"a\\b", Poco::Path::PATH_NATIVE).depth(), 1) << "native style is Windows";

    // The last piece counts as a folder even without a trailing backslash: Temp is index 0 and
    // file.txt index 1.
    EXPECT_EQ(Path().parseDirectory(L"C:\\Temp\\file.txt").directory(1), L"file.txt");
    const Path log(L"C:\\a\\setup.log.txt");
    EXPECT_EQ(log.getBaseName(), L"setup.log");
    EXPECT_EQ(log.getExtension(), L"txt");
    EXPECT_EQ(Path(L"C:\\a\\b\\").parent().toString(), L"C:\\a\\");
    EXPECT_EQ(Path(Path(L"C:\\a\\b"), L"x.xml").toString(), L"C:\\a\\b\\x.xml");
    // The ".." removes "a" from the base before "c" is added.
    EXPECT_EQ(Path(Path(L"C:\\a\\"), Path(L"..\\c\\d.txt")).toString(), L"C:\\c\\d.txt");
    EXPECT_EQ(Path::forDirectory(L"C:\\a").toString(), L"C:\\a\\");

    Path unchanged(L"C:\\keep");
    // A digit is no drive letter. `tryParse` reports this by returning false and keeps the old
    // value, while the constructor throws.
    EXPECT_FALSE(unchanged.tryParse(L"1:\\x"));
    EXPECT_EQ(unchanged.toString(), L"C:\\keep");
    EXPECT_THROW(Path(L"1:\\x"), Poco::PathSyntaxException);
}

TEST(Path, FoldersOfTheEmulatedMachineComeInWindowsForm) {
    testsupport::TempSystemRoot root;
    fs::create_directories(root.path() / "drives/c/work");
    const fs::path previous = fs::current_path();
    fs::current_path(root.path() / "drives/c/work");
    EXPECT_EQ(Path::current(), L"C:\\work\\");
    EXPECT_EQ(Path(L"logs\\a.log").absolute().toString(), L"C:\\work\\logs\\a.log");
    EXPECT_EQ(Path(L"x.txt").makeAbsolute(Path(L"D:\\base\\")).toString(), L"D:\\base\\x.txt");
    // Restored before `root` is destroyed at the end of the test, so the process is not left in a
    // removed folder.
    fs::current_path(previous);

    EXPECT_EQ(Path::temp(), Path::home() + L"AppData\\Local\\Temp\\");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Path::home().rfind(L"C:\\Users\\", 0), 0u);

    // Drive C already exists through the work folder. `listRoots` appends to the vector, keeping
    // "kept", and the missing D is not listed.
    fs::create_directories(root.path() / "drives/e");
    std::vector<std::wstring> roots{L"kept"};
    Path::listRoots(roots);
    EXPECT_EQ(roots, (std::vector<std::wstring>{L"kept", L"C:\\", L"E:\\"}));
}

TEST(Path, ExpandsPercentNamesWithoutRegardToCase) {
    setenv("ZAVREL_TEST_FOLDER", "D:\\Data", 1);
    struct Case { std::wstring text; std::wstring expanded; };
    // Unknown names keep their percent signs. In "50% of %ZAVREL_TEST_FOLDER%" the first two signs
    // enclose " of ", which is no variable, so the second sign must still be able to open the real
    // name.
    const Case cases[] = {
        {L"%zavrel_test_folder%\\x", L"D:\\Data\\x"},
        {L"%ZAVREL_NOT_SET%\\x", L"%ZAVREL_NOT_SET%\\x"},
        {L"50% of %ZAVREL_TEST_FOLDER%", L"50% of D:\\Data"},
        {L"100%", L"100%"},
        {L"%%", L"%%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.text));
        EXPECT_EQ(Path::expand(c.text), c.expanded);
    }
    unsetenv("ZAVREL_TEST_FOLDER");
}

TEST(Path, ExpandsWindowsVariablesTheHostLacksAsTheEnvironmentDoes) {
    // A path and the environment property bank must agree on %USERPROFILE%, also when the host
    // defines no such variable.
    testsupport::ScopedEnvironmentVariable unset("USERPROFILE", nullptr);
    const auto profile = platform::getEnvironmentVariable(L"USERPROFILE");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(Path::expand(L"%UserProfile%\\x"), *profile + L"\\x");
}

TEST(Path, FindSearchesTheFoldersInOrder) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives/c/second/Tool.EXE", "x");
    testsupport::writeFile(root.path() / "drives/c/third/tool.exe", "x");
    Path found;
    // C:\first does not exist and the list has an empty entry; neither may stop the search.
    // C:\second wins by order although C:\third holds the exact spelling.
    ASSERT_TRUE(Path::find(L"C:\\first;;C:\\second;C:\\third", L"tool.exe", found));
    // The result carries the name as it was asked for, not the spelling Tool.EXE on disk.
    EXPECT_EQ(found.toString(), L"C:\\second\\tool.exe");
    EXPECT_FALSE(Path::find(L"C:\\first", L"tool.exe", found));
    EXPECT_EQ(found.toString(), L"C:\\second\\tool.exe") << "unchanged when not found";
}
