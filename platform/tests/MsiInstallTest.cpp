// MsiInstallTest.cpp — the Windows Installer stand-in over real packages built with wixl:
// install into the Directory targets, records, repair, removal, the mutex, UI, log, queries,
// external cabinets, the kept package, replacing files and putting them back after a failure.
#include <platform/InstalledProducts.h>
#include <platform/MsiInstall.h>

#include <MsiTestFiles.h>
#include <MutexChild.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using namespace platform;

namespace {

const wchar_t* const kCode = L"{11111111-2222-3333-4444-555555555555}";
const wchar_t* const kUpgrade = L"{0F0F0F0F-0000-4000-8000-0000000000F1}";

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Nothing is left staged: the root's shared staging folder, kept between operations, is empty.
bool nothingStaged(const fs::path& root) {
    const fs::path shared = root / "Config.Msi";
    return !fs::exists(shared) || fs::is_empty(shared);
}

struct Messages {
    std::vector<std::pair<std::uint32_t, std::wstring>> seen;
    int answerToProgress = 0;
};

int recordingHandler(void* context, std::uint32_t type, const wchar_t* text) {
    auto& messages = *static_cast<Messages*>(context);
    messages.seen.emplace_back(type, text);
    return (type & 0xFF000000u) == kMsiMessageProgress ? messages.answerToProgress : 0;
}

class MsiInstallTest : public testing::Test {
protected:
    void SetUp() override {
        testsupport::buildMsiWithFiles(drive() / "pkg" / "sample.msi",
                                       {"{11111111-2222-3333-4444-555555555555}", "{0F0F0F0F-0000-4000-8000-0000000000F1}",
                                        "2.5.1", "Sample", {{"", "a.txt", "alpha"}, {"sub", "b.txt", "beta"}}});
    }
    void TearDown() override {
        msiSetExternalUI(nullptr, 0, nullptr);
        msiEnableLog(0, L"", 0);
        msiScriptCalls({});
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    std::wstring info(const wchar_t* property) {
        wchar_t buffer[256];
        std::uint32_t size = 256;
        return msiGetProductInfo(kCode, property, buffer, &size) == 0 ? std::wstring(buffer, size) : L"<error>";
    }

    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST_F(MsiInstallTest, InstallPutsFilesIntoTheirTargetsAndRecordsTheProduct) {
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"INSTALLDIR=\"C:\\Apps\\My App\" OTHER=1"), 0u);
    EXPECT_EQ(readAll(drive() / "Apps" / "My App" / "a.txt"), "alpha");
    EXPECT_EQ(readAll(drive() / "Apps" / "My App" / "sub" / "b.txt"), "beta");
    EXPECT_EQ(productState(kCode), kProductStateDefault);
    EXPECT_EQ(msiQueryProductState(L"{11111111-2222-3333-4444-555555555555}"), 5);
    EXPECT_EQ(info(L"ProductName"), L"Sample");
    EXPECT_EQ(info(L"VersionString"), L"2.5.1");
    EXPECT_EQ(info(L"InstallLocation"), L"C:\\Apps\\My App\\");
    EXPECT_TRUE(fs::exists(drive() / "Windows" / "Installer" / "{11111111-2222-3333-4444-555555555555}.msi"));

    std::wstring related;
    EXPECT_EQ(msiEnumRelatedProducts(kUpgrade, 0, related), 0u);
    EXPECT_EQ(related, kCode);
    EXPECT_EQ(msiEnumRelatedProducts(kUpgrade, 1, related), 259u);

