// FileTest.cpp — the file object over real files in a temporary system root.
#include <zavrel/shared/File.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include "MorvaneLogCapture.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using PocoWrapper::File;

namespace {

// Tests hand Windows paths to File and check the outcome from the host side: "C:\Data\a.txt" is
// the host file drives/c/Data/a.txt below a temporary root. Every test gets a fresh root and log
// capture, so files and error counts do not carry over.
class FileTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    // Built from root, so it must stay declared after it: members are constructed in order of
    // declaration and destroyed in reverse.
    morvanetest::LogCapture log{root};

    // The argument must not start with a slash, because joining an absolute path with "/" discards
    // everything to its left.
    fs::path c(const char* relative) const { return root.path() / "drives" / "c" / relative; }
    void write(const char* relative, const std::string& bytes = "x") const { testsupport::writeFile(c(relative), bytes); }
};

}  // namespace

TEST_F(FileTest, KeepsAbsolutePathsInExtendedFormAndShowsTheOrdinaryForm) {
    struct Case { const char* name; std::wstring given; std::string stored; std::wstring shown; };
    const Case cases[] = {
        {"drive", L"C:\\Data\\a.txt", "\\\\?\\C:\\Data\\a.txt", L"C:\\Data\\a.txt"},
        {"already extended", L"\\\\?\\C:\\Data\\a.txt", "\\\\?\\C:\\Data\\a.txt", L"C:\\Data\\a.txt"},
        {"unc", L"\\\\srv\\share\\dir\\a.txt", "\\\\?\\UNC\\srv\\share\\dir\\a.txt", L"\\\\srv\\share\\dir\\a.txt"},
        {"relative", L"logs\\setup.log", "logs\\setup.log", L"logs\\setup.log"},
        {"forward slashes", L"C:/Data/a.txt", "\\\\?\\C:\\Data\\a.txt", L"C:\\Data\\a.txt"},
        // Stripping the prefix from "\\?\dir\file" must give the rooted path back, not a relative one.
        {"rooted", L"\\dir\\file", "\\\\?\\dir\\file", L"\\dir\\file"},
        {"empty", L"", "", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const File file(c.given);
        EXPECT_EQ(file.storedPath(), c.stored);
        EXPECT_EQ(file.path(), c.shown);
    }
    // Two spellings of one path, wide and ordinary against narrow and extended, make equal objects
    // because both are stored in the extended form.
    EXPECT_EQ(File(L"C:\\x"), File("\\\\?\\C:\\x"));
    EXPECT_NE(File(L"C:\\x"), File(L"C:\\y"));
    EXPECT_EQ(File(PocoWrapper::Path(L"C:\\a\\b.txt")).path(), L"C:\\a\\b.txt");
    // A Poco::File carries a host path, so this constructor maps backwards: the folder drives/d
    // becomes the drive "D:".
    EXPECT_EQ(File(Poco::File((root.path() / "drives/d/x.txt").string())).path(), L"D:\\x.txt");
}

TEST_F(FileTest, TouchesOnlyTheMappedHostPath) {
    ASSERT_TRUE(File(L"C:\\Data\\Sub").createDirectories());
    File file(L"C:\\Data\\Sub\\new.txt");
    EXPECT_TRUE(file.createFile());
    EXPECT_TRUE(fs::is_regular_file(c("Data/Sub/new.txt")));
    // Removes through the rooted spelling what was created through "C:\", which shows that both
    // map to the same host file.
    File(L"\\Data\\Sub\\new.txt").remove();
    EXPECT_FALSE(fs::exists(c("Data/Sub/new.txt"))) << "a rooted path lies on C:";
    // No Windows text may have reached the host as a file name in the current folder.
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        // A POSIX host accepts a colon, backslash or question mark in a file name, so an unmapped
        // "C:\Data" would quietly become one odd entry here. Any one of the three characters fails
        // the check.
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find_first_of(":\\?"), std::string::npos) << name;
    }
}

TEST_F(FileTest, QueriesFindNamesInEitherLetterCase) {
    // Five bytes, the size expected from getSize below.
    write("Data/Setup.LOG", "12345");
    const File sameCase(L"C:\\Data\\Setup.LOG");
    const File otherCase(L"c:\\DATA\\setup.log");
    for (const File* file : {&sameCase, &otherCase}) {
        SCOPED_TRACE(PocoWrapper::toNarrow(file->path()));
        EXPECT_TRUE(file->exists());
        EXPECT_TRUE(file->isFile());
        EXPECT_FALSE(file->isDirectory());
        EXPECT_EQ(file->getSize(), 5u);
    }
    EXPECT_TRUE(File(L"C:\\data").isDirectory());

    // The object maps anew for every query: a name created later, in another case, is found.
    const File early(L"C:\\Later\\X.TXT");
    // This first query matters: an object that remembered its failed lookup would also answer
    // false after the file is written.
    EXPECT_FALSE(early.exists());
    write("later/x.txt");
    EXPECT_TRUE(early.exists());
    EXPECT_EQ(log.errorCount(), 0);
}

