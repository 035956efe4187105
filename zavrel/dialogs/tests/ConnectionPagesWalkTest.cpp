// ConnectionPagesWalkTest.cpp — a real engine process walks the sample package with the
// connection pages added to its first product sequence (the remote CMS, Gryt and Pemdo pages
// of libFrollin.so, their passwords declared hidden), driven by one script that types three
// passwords. The passwords reach the run, and no file the run writes (logs, response file,
// manifests, anything else under the system root) holds one of them in the clear.
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The three passwords, with a non-ASCII letter so that every encoding of them is looked for.
const std::string kCmsPassword = "Cms-S\xC3\xA9" "cret-4711";
const std::string kGrytPassword = "Gryt-S\xC3\xA9" "cret-4712";
const std::string kPemdoPassword = "Pemdo-S\xC3\xA9" "cret-4713";

const std::string kMachineFacts = " '$os.is64bit=true' '$os.freespace.installdir=enough' ";

const char* const kDialogs = R"(
  <dialogDeclaration2 id="SetRemoteCMSInfo.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="RemoteCMSName" default="[RemoteCMSName]"/>
    <param name="RemoteCMSPort" default="[RemoteCMSPort]"/>
    <param name="RemoteCMSAdminName" default="[RemoteCMSAdminName]"/>
    <param name="RemoteCMSAdminPassword" default="[RemoteCMSAdminPassword]"/>
    <param name="EnableBackButton" default="true"/>
    <output id="RemoteCMSName" property="RemoteCMSName"/>
    <output id="RemoteCMSPort" property="RemoteCMSPort"/>
    <output id="RemoteCMSAdminName" property="RemoteCMSAdminName"/>
    <output id="RemoteCMSAdminPassword" property="RemoteCMSAdminPassword"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="SelectGryt.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="NewOrExistingGryt" default="[NewOrExistingGryt]"/>
    <output id="NewOrExistingGryt" property="NewOrExistingGryt"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="SetGrytConfig.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="GrytName" default="[GrytName]"/>
    <param name="GrytPort" default="[GrytPort]"/>
    <param name="GrytUserName" default="[GrytUserName]"/>
    <param name="GrytPassword" default="[GrytPassword]"/>
    <param name="EnableBackButton" default="true"/>
    <output id="GrytName" property="GrytName"/>
    <output id="GrytPort" property="GrytPort"/>
    <output id="GrytUserName" property="GrytUserName"/>
    <output id="GrytPassword" property="GrytPassword"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="SelectPemdoIntegrate.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="ChoosePemdoIntegration" default="[ChoosePemdoIntegration]"/>
    <output id="ChoosePemdoIntegration" property="ChoosePemdoIntegration"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="ChoosePemdoServer.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="Varkit_Loc" default="[Varkit_Loc]"/>
    <param name="Varkit_Port" default="[Varkit_Port]"/>
    <param name="Varkit_Username" default="[Varkit_Username]"/>
    <param name="Varkit_Password" default="[Varkit_Password]"/>
    <output id="Varkit_Loc" property="Varkit_Loc"/>
    <output id="Varkit_Port" property="Varkit_Port"/>
    <output id="Varkit_Username" property="Varkit_Username"/>
    <output id="Varkit_Password" property="Varkit_Password"/>
  </dialogDeclaration2>

)";

const char* const kPages = R"(<branch>
      <productSequence>
        <condition property="JoinDeployment" value="true"/>
        <dialogRef2 id="SetRemoteCMSInfo.dialog"/>
        <dialogRef2 id="SelectGryt.dialog"/>
        <dialogRef2 id="SetGrytConfig.dialog"/>
        <dialogRef2 id="SelectPemdoIntegrate.dialog"/>
        <dialogRef2 id="ChoosePemdoServer.dialog"/>
      </productSequence>
    </branch>
    )";

// Passwords only in hidden properties; the rest visible.
const char* const kDeclarations = R"(<propertyDeclaration id="JoinDeployment" defaultValue="false"/>
    <propertyDeclaration id="RemoteCMSName" isMutable="true"/>
    <propertyDeclaration id="RemoteCMSPort" isMutable="true"/>
    <propertyDeclaration id="RemoteCMSAdminName" defaultValue="Administrator" isMutable="true"/>
    <propertyDeclaration id="RemoteCMSAdminPassword" hidden="true" isMutable="true"/>
    <propertyDeclaration id="NewOrExistingGryt" isMutable="true"/>
    <propertyDeclaration id="GrytName" defaultValue="reports-repository" isMutable="true"/>
    <propertyDeclaration id="GrytPort" isMutable="true"/>
    <propertyDeclaration id="GrytUserName" defaultValue="gryt" isMutable="true"/>
    <propertyDeclaration id="GrytPassword" hidden="true" isMutable="true"/>
    <propertyDeclaration id="ChoosePemdoIntegration" isMutable="true"/>
    <propertyDeclaration id="Varkit_Loc" isMutable="true"/>
    <propertyDeclaration id="Varkit_Port" isMutable="true"/>
    <propertyDeclaration id="Varkit_Username" isMutable="true"/>
    <propertyDeclaration id="Varkit_Password" hidden="true" isMutable="true"/>
    )";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// `text` inserted before the first `anchor` of the file; false when the anchor is missing.
