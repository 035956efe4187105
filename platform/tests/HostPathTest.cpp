// HostPathTest.cpp — Windows path texts to host paths below a temporary system root, and back.
#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::toHostPath;
using platform::toWindowsPath;

namespace {

class HostPathTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    fs::path drive(const char* letter) const { return root.path() / "drives" / letter; }
    void makeFolder(const fs::path& p) const { fs::create_directories(p); }
};

// Changes the process's current folder for one test and restores it.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolderScope() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

}  // namespace

TEST_F(HostPathTest, MapsEveryWindowsFormBelowTheRoot) {
    struct Case { const char* name; std::wstring windows; fs::path host; };
    const fs::path r = root.path();
    const Case cases[] = {
        {"drive path", L"C:\\Program Files\\App\\x.dll", r / "drives/c/Program Files/App/x.dll"},
        {"lower-case drive letter", L"d:\\data", r / "drives/d/data"},
        {"drive root", L"C:\\", r / "drives/c"},
        {"drive without separator", L"E:", r / "drives/e"},
        {"forward slashes", L"C:/a/b", r / "drives/c/a/b"},
        {"trailing and doubled separators", L"C:\\a\\\\b\\", r / "drives/c/a/b"},
        {"extended-length drive", L"\\\\?\\C:\\a\\b", r / "drives/c/a/b"},
        {"unc", L"\\\\srv\\share\\dir\\a.txt", r / "unc/srv/share/dir/a.txt"},
        {"extended-length unc", L"\\\\?\\UNC\\srv\\share\\p", r / "unc/srv/share/p"},
        {"extended-length unc, lower case", L"\\\\?\\unc\\srv\\share\\p", r / "unc/srv/share/p"},
        {"rooted path lies on C:", L"\\Windows\\Temp", r / "drives/c/Windows/Temp"},
        {"extended-length without drive lies on C:", L"\\\\?\\dir\\file", r / "drives/c/dir/file"},
        {"dot and dot-dot", L"C:\\a\\.\\b\\..\\c", r / "drives/c/a/c"},
        {"dot-dot stops at the drive root", L"C:\\..\\..\\etc\\passwd", r / "drives/c/etc/passwd"},
        {"dot-dot stops at the share", L"\\\\srv\\share\\..\\..\\x", r / "unc/srv/share/x"},
        {"non-ASCII names", L"C:\\Ärger\\日本.txt", r / "drives/c/Ärger/日本.txt"},
        {"relative path", L"logs\\setup.log", fs::path("logs/setup.log")},
        {"relative path climbing", L"..\\x", fs::path("../x")},
        {"empty text", L"", fs::path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toHostPath(c.windows), c.host);
    }
    EXPECT_EQ(toHostPath(std::string_view("C:\\\xC3\x84rger")), r / "drives/c/Ärger") << "UTF-8 overload";
}

TEST_F(HostPathTest, FindsExistingComponentsWithoutRegardToCase) {
    makeFolder(drive("c") / "Program Files" / "App");
    makeFolder(drive("c") / "Ärger");
    testsupport::writeFile(drive("c") / "Program Files" / "App" / "Setup.XML", "x");

    EXPECT_EQ(toHostPath(L"c:\\PROGRAM FILES\\app\\setup.xml"), drive("c") / "Program Files/App/Setup.XML");
    // Missing components keep their case; only existing ones are resolved.
    EXPECT_EQ(toHostPath(L"C:\\program files\\APP\\New\\Sub\\y.TXT"), drive("c") / "Program Files/App/New/Sub/y.TXT");
    EXPECT_EQ(toHostPath(L"C:\\ärger\\x"), drive("c") / "Ärger/x") << "non-ASCII letters fold too";
    EXPECT_EQ(toHostPath(L"\\\\?\\C:\\PROGRAM FILES"), drive("c") / "Program Files");
}