    // The size rules: a null buffer gives the length; a short buffer 234.
    std::uint32_t size = 0;
    EXPECT_EQ(msiGetProductInfo(kCode, L"ProductName", nullptr, &size), 0u);
    EXPECT_EQ(size, 6u);
    wchar_t small[3];
    size = 3;
    EXPECT_EQ(msiGetProductInfo(kCode, L"ProductName", small, &size), 234u);
    EXPECT_EQ(msiGetProductInfo(kCode, L"NoSuchProperty", nullptr, &size), 1608u);
    EXPECT_EQ(msiGetProductInfo(L"{00000000-0000-0000-0000-000000000000}", L"ProductName", nullptr, &size), 1605u);
}

TEST_F(MsiInstallTest, DefaultTargetRepairAndRemovalByProductCode) {
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), 0u);
    const fs::path folder = drive() / "Program Files (x86)" / "Sample";
    ASSERT_EQ(readAll(folder / "a.txt"), "alpha");
    std::wstring keyPath;
    EXPECT_EQ(msiGetComponentPath(kCode, L"{00000000-0000-0000-0000-000000000000}", keyPath), kMsiInstallStateUnknown);

    // Repair writes a lost file again, even with the original package gone.
    fs::remove(drive() / "pkg" / "sample.msi");
    fs::remove(folder / "sub" / "b.txt");
    ASSERT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateDefault, L""), 0u);
    EXPECT_EQ(readAll(folder / "sub" / "b.txt"), "beta");

    ASSERT_EQ(msiConfigureProductEx(L"{11111111-2222-3333-4444-555555555555}", 0, kMsiInstallStateAbsent, L""), 0u);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(drive() / "Program Files (x86)"));  // the install made it, and it is empty now
    EXPECT_EQ(productState(kCode), kProductStateUnknown);
    EXPECT_FALSE(fs::exists(drive() / "Windows" / "Installer" / "{11111111-2222-3333-4444-555555555555}.msi"));
    EXPECT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), kMsiErrorUnknownProduct);
}

TEST_F(MsiInstallTest, RemoveAllThroughThePackageKeepsForeignFiles) {
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"INSTALLDIR=C:\\Keep"), 0u);
    std::ofstream(drive() / "Keep" / "mine.txt") << "user data";
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"REMOVE=ALL"), 0u);
    EXPECT_FALSE(fs::exists(drive() / "Keep" / "a.txt"));
    EXPECT_FALSE(fs::exists(drive() / "Keep" / "sub"));
    EXPECT_EQ(readAll(drive() / "Keep" / "mine.txt"), "user data");
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"REMOVE=ALL"), kMsiErrorUnknownProduct);
}

TEST_F(MsiInstallTest, AnotherProcessHoldingTheMutexGives1618) {
    {
        testprograms::MutexChild other("Global\\_MSIExecute", root_.path() / "signals");
        ASSERT_EQ(other.outcome(), "locked");
        EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), kMsiErrorInstallAlreadyRunning);
        EXPECT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), kMsiErrorInstallAlreadyRunning);
        EXPECT_FALSE(fs::exists(drive() / "Program Files (x86)" / "Sample"));
    }
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), 0u);
}

TEST_F(MsiInstallTest, HandlerSeesActionsAndProgressAndCancelUndoesTheInstall) {
    Messages messages;
    msiSetExternalUI(&recordingHandler, 0x7FDF, &messages);
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), 0u);
    int actions = 0, progress = 0;
    for (const auto& [type, text] : messages.seen) {
        actions += (type & 0xFF000000u) == kMsiMessageActionStart ? 1 : 0;
        progress += (type & 0xFF000000u) == kMsiMessageProgress ? 1 : 0;
    }
    EXPECT_GE(actions, 3);
    EXPECT_EQ(progress, 2);
    ASSERT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), 0u);

    messages.answerToProgress = 2;
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), kMsiErrorInstallUserExit);
    EXPECT_FALSE(fs::exists(drive() / "Program Files (x86)" / "Sample"));
    EXPECT_EQ(productState(kCode), kProductStateUnknown);

    // A filter without the progress bit hands no progress messages.
    messages.seen.clear();
    msiSetExternalUI(&recordingHandler, 1u << (kMsiMessageActionStart >> 24), &messages);
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), 0u);
    for (const auto& entry : messages.seen) EXPECT_EQ(entry.first & 0xFF000000u, kMsiMessageActionStart);
}

TEST_F(MsiInstallTest, VerboseLogNeverShowsCommandLineValues) {
    ASSERT_EQ(msiEnableLog(kMsiLogModeVerbose, L"C:\\logs\\install.log", 0), 0u);
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"PASSWORD=\"s3cret value\" INSTALLDIR=C:\\Hidden"), 0u);
    const std::string log = readAll(drive() / "logs" / "install.log");
    EXPECT_NE(log.find("PASSWORD=********"), std::string::npos) << log;
    EXPECT_NE(log.find("Installation completed successfully"), std::string::npos);
    // The package's own properties, as its Property table has them (not the command line's).
    EXPECT_NE(log.find("Property(S): ProductCode = {11111111-2222-3333-4444-555555555555}\r\n"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("INSTALLDIR=C:"), std::string::npos);
}