bool insertBefore(const fs::path& file, const std::string& anchor, const std::string& text) {
    std::string content = testsupport::readFile(file);
    const auto at = content.find(anchor);
    if (at == std::string::npos) return false;
    content.insert(at, text);
    testsupport::writeFile(file, content);
    return true;
}

// The UTF-16 (little-endian) bytes of an ASCII-or-Latin-1 UTF-8 text, as a wide column or a
// UTF-16 database would hold it.
std::string utf16le(const std::string& utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned code = static_cast<unsigned char>(utf8[i]);
        if ((code & 0xE0) == 0xC0 && i + 1 < utf8.size())
            code = ((code & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        bytes += static_cast<char>(code & 0xFF);
        bytes += static_cast<char>(code >> 8);
    }
    return bytes;
}

class ConnectionPagesWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path built = testprograms::buildFolder().parent_path() / "packages" / "Sample";
        ASSERT_TRUE(fs::is_directory(built)) << built;
        package = root.path() / "drives/c/Packages/Sample";
        fs::create_directories(package.parent_path());
        fs::copy(built, package, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const fs::path product = package / "dunit/quenex.reports-4.0-core-nu";
        ASSERT_TRUE(insertBefore(product / "productsequences.xml", "  <validatorDeclaration id=\"InstallDirValidator\"",
                                 kDialogs));
        ASSERT_TRUE(insertBefore(product / "productsequences.xml", "<dialogRef2 id=\"ChooseInstallDir.dialog\">", kPages));
        ASSERT_TRUE(insertBefore(product / "product.seed.xml", "<propertyDeclaration id=\"AdminPassword\"",
                                 kDeclarations));
    }

    struct Result {
        int code = -1;
        std::string output;
    };

    // The engine with the package's folders, the log in C:\logs, the walk's script for the
    // scripted user of the pages. The script lies outside the system's drives; drive C: has room
    // for the server whatever the host's disk holds.
    Result Walk(const std::string& arguments) {
        const fs::path out = root.path() / "walk.out";
        const std::string command = "cd " + root.path().string() + " && ZAVREL_UI_SCRIPT=" + script().string() +
                                    " ZAVREL_DRIVE_FREE_C=107374182400 " +
                                    (package / "zavrel/Zavrel").string() +
                                    " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\'"
                                    " -l 'C:\\logs' -debug 'JoinDeployment=true'" +
                                    kMachineFacts + arguments + " > " + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        Result result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.output = testsupport::readFile(out);
        return result;
    }

    fs::path script() const { return root.path() / "walk.script"; }

    void WriteScript(const std::string& afterInstallDir) {
        testsupport::writeFile(script(), "[ShowWelcomeScreen.dialog]\nclick 4000\n"
                                         "[SetRemoteCMSInfo.dialog]\n"
                                         "type 6003=cms.example.net\ntype 6005=6400\ntype 6010=" + kCmsPassword + "\n"
                                         "click 4000\n"
                                         "[SelectGryt.dialog]\nclick 7045\nclick 4000\n"
                                         "[SetGrytConfig.dialog]\n"
                                         "type 6005=5432\ntype 6010=" + kGrytPassword + "\n"
                                         "type 6012=" + kGrytPassword + "x\nclick 4000\n"
                                         "type 6012=" + kGrytPassword + "\nclick 4000\n"
                                         "[SelectPemdoIntegrate.dialog]\nclick 7084\nclick 4000\n"
                                         "[ChoosePemdoServer.dialog]\n"
                                         "type 7071=pemdo.example.net\ntype 7072=8443\ntype 7073=ops\n"
                                         "type 7075=" + kPemdoPassword + "\nclick 4000\n"
                                         "[ChooseInstallDir.dialog]\ntype 5021=C:\\Root\\\nclick 4000\n" +
                                         afterInstallDir);
    }

    // Every file under the system root but the script (its one place in the clear) and the
    // install payload's large files, with its bytes.
    std::vector<std::pair<fs::path, std::string>> WrittenFiles() const {
        std::vector<std::pair<fs::path, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
            if (!entry.is_regular_file() || entry.path() == script()) continue;
            if (entry.file_size() > (64u << 20)) continue;  // payload, not written by the run
            files.emplace_back(entry.path(), testsupport::readFile(entry.path()));
        }
        return files;
    }

    // Expects that no file holds a password in UTF-8 or UTF-16; answers the bytes of the files
    // whose names end in each of `suffixes`, joined per suffix.
    std::vector<std::string> ScanForPasswords(const std::vector<std::string>& suffixes) const {
        std::vector<std::string> joined(suffixes.size());
        std::size_t scanned = 0;
        for (const auto& [path, bytes] : WrittenFiles()) {
            ++scanned;
            for (const std::string& secret : {kCmsPassword, kGrytPassword, kPemdoPassword}) {
                EXPECT_FALSE(contains(bytes, secret)) << path << " holds " << secret;
                EXPECT_FALSE(contains(bytes, utf16le(secret))) << path << " holds " << secret << " as UTF-16";
            }
            for (std::size_t i = 0; i < suffixes.size(); ++i)
                if (path.string().ends_with(suffixes[i])) joined[i] += bytes;
        }
        EXPECT_GT(scanned, 10u);
        return joined;
    }

    testsupport::TempSystemRoot root;
    fs::path package;
};