TEST_F(HostPathTest, ExactCaseWinsAndTwinsResolveInNameOrder) {
    // A Linux folder can hold names that Windows would see as one; the exact name is taken
    // when it exists, else the first in name order, so the choice is stable.
    makeFolder(drive("c") / "data");
    makeFolder(drive("c") / "Data");
    EXPECT_EQ(toHostPath(L"C:\\data"), drive("c") / "data");
    EXPECT_EQ(toHostPath(L"C:\\Data"), drive("c") / "Data");
    EXPECT_EQ(toHostPath(L"C:\\DATA"), drive("c") / "Data");
}

// A large folder's names are kept between look-ups; every change to the folder must still be
// seen, whoever makes it: this process, another process, a rename, an exchange of two names, a
// removal, or a new folder put under the old one's name.
TEST_F(HostPathTest, LargeFoldersAreSearchedAfreshWhenTheirEntriesChange) {
    const fs::path big = drive("c") / "Big";
    makeFolder(big);
    for (int i = 0; i < 200; ++i) testsupport::writeFile(big / ("seed" + std::to_string(i) + ".dat"), "x");
    // Another process adds a name while this one keeps the folder's names.
    const auto inChild = [](const fs::path& file) {
        const pid_t child = fork();
        if (child == 0) {
            const int made = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            _exit(made >= 0 ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };

    EXPECT_EQ(toHostPath(L"C:\\BIG\\SEED7.DAT"), big / "seed7.dat");
    EXPECT_EQ(toHostPath(L"C:\\Big\\New.Txt"), big / "New.Txt") << "missing: kept as given";
    ASSERT_TRUE(inChild(big / "new.TXT"));
    EXPECT_EQ(toHostPath(L"C:\\Big\\New.Txt"), big / "new.TXT") << "made by another process";
    testsupport::writeFile(big / "Own.Dat", "x");
    EXPECT_EQ(toHostPath(L"c:\\big\\OWN.DAT"), big / "Own.Dat") << "made by this process";
    makeFolder(big / "twin");
    makeFolder(big / "TWIN");
    EXPECT_EQ(toHostPath(L"C:\\Big\\Twin\\x"), big / "TWIN/x") << "twins in name order";
    fs::remove(big / "TWIN");
    EXPECT_EQ(toHostPath(L"C:\\Big\\Twin\\x"), big / "twin/x") << "the twin removed";
    fs::rename(big / "Own.Dat", big / "Moved.Dat");
    EXPECT_EQ(toHostPath(L"C:\\Big\\OWN.DAT"), big / "OWN.DAT") << "renamed away";
    EXPECT_EQ(toHostPath(L"C:\\Big\\MOVED.DAT"), big / "Moved.Dat") << "renamed to";
    // An exchange of two names reports both names as moved away and back.
    ASSERT_EQ(renameat2(AT_FDCWD, (big / "new.TXT").c_str(), AT_FDCWD, (big / "Moved.Dat").c_str(), RENAME_EXCHANGE), 0);
    EXPECT_EQ(toHostPath(L"C:\\Big\\NEW.TXT"), big / "new.TXT");
    EXPECT_EQ(toHostPath(L"C:\\Big\\MOVED.DAT"), big / "Moved.Dat");
    fs::remove(big / "new.TXT");
    EXPECT_EQ(toHostPath(L"C:\\Big\\New.Txt"), big / "New.Txt") << "removed";

    // Another folder under the same name: its own names count, not the old folder's.
    fs::rename(big, drive("c") / "Old");
    makeFolder(big);
    for (int i = 0; i < 100; ++i) testsupport::writeFile(big / ("other" + std::to_string(i) + ".dat"), "x");
    testsupport::writeFile(big / "Fresh.Txt", "x");
    EXPECT_EQ(toHostPath(L"C:\\Big\\SEED7.DAT"), big / "SEED7.DAT");
    EXPECT_EQ(toHostPath(L"C:\\Big\\FRESH.TXT"), big / "Fresh.Txt");
    EXPECT_EQ(toHostPath(L"C:\\OLD\\moved.dat"), drive("c") / "Old/Moved.Dat") << "the old folder under its new name";
}

TEST_F(HostPathTest, RelativePathsInsideTheMachineStayOnTheirDrive) {
    makeFolder(drive("c") / "work" / "Logs");
    CurrentFolderScope scope(drive("c") / "work");
    EXPECT_EQ(platform::currentFolder(), L"C:\\work\\");
    EXPECT_EQ(toHostPath(L"logs\\new.log"), drive("c") / "work/Logs/new.log");
    // As on Windows, ".." stops at the drive root: no relative text leaves the system root.
    EXPECT_EQ(toHostPath(L"..\\..\\..\\..\\etc\\passwd"), drive("c") / "etc/passwd");
}

TEST_F(HostPathTest, RelativePathsOutsideTheMachineStayHostRelative) {
    const fs::path outside = root.path().parent_path() / (root.path().filename().string() + "-outside");
    makeFolder(outside / "Logs");
    {
        CurrentFolderScope scope(outside);
        EXPECT_EQ(toHostPath(L"logs\\a.log"), fs::path("Logs/a.log"));
    }
    fs::remove_all(outside);
}

TEST_F(HostPathTest, HostPathsComeBackInWindowsForm) {
    struct Case { const char* name; fs::path host; std::wstring windows; };
    const fs::path r = root.path();
    const Case cases[] = {
        {"drive path", r / "drives/c/Program Files/x.dll", L"C:\\Program Files\\x.dll"},
        {"drive root", r / "drives/d", L"D:\\"},
        {"unc", r / "unc/srv/share/p", L"\\\\srv\\share\\p"},
        {"non-ASCII", r / "drives/c/Ärger", L"C:\\Ärger"},
        {"relative", fs::path("logs/a.log"), L"logs\\a.log"},
        {"unnormalised", r / "drives/c/a/../b", L"C:\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toWindowsPath(c.host), c.windows);
        EXPECT_EQ(toHostPath(toWindowsPath(c.host)), c.host.is_absolute() ? c.host.lexically_normal() : c.host);
    }
}

TEST_F(HostPathTest, HostPathsOutsideTheRootNeverMapBackOutsideIt) {
    const std::wstring windows = toWindowsPath("/etc/passwd");
    EXPECT_EQ(windows, L"\\etc\\passwd");
    EXPECT_EQ(toHostPath(windows), drive("c") / "etc/passwd");
}

TEST_F(HostPathTest, HomeAndTempAreFoldersOfTheEmulatedMachine) {
    const std::wstring home = platform::homeFolder();
    const std::wstring temp = platform::tempFolder();
    ASSERT_EQ(home.rfind(L"C:\\Users\\", 0), 0u) << std::string(home.begin(), home.end());
    EXPECT_EQ(home.back(), L'\\');
    EXPECT_EQ(temp, home + L"AppData\\Local\\Temp\\");
    EXPECT_TRUE(fs::is_directory(toHostPath(temp)));
    EXPECT_EQ(toHostPath(temp).string().rfind(root.path().string(), 0), 0u);
}

TEST_F(HostPathTest, DriveRootsListCAndEveryOneLetterDriveFolder) {
    EXPECT_EQ(platform::driveRoots(), (std::vector<std::wstring>{L"C:\\"}));
    makeFolder(drive("z"));
    makeFolder(drive("d"));
    makeFolder(drive("c"));
    makeFolder(root.path() / "drives" / "xx");
    testsupport::writeFile(drive("e"), "a file, not a drive");
    EXPECT_EQ(platform::driveRoots(), (std::vector<std::wstring>{L"C:\\", L"D:\\", L"Z:\\"}));
}

TEST_F(HostPathTest, FreeSpaceComesFromTheMappedFolderOrItsNearestParent) {
    struct statvfs facts {};
    ASSERT_EQ(statvfs(root.path().c_str(), &facts), 0);
    const auto expected = static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
    const auto free = platform::freeDiskSpace(L"C:\\not\\yet\\there");
    ASSERT_TRUE(free.has_value());
    // Other processes write meanwhile; the answer must be that file system's, near the probe.
    EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(expected), 512.0 * 1024 * 1024);
}

TEST_F(HostPathTest, ReportsWhatItSawAtTheMappedPath) {
    makeFolder(drive("c") / "App");
    testsupport::writeFile(drive("c") / "App" / "seed.xml", "x");
    fs::create_symlink(drive("c") / "App", drive("c") / "Link");
    struct Case { const char* name; std::wstring windows; fs::path host; fs::file_type seen; };
    const Case cases[] = {
        {"file as written", L"C:\\App\\seed.xml", drive("c") / "App/seed.xml", fs::file_type::regular},
        {"folder as written", L"C:\\App", drive("c") / "App", fs::file_type::directory},
        {"link not followed", L"C:\\Link", drive("c") / "Link", fs::file_type::symlink},
        {"missing entry", L"C:\\App\\none.xml", drive("c") / "App/none.xml", fs::file_type::none},
        // Found without regard to case: the mapping looked up other names, not this one.
        {"other case", L"C:\\APP\\SEED.XML", drive("c") / "App/seed.xml", fs::file_type::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::file_status found(fs::file_type::unknown);
        EXPECT_EQ(toHostPath(c.windows, found), c.host);
        EXPECT_EQ(found.type(), c.seen);
        EXPECT_EQ(toHostPath(c.windows), c.host) << "same mapping as without the report";
    }
}

TEST_F(HostPathTest, ChildNamesMapAsTheWholePathWouldOnceOrFromAListing) {
    // The folder's own mapping is reused; each name must land where toHostPath puts the
    // joined Windows path: exact case first, twins in name order, non-ASCII folding, new names as given.
    const fs::path folder = drive("c") / "Cache";
    makeFolder(folder / "data");
    makeFolder(folder / "Data");
    makeFolder(folder / "Ärger");
    makeFolder(folder / "Mixed.Case-1");
    testsupport::writeFile(folder / "File.txt", "x");
    const platform::HostFolderIndex index(toHostPath(L"C:\\CACHE"));
    ASSERT_EQ(index.folder(), folder);
    for (const std::wstring name : {L"data", L"Data", L"DATA", L"ärger", L"ÄRGER", L"mixed.case-1", L"file.TXT", L"New.Name", L"ñ"}) {
        SCOPED_TRACE(platform::toUtf8(name));
        fs::file_status seen;
        const fs::path expected = toHostPath(L"C:\\Cache\\" + name);
        EXPECT_EQ(platform::toHostChildPath(folder, name, seen), expected);
        EXPECT_EQ(index.child(name), expected);
        EXPECT_EQ(index.contains(name), fs::exists(fs::symlink_status(expected)));
    }
    // What is no single name maps to no path at all.
    for (const std::wstring& name : std::vector<std::wstring>{L"", L".", L"..", L"a\\b", L"a/b", std::wstring(L"a\0b", 3)}) {
        fs::file_status seen;
        EXPECT_TRUE(platform::toHostChildPath(folder, name, seen).empty());
        EXPECT_TRUE(index.child(name).empty());
        EXPECT_FALSE(index.contains(name));
    }
    // A name made after the listing is known once added, under any case.
    makeFolder(folder / "Later");
    EXPECT_EQ(index.child(L"Later"), folder / "Later") << "the exact name is looked up in the folder";
    EXPECT_FALSE(index.contains(L"LATER"));
    platform::HostFolderIndex grown(folder);
    grown.add("later2");
    EXPECT_TRUE(grown.contains(L"LATER2"));
    EXPECT_EQ(grown.child(L"LATER2"), folder / "later2");
}
