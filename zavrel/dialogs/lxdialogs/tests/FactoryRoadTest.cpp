// FactoryRoadTest.cpp — the factory build on the engine's MFC page road: the MFC UI layer loads
// libLxDialogs.so from "$ui.binary.dir" as "LxDialogs.dll", binds LxDialog, and makes, shows,
// validates and closes the pages on its UI thread; the scripted user answers them.
#include "MFCRoadFixture.h"

#include <platform/ScriptedUser.h>

#include "TestPrograms.h"

namespace {

namespace fs = std::filesystem;
using pageroad::PageRoadMachine;

// The control of that id in a snapshot, or null.
const platform::ui::ControlState* ControlOf(const platform::ui::WindowState& state, int id) {
    for (const auto& control : state.controls)
        if (control.id == id) return &control;
    return nullptr;
}

const char* const kDeclarations = R"(<declarations>
  <dialogDeclaration2 id="ChooseInstallDir.dialog">
    <source name="LxDialogs.dll" type="sharedlib"><execute entryPoint="LxDialog"/></source>
    <param name="InstallDir" default="[InstallDir]"/>
    <param name="QyCLIENTDIR" default="C:\Tally\client"/>
    <param name="QySERVERDIR" default="C:\Tally\server"/>
    <validatorRef id="Check"><arg name="Name" value="[InstallDir]"/></validatorRef>
    <output id="InstallDir"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="CHOOSEINSTALLTYPE2.DIALOG">
    <source name="LxDialogs.dll" type="sharedlib"><execute entryPoint="LxDialog"/></source>
    <param name="InstallType" default="[InstallType]"/>
    <output id="InstallType"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="ChooseInstallType3.dialog">
    <source name="LxDialogs.dll" type="sharedlib"><execute entryPoint="LxDialog"/></source>
    <output/>
  </dialogDeclaration2>
  <validatorDeclaration id="Check" severity="block" errormsg="Bad folder [$validator.output]">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
    <param name="Name"/><param name="Output" default="[InstallDir]"/>
  </validatorDeclaration>
</declarations>)";

class FactoryRoadTest : public pageroad::MFCRoadFixture {
protected:
    FactoryRoadTest() : MFCRoadFixture("libLxDialogs.so", kDeclarations) {}
};

// A refused folder is shown through the page, which is re-armed; the accepted one goes on.
TEST_F(FactoryRoadTest, FolderPageIsValidatedByTheEngineAndTheAcceptedFolderGoesOn) {
    machine.validators("Q:\\bad\\ block\nD:\\Tally\\ pass\n");
    ASSERT_TRUE(user.loadScriptText("[ChooseInstallDir.dialog]\ntype 5021=Q:/bad\nclick 4000\nanswer 0\nthen\n"
                                    "type 5021=D:\\Tally\nclick 4000\n"));
    const auto result = Show("ChooseInstallDir.dialog");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(Value(result, L"_$InstallDir"), L"D:\\Tally\\");
    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].text, L"#ValidationError#\n\nBad folder Q:\\bad\\");
    const auto page = user.find(L"ChooseInstallDir.dialog");
    ASSERT_TRUE(page.has_value());
    ASSERT_NE(ControlOf(*page, 7059), nullptr);
    EXPECT_EQ(ControlOf(*page, 7059)->text, L"C:\\Tally\\client");
}

TEST_F(FactoryRoadTest, InstallTypePageOfAnIdInCapitalsWritesTheChoice) {
    ASSERT_TRUE(user.loadScriptText("[CHOOSEINSTALLTYPE2.DIALOG]\nclick 5031\nclick 4000\n"));
    const auto result = Show("CHOOSEINSTALLTYPE2.DIALOG");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(Value(result, L"_$InstallType"), L"custom");
}

TEST_F(FactoryRoadTest, AnUnknownIdIsTheLibrarysBoxAndTheLayersFailure) {
    const auto result = Show("ChooseInstallType3.dialog");
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].text, L"Unable to find the dialog ChooseInstallType3.dialog in LxDialogs.dll");
}

}  // namespace
