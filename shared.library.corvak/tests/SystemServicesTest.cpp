// File search along folder lists on a case-sensitive file system, the environment, version
// comparison, language packs from the registry, platform and system queries.
#include "CorvakTestSupport.h"
#include "ModuleSupport.h"
#include "ScopedEnvironmentVariable.h"

#include <corvak/LanguageMgr.h>
#include <corvak/SEnv.h>
#include <corvak/SFileSys.h>
#include <corvak/SSFileSearch.h>
#include <corvak/SSystem.h>

#include "HostText.h"
#include "WideText.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

using namespace corvaktest;
using testsupport::ScopedEnvironmentVariable;

namespace {

std::u16string u(const SWCharString& s) { return detail::u16Of(s); }
SWCharString w(const char16_t* s) { return SWCharString(s); }

// Collects names in the order the search gives them, which the tests compare exactly. The search
// is exhausted afterwards.
std::vector<std::u16string> drain(SSFileSearch& search, bool fullPath) {
    std::vector<std::u16string> out;
    SWCharString name;
    while (search.next(name, fullPath))
        out.push_back(u(name));
    return out;
}

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The names cover a folder with a capital letter, an extension in capitals and a file that
        // "*.txt" must leave out.
        for (const char* file : {"Data/one.txt", "Data/two.TXT", "Data/skip.log", "other/three.txt", "work/four.txt"})
            testsupport::writeFile(root.path() / "drives" / "c" / file, "x");
    }
    testsupport::TempSystemRoot root;
};

TEST_F(FileSearchTest, FoldersKeepTheirCaseAndAreSearchedOnce) {
    SSFileSearch search;
    SIArray<SWCharString> dirs;
    // Four spellings of one folder (slash, other case, trailing backslash, doubled backslash) and
    // one other folder. Without recognising them as equal, the files of Data would be listed more
    // than once; without finding the real case, c:\data would not exist on this file system.
    for (const char16_t* d : {u"C:/Data", u"c:\\data", u"C:\\Data\\", u"C:\\\\Data", u"C:\\other"})
        dirs.Add(w(d));
    ASSERT_TRUE(search.open(w(u"*.txt"), dirs, false, false));
    // The tidied path is seen in the caller's own array: open changes the list it is given.
    EXPECT_EQ(u(dirs[0]), u"C:\\Data");  // slashes turned, case kept
    EXPECT_EQ(drain(search, true),
              (std::vector<std::u16string>{u"C:\\Data\\one.txt", u"C:\\Data\\two.TXT", u"C:\\other\\three.txt"}));
    SWCharString name;
    EXPECT_FALSE(search.next(name, false));  // exhausted stays exhausted
}

TEST_F(FileSearchTest, SystemFoldersAndPathEntriesComeAfterTheCallersFolders) {
    // Static, so it holds for later searches too; it is set back to empty at the end of the test.
    SSFileSearch::SetSystemDirectories(w(u"C:\\other"), w(u""));
    // Kept because the current folder belongs to the whole process and later tests must find it as
    // it was.
    const std::filesystem::path hostCurrent = std::filesystem::current_path();
    SFileSys::setCurrentDirectory(detail::libFromWide(L"C:\\work"));
    // Four entries: Data, an empty one, a folder that does not exist and an empty one after the
    // last semicolon. The missing folder adds no names and must not end the search.
    ScopedEnvironmentVariable path("PATH", "C:\\Data;;C:\\missing;");
    SSFileSearch search;
    SIArray<SWCharString> dirs;
    dirs.Add(w(u"C:\\work"));
    // The two flags add the system folders and PATH. Expected order: four.txt from the caller's
    // work, three.txt from the system folder other, then one.txt and two.TXT from the PATH entry
    // Data.
    search.open(w(u"*.txt"), dirs, true, true);
    // The empty entry is the current folder, already searched first as the caller's folder.
    EXPECT_EQ(drain(search, false), (std::vector<std::u16string>{u"four.txt", u"three.txt", u"one.txt", u"two.TXT"}));
    SSFileSearch::SetSystemDirectories(w(u""), w(u""));
    std::filesystem::current_path(hostCurrent);
}

