// FolderAndLicenceRoadTest.cpp — the install folder, licence and maintenance pages on the
// engine's dialog road: the engine's MFC UI layer loads libFrollin.so, shows the pages on its
// UI thread, and the scripted user answers them from a script. Only the declared outputs of an
// accepted Next go on, and the password the user types never reaches the log.
#include "MFCRoadFixture.h"

#include "PageTestSupport.h"

#include <platform/HostPath.h>

#include "TestPrograms.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;
using pageroad::PageRoadMachine;

const char* const kDeclarations = R"(<declarations>
  <dialogDeclaration2 id="ChooseQrbInstallDir.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="InstallDir" default="[InstallDir]"/>
    <param name="QrbAdminPassword" default="[QrbAdminPassword]"/>
    <param name="QrbAdminUserName" default="[QrbAdminUserName]"/>
    <param name="IsRootDirFinalized" default="[IsRootDirFinalized]"/>
    <output id="InstallDir"/><output id="QrbAdminPassword"/><output id="QrbAdminUserName"/>
    <output id="QuarmdbAdminPassword"/><output id="CMSPassword"/><output id="ClusterKey"/>
    <output id="InstallType"/><output id="SelectIntegratedDatabase"/><output id="WebAppServerType"/>
    <output id="DrubbAgent_HOST"/><output id="DrubbAgent_PORT"/><output id="ChooseDrubbIntegration"/>
    <output id="Introscope_ENT_HOST"/><output id="Introscope_ENT_PORT"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="ShowLicenseAgreement.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="IsAcceptEULA" default="[IsAcceptEULA]"/>
    <param name="$ui.resources.dir" default="[$ui.resources.dir]"/>
    <output/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="RunQrbMaintenance.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="MaintenanceMode" default="[MaintenanceMode]"/>
    <param name="DialogArgument" default=""/>
    <output id="MaintenanceMode"/>
  </dialogDeclaration2>
</declarations>)";

class FolderAndLicenceRoadTest : public pageroad::MFCRoadFixture {
protected:
    FolderAndLicenceRoadTest() : MFCRoadFixture("libFrollin.so", kDeclarations) {}
};

// The user types a folder, a password and a confirmation that differs in case: the page says so
// itself and stays; the corrected confirmation goes on with the page's settings.
TEST_F(FolderAndLicenceRoadTest, TheTenvarkFolderPageTakesTheCheckedPasswordAndLogsNone) {
    machine.bank()->setValue(L"_$InstallDir", L"C:\\Program Files\\Tenvark");
    ASSERT_TRUE(user.loadScriptText("[ChooseQrbInstallDir.dialog]\n"
                                    "type 5021=\\\\fileserver\\apps\\Tenvark\n"
                                    "type 7097=Road#Secret-42\n"
                                    "type 6012=road#secret-42\n"
                                    "click 4000\n"
                                    "answer 0\n"
                                    "type 6012=Road#Secret-42\n"
                                    "click 4000\n"));
    const auto result = Show("ChooseQrbInstallDir.dialog");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(Value(result, L"_$InstallDir"), L"\\\\fileserver\\apps\\Tenvark\\");
    for (const wchar_t* name : {L"_$QrbAdminPassword", L"_$QuarmdbAdminPassword", L"_$CMSPassword", L"_$ClusterKey"})
        EXPECT_EQ(Value(result, name), L"Road#Secret-42") << platform::toUtf8(name);
    EXPECT_EQ(Value(result, L"_$QrbAdminUserName"), L"Administrator");
    EXPECT_EQ(Value(result, L"_$WebAppServerType"), L"wcs");
    const auto boxes = user.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].overName, L"ChooseQrbInstallDir.dialog");
    EXPECT_NE(boxes[0].text.find(L"#Mismatch_QrbPassword#"), std::wstring::npos);
    EXPECT_FALSE(machine.log().contains("Secret-42")) << machine.log().text();
    EXPECT_FALSE(machine.log().contains("secret-42")) << machine.log().text();
}

// The licence of the setup language from the package's resources folder, accepted.
TEST_F(FolderAndLicenceRoadTest, TheLicenceOfTheSetupLanguageIsShownAndAccepted) {
    machine.bank()->setValue(L"$ui.resources.dir", L"C:\\ui\\res\\");
    machine.bank()->setValue(L"setup.core.prime-4.0-core$SetupUILanguage", L"de");
    const std::string agreement = R"({\rtf1\ansi{\fonttbl{\f0 Tahoma;}}\f0 Lizenzvertrag f\'fcr Tally\par})";
    const fs::path file = platform::toHostPath(std::wstring(L"C:\\ui\\res\\de\\license_de.rtf"));
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << agreement;
    ASSERT_TRUE(user.loadScriptText("[ShowLicenseAgreement.dialog]\nclick 5000\nclick 4000\n"));
    const auto result = Show("ShowLicenseAgreement.dialog");
    EXPECT_EQ(result.code, 0);
    const auto page = user.find(L"ShowLicenseAgreement.dialog");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(pagetest::PageMachine::Control(*page, 5002).rtf, agreement);
}

// The Tenvark maintenance page without a stored choice waits for one; Remove goes on.
TEST_F(FolderAndLicenceRoadTest, TheMaintenancePageStoresOnlyTheUsersChoice) {
    ASSERT_TRUE(user.loadScriptText("[RunQrbMaintenance.dialog]\nkey return\nclick 6162\nclick 4000\n"));
    const auto result = Show("RunQrbMaintenance.dialog");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(Value(result, L"_$MaintenanceMode"), L"remove");
}

}  // namespace
