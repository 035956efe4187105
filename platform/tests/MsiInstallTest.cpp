// MsiInstallTest.cpp — the Windows Installer stand-in over real packages built with wixl:
// install into the Directory targets, records, repair, removal, the mutex, UI, log, queries.
#include <platform/InstalledProducts.h>
#include <platform/MsiInstall.h>

#include <MsiTestFiles.h>
#include <MutexChild.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <fstream>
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