TEST_F(FileSearchTest, DotsOnlyWhenAskedAndCloseKeepsPendingFolders) {
    SIArray<SWCharString> dirs;
    dirs.Add(w(u"C:\\other"));
    dirs.Add(w(u"C:\\work"));
    SSFileSearch plain;
    // The last parameter is left at its default here, and "*" then gives no "." or "..".
    plain.open(w(u"*"), dirs, false, false);
    EXPECT_EQ(drain(plain, false), (std::vector<std::u16string>{u"three.txt", u"four.txt"}));
    SSFileSearch dots;
    dots.open(w(u"*"), dirs, false, false, true);
    SWCharString name;
    ASSERT_TRUE(dots.next(name, false));
    EXPECT_EQ(u(name), u".");
    // Ends the current folder only: the ".." and three.txt of C:\other are skipped, and the next
    // name is the "." of C:\work.
    EXPECT_TRUE(dots.close());
    ASSERT_TRUE(dots.next(name, false));  // goes on with the next folder
    EXPECT_EQ(u(name), u".");
    ASSERT_TRUE(dots.next(name, false));
    EXPECT_EQ(u(name), u"..");
}

TEST(EnvTest, PutEnvAndGetEnv) {
    ScopedEnvironmentVariable x("CORVAK_X", nullptr);
    EXPECT_EQ(u(SEnv::GetEnv(w(u"CORVAK_X"))), u"");
    EXPECT_TRUE(SEnv::PutEnv(w(u"CORVAK_X=")));  // unset, empty value: no change
    EXPECT_EQ(std::getenv("CORVAK_X"), nullptr);
    EXPECT_TRUE(SEnv::PutEnv(w(u"CORVAK_X=a=b \u00e9")));
    EXPECT_EQ(u(SEnv::GetEnv(w(u"CORVAK_X"))), u"a=b \u00e9");
    // Setting the value it already has counts as success as well.
    EXPECT_TRUE(SEnv::PutEnv(w(u"CORVAK_X=a=b \u00e9")));
    EXPECT_TRUE(SEnv::PutEnv(w(u"CORVAK_X")));  // no "=": an empty value removes it
    EXPECT_EQ(std::getenv("CORVAK_X"), nullptr);
    // An empty string is accepted with nothing to do, while a value without a name is refused.
    EXPECT_TRUE(SEnv::PutEnv(w(u"")));
    EXPECT_FALSE(SEnv::PutEnv(w(u"=value")));
}

// Parts compare as numbers, so 10.0 is above 9.9 and 007 equals 7. When the shared parts are equal
// the longer version wins, even by a zero: "4.0" is below "4.0.0". Commas separate like dots.
TEST(VersionTest, CompareVersionsPartByPart) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        int result;
        // Whether an assertion report is expected. 2147483648 is one more than a 32-bit int can
        // hold: it is reported and the result is 0, although the other side is 1.
        bool reported;
    } cases[] = {
        {u"4.0.1", u"4.0", 1, false},     {u"4.0", u"4.0.0", -1, false},   {u"10.0", u"9.9", 1, false},
        {u"4,0,0,1", u"4.0.0.1", 0, false}, {u"4.007", u"4.7", 0, false},  {u"abc", u"abc", 0, false},
        {u"4.x.2", u"4.9.1", 1, true},    {u"4.9.1", u"4.x.2", -1, true},  {u"1 . 2", u"1.3", -1, false},
        {u"-1.0", u"0.0", -1, false},     {u"2147483648", u"1", 0, true},
    };
    for (const auto& c : cases) {
        // Narrows character by character, which is enough for the ASCII texts of the table.
        SCOPED_TRACE(std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a)));
        // A new capture for each case, so a report from one case is not counted for the next.
        AssertCapture reports;
        EXPECT_EQ(SVersion::CompareVersions(w(c.a), w(c.b)), c.result);
        EXPECT_EQ(!reports.reports().empty(), c.reported);
    }
    EXPECT_EQ(&TDDUnitTests::getSingleton(), &TDDUnitTests::getSingleton());
    EXPECT_EQ(TDDUnitTests::getSingleton().m_state, 1);
}

