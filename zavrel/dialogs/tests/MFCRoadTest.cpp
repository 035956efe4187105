// MFCRoadTest.cpp — the real pages on the engine's dialog road: the engine's MFC UI layer loads
// libFrollin.so from "$ui.binary.dir", makes, shows, greys, validates, re-arms and closes the
// pages on its UI thread, and the scripted user answers them from a script.
#include "uilayer/MFCUILayer.h"
#include "uilayer/PageRoadTestSupport.h"

#include "PageTestSupport.h"

#include <zavrel/dialogs/DlgBase2.h>

#include <platform/PageModel.h>
#include <platform/ScriptedUser.h>

#include "TestPrograms.h"

#include <algorithm>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using pageroad::PageRoadMachine;
using platform::ui::ModelEvent;

const char* const kDeclarations = R"(<declarations>
  <dialogDeclaration2 id="ChooseInstallUpgrade.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="InstallCompatibilityMode" default="[InstallCompatibilityMode]"/>
    <validatorRef id="Check"><arg name="Name" value="[InstallCompatibilityMode]"/></validatorRef>
    <output id="InstallCompatibilityMode"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="ChooseUpgrade.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <validatorRef id="Soft"><arg name="Name" value="[ChooseSimpleUpgrade]"/></validatorRef>
    <output id="ChooseSimpleUpgrade"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="NoSuchPage.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <output/>
  </dialogDeclaration2>
  <validatorDeclaration id="Check" severity="block" errormsg="Bad: [$validator.output]">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
    <param name="Name"/><param name="Output" default="[InstallCompatibilityMode]"/>
  </validatorDeclaration>
  <validatorDeclaration id="Soft" severity="warn" errormsg="Odd value">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
    <param name="Name"/>
  </validatorDeclaration>
</declarations>)";

class MFCRoadTest : public ::testing::Test {
protected:
    MFCRoadTest() {
        // The real library in place of the headless one.
        fs::copy_file(testprograms::buildFolder() / "libFrollin.so",
                      PageRoadMachine::hostFolder(headlessui::kBinaryFolder) / "libFrollin.so",
                      fs::copy_options::overwrite_existing);
        machine.declare(kDeclarations);
        listener_ = platform::ui::addModelListener([this](const ModelEvent& event) {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(event);
        });
        user.install();
        layer = std::make_shared<MFCUILayer>(machine.dialogDeclarations, machine.validatorDeclarations,
                                             machine.resolver(), machine.bank(), nullptr);
        layer->Start();
    }
    ~MFCRoadTest() override {
        layer->Stop();
        platform::ui::removeModelListener(listener_);
        user.uninstall();
    }

    DialogResult Show(const char* id) {
        return layer->ShowDialogRef2(machine.context(),
                                     PageRoadMachine::Ref(std::string("<dialogRef2 id=\"") + id + "\"/>"), false);
    }
    static std::wstring Value(const DialogResult& result, const std::wstring& id) {
        return result.values ? result.values->getValue(id) : L"<none>";
    }
    // The order of the model's events of one kind for the pages, by name.
    std::vector<std::pair<ModelEvent::Kind, platform::ui::WindowHandle>> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::pair<ModelEvent::Kind, platform::ui::WindowHandle>> result;
        for (const auto& e : events_)
            if (e.kind == ModelEvent::Kind::WindowCreated || e.kind == ModelEvent::Kind::WindowDestroyed)
                result.emplace_back(e.kind, e.window);
        return result;
    }

    PageRoadMachine machine;
    platform::ui::ScriptedUser user;
    std::shared_ptr<MFCUILayer> layer;

private:
    std::mutex mutex_;
    std::vector<ModelEvent> events_;
    int listener_ = 0;
};

// A blocking failure shows its message through the page, which is re-armed and pressed again;
// only the accepted attempt's value goes on, and the page stays greyed until the next one
// replaces it, which happens only once the next page exists.
TEST_F(MFCRoadTest, ABlockedNextIsShownReArmedAndOnlyTheAcceptedValueGoesOn) {
    machine.validators("upgrade block\nsidebyside pass\n1 pass\n");
    ASSERT_TRUE(user.loadScriptText("[ChooseInstallUpgrade.dialog]\nclick 7034\nclick 4000\nanswer 0\nthen\n"
                                    "click 7039\nclick 4000\n"
                                    "[ChooseUpgrade.dialog]\nclick 5251\nclick 4000\nanswer 1\n"));
    const auto result = Show("ChooseInstallUpgrade.dialog");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(Value(result, L"_$InstallCompatibilityMode"), L"sidebyside");
    EXPECT_EQ(machine.validatorCalls(), (std::vector<std::string>{"Validate upgrade", "Validate sidebyside"}));
    const auto boxes = user.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].overName, L"ChooseInstallUpgrade.dialog");
    EXPECT_EQ(boxes[0].text, L"#ValidationError#\n\nBad: upgrade");
    EXPECT_EQ(boxes[0].icon, platform::MessageBoxIcon::Error);

    const auto first = user.find(L"ChooseInstallUpgrade.dialog");
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->visible);
    EXPECT_FALSE(pagetest::PageMachine::Control(*first, DlgBase2::kNextButtonId).enabled) << "greyed until the next page";

    // The warning answered No goes on. The new page is made first (its object: the factory), then
    // the old page's window goes, then the new page's window is made and shown.
    const auto next = Show("ChooseUpgrade.dialog");
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(Value(next, L"_$ChooseSimpleUpgrade"), L"1");
    const auto second = user.find(L"ChooseUpgrade.dialog");
    ASSERT_TRUE(second.has_value());
    const auto events = Events();
    const auto created = std::find(events.begin(), events.end(), std::make_pair(ModelEvent::Kind::WindowCreated, second->handle));
    const auto destroyed =
        std::find(events.begin(), events.end(), std::make_pair(ModelEvent::Kind::WindowDestroyed, first->handle));
    ASSERT_NE(created, events.end());
    ASSERT_NE(destroyed, events.end());
    EXPECT_LT(destroyed - events.begin(), created - events.begin());
    EXPECT_FALSE(user.find(L"ChooseInstallUpgrade.dialog").has_value());
}

// A warning answered Yes keeps the page; the user then cancels and confirms: the showing ends
// with 2 and no value.
TEST_F(MFCRoadTest, AWarningAnsweredYesKeepsThePageAndACancelConfirmedEndsIt) {
    machine.validators("1 warning\n");
    ASSERT_TRUE(user.loadScriptText("[ChooseUpgrade.dialog]\nclick 5251\nclick 4000\nanswer 0\nthen\nclick 4002\n"
                                    "[4100]\nclick 4006\n"));
    const auto result = Show("ChooseUpgrade.dialog");
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(Value(result, L"_$ChooseSimpleUpgrade"), L"<none>");
    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].text, L"#ValidationWarning#\n\nOdd value");
}

// An id the library does not know: its box, and the layer reports the empty page as a failure.
TEST_F(MFCRoadTest, AnUnknownIdIsTheLibrarysBoxAndTheLayersFailure) {
    const auto result = Show("NoSuchPage.dialog");
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].text, L"Unable to find the dialog NoSuchPage.dialog in Frollin.dll");
    EXPECT_TRUE(machine.log().contains("made no page for the dialog NoSuchPage.dialog")) << machine.log().text();
}

}  // namespace
