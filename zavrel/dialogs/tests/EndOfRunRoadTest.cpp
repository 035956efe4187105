// EndOfRunRoadTest.cpp — the end-of-run pages on the engine's dialog road: the MFC UI layer
// loads libFrollin.so, the pages read their arguments through the page's real product context,
// the scripted user answers them from a script, and what they write reaches the showing's
// values only through the declared outputs.
#include "MFCRoadFixture.h"

#include <platform/HostPath.h>
#include <platform/ScriptedUser.h>
#include <platform/Shell.h>

#include "TestPrograms.h"

namespace {

namespace fs = std::filesystem;
using pageroad::PageRoadMachine;

// The four pages as a package declares them, all made by the one entry point GetSharedDialog. A
// default such as "[RunMonitorTool]" takes its value from the property that the tests set in the
// bank as "_$RunMonitorTool". CheckBoxSelection and RunMonitorTool are both param and output, so
// the page starts from the old value and hands back the new one under the same name.
const char* const kDeclarations = R"(<declarations>
  <dialogDeclaration2 id="ShowRebootRequired.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <output id="RebootSuppress"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="ShowInstallCompleteMultiCheckbox.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="CheckBoxStringIDs" default="[CheckBoxStringIDs]"/>
    <param name="CheckBoxNames" default="[CheckBoxNames]"/>
    <param name="CheckBoxSelection" default="[CheckBoxSelection]"/>
    <output id="CheckBoxSelection"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="ShowInstallComplete_MonitorTool.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="RunMonitorTool" default="[RunMonitorTool]"/>
    <output id="RunMonitorTool"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="ShowPostInstall.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="PostInstallMessage" default="[PostInstallMessage]"/>
    <output/>
  </dialogDeclaration2>
</declarations>)";

class EndOfRunRoadTest : public pageroad::MFCRoadFixture {
protected:
    // The record of shell launches belongs to the process, not to the fixture. It is emptied
    // before each test, or the exact launch count below could include launches of an earlier test.
    EndOfRunRoadTest() : MFCRoadFixture("libFrollin.so", kDeclarations) { platform::clearShellLaunches(); }
};

TEST_F(EndOfRunRoadTest, TheRebootAnswerAndTheChoicesReachTheirProperties) {
    // Labels and names pair up by position: "Read the notes" belongs to "notes". Only "console" is
    // selected at the start.
    machine.bank()->setValue(L"_$CheckBoxStringIDs", L"Open the console|Read the notes");
    machine.bank()->setValue(L"_$CheckBoxNames", L"console|notes");
    machine.bank()->setValue(L"_$CheckBoxSelection", L"console");
    machine.bank()->setValue(L"_$RunMonitorTool", L"1");
    // Each section answers the page of that id. The reboot page ends with its own button 7075 and
    // needs no click on 4000. Clicking 7124 adds "notes" to the preselected "console", and
    // clicking 5121 turns the monitor choice from "1" to "0".
    ASSERT_TRUE(user.loadScriptText("[ShowRebootRequired.dialog]\nclick 7075\n"
                                    "[ShowInstallCompleteMultiCheckbox.dialog]\nclick 7124\nclick 4000\n"
                                    "[ShowInstallComplete_MonitorTool.dialog]\nclick 5121\nclick 4000\n"));

    const auto reboot = Show("ShowRebootRequired.dialog");
    EXPECT_EQ(reboot.code, 0);
    EXPECT_EQ(Value(reboot, L"_$RebootSuppress"), L"Suppress");

    const auto choices = Show("ShowInstallCompleteMultiCheckbox.dialog");
    EXPECT_EQ(choices.code, 0);
    EXPECT_EQ(Value(choices, L"_$CheckBoxSelection"), L"console|notes");

    const auto monitor = Show("ShowInstallComplete_MonitorTool.dialog");
    EXPECT_EQ(monitor.code, 0);
    EXPECT_EQ(Value(monitor, L"_$RunMonitorTool"), L"0");
}

TEST_F(EndOfRunRoadTest, ThePostInstallListComesFromItsPropertyAndALinkIsHandedOver) {
    // Two steps around the separator "_!!_"; the second carries markup, which has to reach the
    // list escaped.
    machine.bank()->setValue(L"_$PostInstallMessage", L"Restart the agent_!!_<b>Check</b> the log");
    // Neither link ends the page, so the script still has to click 4000.
    ASSERT_TRUE(user.loadScriptText("[ShowPostInstall.dialog]\nlink 6151 http://localhost/help\n"
                                    "link 6151 C:\\Windows\\notepad.exe\nclick 4000\n"));
    const auto result = Show("ShowPostInstall.dialog");
    EXPECT_EQ(result.code, 0);
    const auto page = user.find(L"ShowPostInstall.dialog");
    ASSERT_TRUE(page.has_value());
    const platform::ui::ControlState* browser = nullptr;
    for (const auto& control : page->controls) {
        if (control.id == 6151) browser = &control;
    }
    ASSERT_NE(browser, nullptr);
    // The page's own list file is the one navigation the browser makes; neither clicked link may
    // add another.
    ASSERT_EQ(browser->navigations.size(), 1u);
    const fs::path file = platform::toHostPath(browser->navigations[0]);
    EXPECT_EQ(file.filename(), "PostInstsall.html");
    const std::string bytes = testsupport::readFile(file);
    std::string ascii;  // the UTF-16 text's low bytes (the list is ASCII)
    // Starts at 2 to skip the byte order mark, then takes every second byte, as the low byte comes
    // first.
    for (std::size_t i = 2; i < bytes.size(); i += 2) ascii += bytes[i];
    EXPECT_NE(ascii.find("<li>Restart the agent</li><li>&lt;b&gt;Check&lt;/b&gt; the log</li>"), std::string::npos)
        << ascii;
    const auto launches = platform::shellLaunches();
    // Of the two links only the http one is launched; the path to notepad.exe is dropped.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].target, L"http://localhost/help");
}

}  // namespace