TEST(LanguageMgrTest, PacksFromTheRegistryFolderRetriedUntilFound) {
    ModuleRoot root;
    {
        // First call, with no folder in the registry: an empty set and a report. This empty result
        // must not be kept, or the second half of the test would find nothing.
        AssertCapture reports;
        EXPECT_TRUE(LanguageMgr::getInstalledLanguages().empty());
        EXPECT_TRUE(reports.reported("false", "LanguagePackInfo regkey LanguagePackInfoDir not exist or with an empty value"));
    }
    // "de" and "DE" are two files here but one language. The last two names lack the "pack."
    // beginning or the ".property" ending, which leaves two languages.
    for (const char* file : {"pack.de.property", "pack.DE.property", "pack.fr.property", "readme.property", "pack.it.txt"})
        testsupport::writeFile(root.root.path() / "drives" / "c" / "packs" / file, "x");
    ModuleRoot::setShared(L"LanguagePackInfoDir", L"C:\\packs", platform::registry::Hive::CurrentUser);
    const auto& languages = LanguageMgr::getInstalledLanguages();
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(u(*languages.begin()), u"de");
    // Found as "FR" although the file says "fr": the set compares without case.
    EXPECT_EQ(languages.count(SWCharStringCI(w(u"FR"))), 1u);
    // The same object is returned again, so callers may hold on to the reference between calls.
    EXPECT_EQ(&LanguageMgr::getInstalledLanguages(), &languages);
}

TEST(PlatformQueryTest, FamilyAndVersionOfTheRecord) {
    {
        ScopedEnvironmentVariable version("ZAVREL_OS_VERSION", "5.1");
        // 0 asks for the family alone. Another number must match exactly, with the minor version
        // in hundredths: 5.1 is asked for as 5.01, and 5.0 does not match it.
        EXPECT_TRUE(SPlat::IsWinNT(0));
        EXPECT_FALSE(SPlat::IsWinNT(5.0));
        EXPECT_TRUE(SPlat::IsWinNT(5.01));
        EXPECT_TRUE(SPlat::IsWin2K(0));
        EXPECT_FALSE(SPlat::IsWin95(0));
    }
    // The first variable has gone out of scope by now, so the two overrides do not overlap.
    ScopedEnvironmentVariable old("ZAVREL_OS_VERSION", "4.0");
    EXPECT_FALSE(SPlat::IsWin2K(0));
    EXPECT_TRUE(SPlat::IsWinNT(4.0));
}

TEST(SystemQueryTest, HostFactsFromSysconfProcAndUname) {
    EXPECT_EQ(SSystem::NumberOfCPUs(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(SSystem::NumberOfPhysicalCPUs(), 1u);
    EXPECT_LE(SSystem::NumberOfPhysicalCPUs(), SSystem::NumberOfCPUs());
    EXPECT_FALSE(SSystem::ProcessorName().isEmpty());
    // The first line of /proc/meminfo is the label MemTotal: followed by a number in kB, so
    // TotalRAM is expected in kB too.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t total = 0;
    meminfo >> key >> total;
    EXPECT_EQ(SSystem::TotalRAM(), total);
    EXPECT_LE(SSystem::FreeRAM(), SSystem::TotalRAM());
    EXPECT_GT(SSystem::MaxProcessVM(), 0u);
    // A fraction from 0 to 1, not a percentage.
    const double load = SSystem::VirtualMemoryLoad();
    EXPECT_GT(load, 0.0);
    EXPECT_LE(load, 1.0);
    EXPECT_EQ(SSystem::PageSize(), sysconf(_SC_PAGESIZE));
    EXPECT_EQ(SSystem::MaxThreadsPerProcess(), 0xFFFFFFFFu);
    testsupport::TempSystemRoot root;
    // The folder for drive C must exist before the disk is asked about.
    std::filesystem::create_directories(root.path() / "drives" / "c");
    uint64_t disk = 0, used = 0;
    SSystem::diskUsageInfo(disk, used);
    EXPECT_GT(disk, 0u);
    EXPECT_LE(used, disk);
    utsname host{};
    ASSERT_EQ(uname(&host), 0);
    EXPECT_EQ(detail::utf8Of(SSystem::OSName()), host.sysname);
    EXPECT_EQ(detail::utf8Of(SSystem::OSVersion()), host.release);
}

} // namespace