// The walk up to the feature page, with a response file: the visible answers are in it, the
// three passwords masked.
TEST_F(ConnectionPagesWalkTest, TheResponseFileAndTheLogHoldNoPassword) {
    WriteScript("[SelectFeatures.dialog]\nclick 4000\n[ShowInstallSummary.dialog]\nclick 4000\n");
    const Result result = Walk(" -w 'C:\\answers.txt'");
    ASSERT_EQ(result.code, 0) << result.output;
    ASSERT_TRUE(contains(result.output, "Response file written.  Exiting now.")) << result.output;
    for (const std::string& secret : {kCmsPassword, kGrytPassword, kPemdoPassword})
        EXPECT_FALSE(contains(result.output, secret)) << result.output;

    const std::string answers = testsupport::readFile(root.path() / "drives/c/answers.txt");
    // The engine keeps property ids in lower case.
    for (const char* line : {"remotecmsname=cms.example.net\n", "remotecmsport=6400\n", "remotecmsadminname=Administrator\n",
                             "remotecmsadminpassword=********\n", "neworexistinggryt=existing\n",
                             "grytname=reports-repository\n", "grytport=5432\n", "grytpassword=********\n",
                             "choosepemdointegration=integrate\n", "varkit_loc=pemdo.example.net\n",
                             "varkit_port=8443\n", "varkit_username=ops\n", "varkit_password=********\n"})
        EXPECT_TRUE(contains(answers, line)) << line << " in\n" << answers;

    const std::string logs = ScanForPasswords({"zavrel.log"})[0];
    EXPECT_TRUE(contains(logs, "Showing dialog: SetGrytConfig.dialog")) << logs;
    EXPECT_TRUE(contains(logs, "_$grytport = 5432")) << logs;
    EXPECT_TRUE(contains(logs, "_$grytpassword = ********")) << logs;
    EXPECT_TRUE(contains(logs, "_$varkit_password = ********")) << logs;
}

// The whole install with the same answers: the manifests of the install root and every log
// hold no password; the passwords were cached only in their protected form.
TEST_F(ConnectionPagesWalkTest, AWholeInstallWritesNoPasswordIntoTheManifestOrTheLogs) {
    WriteScript("[SelectFeatures.dialog]\nclick 4000\n[ShowInstallSummary.dialog]\nclick 4000\n"
                "[ShowInstallComplete.dialog]\nclick 4000\n");
    const Result result = Walk(" '_$IsRootDirFinalized=true'");
    ASSERT_EQ(result.code, 0) << result.output;
    ASSERT_TRUE(fs::exists(root.path() / "drives/c/Root/InstallData/Nembra.sqlite")) << result.output;
    const auto files = ScanForPasswords({".sqlite", "zavrel.log"});
    EXPECT_FALSE(files[0].empty()) << "the manifests were scanned";
    const std::string& logs = files[1];
    EXPECT_TRUE(contains(logs, "_$remotecmsadminpassword = ********")) << logs;
    EXPECT_TRUE(contains(logs, "_$remotecmsname = cms.example.net")) << logs;
}

}  // namespace