TEST_F(MsiInstallTest, BadInputAnswersItsCode) {
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\missing.msi", L""), kMsiErrorInstallPackageOpenFailed);
    std::ofstream(drive() / "pkg" / "junk.msi") << "not a database";
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\junk.msi", L""), kMsiErrorInstallPackageOpenFailed);
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"NAME=\"unclosed"), kMsiErrorInvalidCommandLine);
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"novalue"), kMsiErrorInvalidCommandLine);
    EXPECT_EQ(msiConfigureProductEx(kCode, 0, 7, L""), 87u);
    EXPECT_EQ(productState(kCode), kProductStateUnknown);
}

TEST_F(MsiInstallTest, ScriptedCallsAnswerWithoutTouchingTheMachine) {
    Messages messages;
    msiSetExternalUI(&recordingHandler, 0x7FDF, &messages);
    msiScriptCalls({{1618, {}}, {3010, {{kMsiMessageError | 2, L"Module C:\\x.dll failed to register."}}}});
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), 1618u);
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), 3010u);
    ASSERT_EQ(messages.seen.size(), 1u);
    EXPECT_EQ(messages.seen[0].first, kMsiMessageError | 2);
    EXPECT_EQ(productState(kCode), kProductStateUnknown);
    EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L""), 0u);
}

TEST_F(MsiInstallTest, FileVersionFromItsSidecar) {
    fs::create_directories(drive() / "v");
    std::ofstream(drive() / "v" / "tool.exe") << "binary";
    std::ofstream(drive() / "v" / "plain.txt") << "text";
    std::ofstream(drive() / "v" / "tool.exe.version") << "10.2.0.7\r\n";
    wchar_t buffer[32];
    std::uint32_t size = 32;
    EXPECT_EQ(msiGetFileVersion(L"C:\\v\\tool.exe", buffer, &size), 0u);
    EXPECT_EQ(std::wstring(buffer, size), L"10.2.0.7");
    size = 1;
    EXPECT_EQ(msiGetFileVersion(L"C:\\v\\tool.exe", buffer, &size), 234u);
    EXPECT_EQ(size, 8u);
    size = 32;
    EXPECT_EQ(msiGetFileVersion(L"C:\\v\\plain.txt", buffer, &size), kMsiErrorFileInvalid);
    EXPECT_EQ(msiGetFileVersion(L"C:\\v\\none.txt", buffer, &size), kMsiErrorFileNotFound);
}