TEST_F(FileTest, MissingPathsAreAnAnswerNotAFailure) {
    write("Data/plain.txt");
    // The third path differs for the host: looking below a plain file gives a "not a directory"
    // error instead of "no such file", and both must count as absent.
    const std::wstring missing[] = {L"C:\\nothing", L"C:\\Data\\none\\deeper.txt",
                                    L"C:\\Data\\plain.txt\\below"  /* a file where a folder is expected */};
    for (const auto& path : missing) {
        SCOPED_TRACE(PocoWrapper::toNarrow(path));
        const File file(path);
        EXPECT_FALSE(file.exists());
        EXPECT_FALSE(file.isFile());
        EXPECT_FALSE(file.isDirectory());
    }
    // A query that fails also answers false, so only the empty error log tells a real "not there"
    // from a caught exception.
    EXPECT_EQ(log.errorCount(), 0);
}

TEST_F(FileTest, ExistsFollowsLinksToTheirTarget) {
    write("Data/plain.txt");
    fs::create_symlink(c("Data/plain.txt"), c("Data/toFile"));
    fs::create_symlink(c("Data"), c("toFolder"));
    // The target is never created; making a symbolic link does not require it to exist.
    fs::create_symlink(c("Data/gone.txt"), c("Data/dangling"));
    EXPECT_TRUE(File(L"C:\\Data\\toFile").exists());
    EXPECT_TRUE(File(L"C:\\toFolder").exists());
    EXPECT_TRUE(File(L"C:\\DATA\\PLAIN.TXT").exists()) << "found without regard to case";
    EXPECT_FALSE(File(L"C:\\Data\\dangling").exists()) << "a link to nothing names nothing";
    EXPECT_EQ(log.errorCount(), 0);
}

TEST_F(FileTest, AFailedQueryAnswersFalseAndIsLogged) {
    // The host refuses to look up a name longer than 255 bytes: the query itself fails.
    const File unusable(L"C:\\" + std::wstring(300, L'n'));
    EXPECT_FALSE(unusable.exists());
    // The texts are matched exactly, up to the line end: the report for exists() has parentheses
    // after the name, those for isFile and isDirectory have none.
    EXPECT_EQ(log.count("Error: Poco exception caught in File::exists()\r\n"), 1);
    EXPECT_EQ(log.count("Error: Class name:   "), 1);
    EXPECT_EQ(log.count("Error: Display text: "), 1);

    EXPECT_FALSE(unusable.isFile());
    EXPECT_EQ(log.count("Error: Poco exception caught in File::isFile\r\n"), 1);
    EXPECT_FALSE(unusable.isDirectory());
    EXPECT_EQ(log.count("Error: Poco exception caught in File::isDirectory\r\n"), 1);
}

TEST_F(FileTest, CreateDirectoriesReportsWhetherTheFolderIsThere) {
    EXPECT_TRUE(File(L"C:\\One\\Two\\Three").createDirectories());
    EXPECT_TRUE(fs::is_directory(c("One/Two/Three")));
    EXPECT_TRUE(File(L"c:\\one\\two\\three").createDirectories()) << "existing, other case";
    EXPECT_FALSE(fs::exists(c("one"))) << "the existing folder was reused, not a twin made";
    EXPECT_EQ(log.errorCount(), 0);

    write("blocker");
    EXPECT_FALSE(File(L"C:\\blocker").createDirectories()) << "a file is in the way";
    EXPECT_FALSE(File(L"C:\\blocker\\below").createDirectories());
    // At least two, not exactly two, because one caught exception is reported over several error
    // lines.
    EXPECT_GE(log.errorCount(), 2);
}

TEST_F(FileTest, ListsEntriesOfAFolder) {
    write("Dir/a.txt");
    write("Dir/Ä.txt");
    fs::create_directories(c("Dir/sub"));

    // The overloads treat earlier contents differently. The narrow one replaces them, so "stale"
    // must vanish, while the wide one and the File one append after "kept".
    std::vector<std::string> narrow{"stale"};
    ASSERT_TRUE(File(L"C:\\dir").list(narrow));
    // A folder is listed in no fixed order. After sorting, "Ä.txt" comes last because strings
    // compare by byte and its first UTF-8 byte, 0xC3, is above the ASCII letters.
    std::sort(narrow.begin(), narrow.end());
    EXPECT_EQ(narrow, (std::vector<std::string>{"a.txt", "sub", "Ä.txt"}));

    std::vector<std::wstring> wide{L"kept"};
    ASSERT_TRUE(File(L"C:\\Dir\\").list(wide));
    // Sorting starts behind the first element, so "kept" still proves that the new names were
    // appended after it.
    std::sort(wide.begin() + 1, wide.end());
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"kept", L"a.txt", L"sub", L"Ä.txt"}));

    std::vector<File> files{File(L"C:\\kept")};
    ASSERT_TRUE(File(L"C:\\Dir").list(files));
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].path(), L"C:\\kept");
    for (std::size_t i = 1; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        // rfind with position 0 tests for a prefix. Entries listed as File objects carry the
        // folder's full path, unlike the bare names of the other two overloads.
        EXPECT_EQ(files[i].storedPath().rfind("\\\\?\\C:\\Dir\\", 0), 0u);
        EXPECT_TRUE(files[i].exists());
    }
    EXPECT_EQ(log.errorCount(), 0);
}

TEST_F(FileTest, ListingAMissingFolderFailsAndLeavesTheCallersVectorAlone) {
    std::vector<std::string> narrow;
    EXPECT_FALSE(File(L"C:\\missing").list(narrow));
    std::vector<std::wstring> wide{L"kept"};
    EXPECT_FALSE(File(L"C:\\missing").list(wide));
    EXPECT_EQ(wide, std::vector<std::wstring>{L"kept"});
    // Two reports, since a failure of the wide overload is logged under the same vector<string>
    // text as one of the narrow overload.
    EXPECT_EQ(log.count("Error: Poco exception caught in File::list(vector<string>)\r\n"), 2);

    std::vector<File> files{File(L"C:\\kept")};
    EXPECT_FALSE(File(L"C:\\missing").list(files));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(log.count("Error: Poco exception caught in File::list(vector<File>)\r\n"), 1);
}

TEST_F(FileTest, CopyMoveAndRenameWorkOnMappedPathsAndThrowPocoErrors) {
    write("Src/a.txt", "payload");
    ASSERT_TRUE(File(L"C:\\Dest").createDirectories());

    // The target is a folder, so the copy takes the file's own name as it is on disk, "a.txt", not
    // the "A.TXT" used to ask for it.
    File(L"c:\\src\\A.TXT").copyTo(L"C:\\Dest\\");
    EXPECT_EQ(testsupport::readFile(c("Dest/a.txt")), "payload");

    File moving(L"C:\\Src\\a.txt");
    moving.renameTo(L"C:\\Src\\b.txt");
    // After a rename the object stands for the new path, so the move below starts from b.txt.
    EXPECT_EQ(moving.path(), L"C:\\Src\\b.txt");
    EXPECT_TRUE(fs::exists(c("Src/b.txt")));

    EXPECT_THROW(moving.moveTo(L"D:\\Moved\\c.txt"), Poco::FileNotFoundException) << "no folder D:\\Moved yet";
    // A failed move must leave the object on its old path; otherwise the second attempt below
    // would look for its source in the wrong place.
    EXPECT_EQ(moving.path(), L"C:\\Src\\b.txt");
    ASSERT_TRUE(File(L"D:\\Moved").createDirectories());
    moving.moveTo(L"D:\\Moved\\c.txt");
    EXPECT_EQ(moving.path(), L"D:\\Moved\\c.txt");
    EXPECT_EQ(testsupport::readFile(root.path() / "drives/d/Moved/c.txt"), "payload");
    EXPECT_FALSE(fs::exists(c("Src/b.txt")));

    EXPECT_THROW(File(L"C:\\Src\\gone.txt").copyTo(L"C:\\Dest\\x.txt"), Poco::FileNotFoundException);
}

TEST_F(FileTest, AnEmptyPathNamesNoFileAndRaisesNoAssertion) {
    // The length 6 is needed because the constructor would otherwise stop at the null character
    // and give plain "C:\a". A path with a null inside is expected to behave like the empty one.
    const std::wstring texts[] = {L"", std::wstring(L"C:\\a\0b", 6)};
    int listReports = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        const PocoWrapper::File file(text);
        // Taken anew in each round, because the failed list() of the round before has already
        // added error lines.
        const int errorsBefore = log.errorCount();
        EXPECT_FALSE(file.exists());
        EXPECT_FALSE(file.isFile());
        EXPECT_FALSE(file.isDirectory());
        ASSERT_EQ(log.errorCount(), errorsBefore) << "a missing path is an answer: " << ::testing::PrintToString(log.lines());
        std::vector<std::wstring> names;
        EXPECT_FALSE(file.list(names));
        // The count covers the whole test, so it must be 1 after the first text and 2 after the
        // second.
        EXPECT_EQ(log.count("Poco exception caught in File::list"), ++listReports);
        EXPECT_THROW(file.copyTo(L"C:\\copy"), Poco::FileException);
    }
    // Leaving out the first letter matches both "Assertion" and "assertion".
    EXPECT_EQ(log.count("ssertion"), 0);
}