TEST_F(MsiInstallTest, FileVersionFromItsVersionResource) {
    // Some bytes, then a VS_VERSION_INFO block: lengths, the UTF-16 key, padding, the fixed part.
    std::string bytes = "MZ" + std::string(301, '\x90');
    const std::size_t block = bytes.size();
    auto put16 = [&](std::uint32_t v) { bytes += static_cast<char>(v & 0xFF); bytes += static_cast<char>(v >> 8 & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    put16(92); put16(52); put16(0);
    for (const char c : std::string("VS_VERSION_INFO")) put16(static_cast<unsigned char>(c));
    put16(0);
    while ((bytes.size() - block) % 4 != 0) bytes += '\0';
    put32(0xFEEF04BD); put32(0x00010000);
    put32(0x000A0002); put32(0x00030004);  // 10.2.3.4
    bytes += std::string(40, '\0');
    fs::create_directories(drive() / "v");
    std::ofstream(drive() / "v" / "lib.dll", std::ios::binary) << bytes;
    std::ofstream(drive() / "v" / "lib.dll.version") << "9.9.9.9";  // the resource wins
    wchar_t buffer[32];
    std::uint32_t size = 32;
    EXPECT_EQ(msiGetFileVersion(L"C:\\v\\lib.dll", buffer, &size), 0u);
    EXPECT_EQ(std::wstring(buffer, size), L"10.2.3.4");
}

// A File or Directory name of the package is one name inside its parent folder: one that
// climbs out or names a path fails the install, and nothing is written outside the target.
TEST_F(MsiInstallTest, NamesThatLeaveTheirFolderFailTheInstall) {
    const std::vector<std::string> queries{
        "UPDATE `File` SET `FileName` = '..\\..\\Windows\\escaped.txt' WHERE `File` = 'f0'",
        "UPDATE `File` SET `FileName` = 'x|..\\..\\Windows\\escaped.txt' WHERE `File` = 'f0'",
        "UPDATE `File` SET `FileName` = '..' WHERE `File` = 'f0'",
        "UPDATE `Directory` SET `DefaultDir` = '..' WHERE `Directory` = 'd0'",
        "UPDATE `Directory` SET `DefaultDir` = 'x|..\\..\\..\\Windows' WHERE `Directory` = 'd0'",
    };
    for (const auto& query : queries) {
        SCOPED_TRACE(query);
        const fs::path msi = drive() / "pkg" / "hostile.msi";
        testsupport::buildMsiWithFiles(msi, {"{11111111-2222-3333-4444-555555555555}", "{0F0F0F0F-0000-4000-8000-0000000000F1}",
                                             "2.5.1", "Sample", {{"", "a.txt", "alpha"}, {"sub", "b.txt", "beta"}}});
        testsupport::runMsiQuery(msi, query);
        EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\hostile.msi", L"INSTALLDIR=C:\\Apps\\Deep\\App"), kMsiErrorInstallFailure);
        EXPECT_FALSE(fs::exists(drive() / "Windows" / "escaped.txt"));
        EXPECT_FALSE(fs::exists(drive() / "Apps" / "Deep" / "b.txt"));
        EXPECT_FALSE(fs::exists(drive() / "Apps" / "Deep" / "App" / "b.txt"));
        EXPECT_FALSE(fs::exists(drive() / "Windows" / "b.txt"));
        EXPECT_EQ(msiQueryProductState(kCode), kMsiInstallStateUnknown);
        (void)msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L"");
    }
}

// A symbolic link already at a target folder that leads out of the machine is not written
// through: the install fails and the place outside keeps its bytes. A link at a target file is
// replaced by the file, never written through.
TEST_F(MsiInstallTest, LinksAtTheTargetLeadingOutOfTheMachineAreNotWrittenThrough) {
    const fs::path outside = root_.path().string() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "a.txt") << "outside";
    for (const bool linkedFolder : {false, true}) {
        SCOPED_TRACE(linkedFolder ? "linked folder" : "linked file");
        fs::remove_all(drive() / "Apps");
        fs::create_directories(drive() / "Apps");
        if (linkedFolder) {
            fs::create_directory_symlink(outside, drive() / "Apps" / "App");
        } else {
            fs::create_directories(drive() / "Apps" / "App");
            fs::create_symlink(outside / "a.txt", drive() / "Apps" / "App" / "a.txt");
        }
        const std::uint32_t result = msiInstallProduct(L"C:\\pkg\\sample.msi", L"INSTALLDIR=C:\\Apps\\App");
        EXPECT_EQ(readAll(outside / "a.txt"), "outside");
        EXPECT_FALSE(fs::exists(outside / "sub"));
        if (linkedFolder) {
            EXPECT_EQ(result, kMsiErrorInstallFailure);
            EXPECT_EQ(msiQueryProductState(kCode), kMsiInstallStateUnknown);
        } else {  // the link itself is replaced by the file
            EXPECT_EQ(result, 0u);
            EXPECT_FALSE(fs::is_symlink(drive() / "Apps" / "App" / "a.txt"));
            EXPECT_EQ(readAll(drive() / "Apps" / "App" / "a.txt"), "alpha");
            EXPECT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), 0u);
        }
    }
    fs::remove_all(outside);
}

// A file another installed product also put in place (a shared file) stays when one of the two
// products goes, and goes with the last of them.
TEST_F(MsiInstallTest, RemovalKeepsFilesAnotherProductStillHas) {
    const wchar_t* const other = L"{22222222-2222-3333-4444-555555555555}";
    testsupport::buildMsiWithFiles(drive() / "pkg" / "other.msi",
                                   {"{22222222-2222-3333-4444-555555555555}", "{0F0F0F0F-0000-4000-8000-0000000000F2}",
                                    "1.0.0", "Other", {{"", "a.txt", "alpha"}, {"", "own.txt", "own"}}});
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"INSTALLDIR=C:\\Shared"), 0u);
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\other.msi", L"INSTALLDIR=C:\\shared"), 0u);

    ASSERT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), 0u);
    EXPECT_EQ(readAll(drive() / "Shared" / "a.txt"), "alpha");
    EXPECT_EQ(readAll(drive() / "Shared" / "own.txt"), "own");
    EXPECT_FALSE(fs::exists(drive() / "Shared" / "sub"));

    ASSERT_EQ(msiConfigureProductEx(other, 0, kMsiInstallStateAbsent, L""), 0u);
    EXPECT_FALSE(fs::exists(drive() / "Shared" / "a.txt"));
    EXPECT_FALSE(fs::exists(drive() / "Shared" / "own.txt"));
}

namespace {

// The Error messages the handler saw.
std::vector<std::wstring> errorsSeen(const Messages& messages) {
    std::vector<std::wstring> errors;
    for (const auto& [type, text] : messages.seen)
        if ((type & 0xFF000000u) == kMsiMessageError) errors.push_back(text);
    return errors;
}

}  // namespace

// An external cabinet is a file of the package's own media, named by a Windows path relative to
// the package's folder. A name that leaves that folder, or an entry that is no regular file of
// the machine, counts as a missing cabinet: 1603 at once, nothing written and nothing read from
// the host (a device would feed the reader for ever, a FIFO would block it).
TEST_F(MsiInstallTest, ExternalCabinetsAreOnlyRegularFilesOfThePackagesMedia) {
    const fs::path msi = drive() / "pkg" / "sample.msi";
    fs::create_directories(drive() / "pkg" / "media");
    testsupport::msi_detail::run("msiinfo extract " + testsupport::msi_detail::quote(msi.string()) + " files.cab > " +
                                 testsupport::msi_detail::quote((drive() / "pkg" / "media" / "files.cab").string()));
    const fs::path outside = root_.path().string() + "-outside";
    fs::create_directories(outside);
    fs::copy_file(drive() / "pkg" / "media" / "files.cab", outside / "files.cab");
    fs::copy_file(drive() / "pkg" / "media" / "files.cab", drive() / "files.cab");  // what ".." would reach
    ASSERT_EQ(::mkfifo((drive() / "pkg" / "fifo.cab").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", drive() / "pkg" / "zero.cab");
    fs::create_symlink(outside / "files.cab", drive() / "pkg" / "host.cab");
    Messages messages;
    msiSetExternalUI(&recordingHandler, 0x7FDF, &messages);

    // Found without regard to case, below the package's folder.
    testsupport::runMsiQuery(msi, "UPDATE `Media` SET `Cabinet` = 'MEDIA\\Files.CAB'");
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"INSTALLDIR=C:\\Apps\\App"), 0u);
    EXPECT_EQ(readAll(drive() / "Apps" / "App" / "sub" / "b.txt"), "beta");
    ASSERT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), 0u);

    const char* const refused[] = {
        "/etc/hostname",           "\\etc\\hostname",  "../../../../../../../../etc/hostname", "..\\files.cab",
        "media\\..\\..\\files.cab", "C:\\files.cab",    "\\\\server\\share\\files.cab",        "/dev/zero",
        "fifo.cab",                "zero.cab",         "host.cab",                             "missing.cab",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        testsupport::runMsiQuery(msi, std::string("UPDATE `Media` SET `Cabinet` = '") + name + "'");
        messages.seen.clear();
        EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"INSTALLDIR=C:\\Apps\\App"), kMsiErrorInstallFailure);
        const auto errors = errorsSeen(messages);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], L"Error 1311. Source file not found(cabinet): " + std::wstring(name, name + std::strlen(name)) + L".");
        EXPECT_FALSE(fs::exists(drive() / "Apps" / "App"));
        EXPECT_EQ(productState(kCode), kProductStateUnknown);
        EXPECT_TRUE(nothingStaged(root_.path()));
    }
    fs::remove_all(outside);
}

// The package kept for removal and repair is the installed package's own bytes under a second
// name: removing either name (the uninstall one, pruning of the install cache the other) leaves
// the other whole.
TEST_F(MsiInstallTest, TheKeptPackageSharesTheSourcesBytesAndOutlivesEitherName) {
    const fs::path cached = drive() / "cache" / "du" / "1.0" / "content.msi";
    fs::create_directories(cached.parent_path());
    fs::copy_file(drive() / "pkg" / "sample.msi", cached);
    const std::string bytes = readAll(cached);
    const fs::path kept = drive() / "Windows" / "Installer" / "{11111111-2222-3333-4444-555555555555}.msi";

    ASSERT_EQ(msiInstallProduct(L"C:\\cache\\du\\1.0\\content.msi", L"INSTALLDIR=C:\\Apps\\App"), 0u);
    EXPECT_TRUE(fs::equivalent(cached, kept));
    EXPECT_EQ(fs::hard_link_count(cached), 2u);
    ASSERT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), 0u);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(readAll(cached), bytes);
    EXPECT_EQ(fs::hard_link_count(cached), 1u);

    // The install cache's copy goes (pruned): repair and removal work from the kept name.
    ASSERT_EQ(msiInstallProduct(L"C:\\cache\\du\\1.0\\content.msi", L"INSTALLDIR=C:\\Apps\\App"), 0u);
    fs::remove_all(drive() / "cache");
    EXPECT_EQ(readAll(kept), bytes);
    fs::remove(drive() / "Apps" / "App" / "a.txt");
    ASSERT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateDefault, L""), 0u);
    EXPECT_EQ(readAll(drive() / "Apps" / "App" / "a.txt"), "alpha");
    ASSERT_EQ(msiConfigureProductEx(kCode, 0, kMsiInstallStateAbsent, L""), 0u);
    EXPECT_FALSE(fs::exists(drive() / "Apps" / "App"));
}

// A file already at a target is replaced whole by an install that succeeds (a process holding
// it open keeps reading the bytes it opened), and is back as it was after an install that fails,
// whether the failure comes before the files are put in place (a folder where the kept package
// goes) or after (the machine database refuses the product's record).
TEST_F(MsiInstallTest, AnInstallReplacesFilesWholeAndAFailedOnePutsEverythingBack) {
    const fs::path app = drive() / "Apps" / "App";
    const fs::path kept = drive() / "Windows" / "Installer" / "{11111111-2222-3333-4444-555555555555}.msi";
    auto refuseRecords = [&](bool refuse) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root_.path() / "machine.sqlite").c_str(), &db), SQLITE_OK);
        const char* sql = refuse ? "CREATE TRIGGER refuse BEFORE INSERT ON msi_products BEGIN SELECT RAISE(ABORT, 'refused'); END"
                                 : "DROP TRIGGER refuse";
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    struct Case {
        const char* name;
        std::function<void()> prepare, undo;
        const wchar_t* error;
    };
    const Case cases[] = {
        {"a folder in the kept package's place", [&] { fs::create_directories(kept / "x"); }, [&] { fs::remove_all(kept); },
         L"Error 1310. Error writing to file: "},
        {"the record refused", [&] { refuseRecords(true); }, [&] { refuseRecords(false); },
         L"Error 1402. Could not record the product {11111111-2222-3333-4444-555555555555}"},
    };
    ASSERT_EQ(msiQueryProductState(kCode), kMsiInstallStateUnknown);  // the machine database exists
    Messages messages;
    msiSetExternalUI(&recordingHandler, 0x7FDF, &messages);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(app);
        std::ofstream(app / "a.txt") << "old";
        c.prepare();
        messages.seen.clear();
        EXPECT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"INSTALLDIR=C:\\Apps\\App"), kMsiErrorInstallFailure);
        const auto errors = errorsSeen(messages);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << std::string(errors[0].begin(), errors[0].end());
        EXPECT_EQ(readAll(app / "a.txt"), "old");
        EXPECT_FALSE(fs::exists(app / "sub"));
        EXPECT_EQ(productState(kCode), kProductStateUnknown);
        EXPECT_TRUE(nothingStaged(root_.path()));
        c.undo();
        EXPECT_FALSE(fs::exists(kept));
    }

    std::ifstream holder(app / "a.txt");
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\sample.msi", L"INSTALLDIR=C:\\Apps\\App"), 0u);
    EXPECT_EQ(readAll(app / "a.txt"), "alpha");
    EXPECT_EQ(readAll(app / "sub" / "b.txt"), "beta");
    std::string held;
    std::getline(holder, held);
    EXPECT_EQ(held, "old");
    EXPECT_TRUE(nothingStaged(root_.path()));
}
