// MessageRoadTest.cpp — the message page on the engine's dialog road: a dialog declaration names
// ShowMessageDialogSimple of libFrollin.so, the MFC UI layer calls it like a page factory, and
// the sequence's back flag takes the place of its int, so a walk back passes over the message.
#include "MFCRoadFixture.h"

#include "PageTestSupport.h"

#include "MessagePages.h"

#include <platform/ScriptedUser.h>

#include "TestPrograms.h"

namespace {

namespace fs = std::filesystem;
using pageroad::PageRoadMachine;

const char* const kDeclarations = R"(<declarations>
  <dialogDeclaration2 id="LowDisk.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="ShowMessageDialogSimple"/></source>
    <param name="DialogType" default="warning"/>
    <param name="UnformattedMessage" default="Little disk space is left.\nSee www.example.com/space."/>
    <output/>
  </dialogDeclaration2>
</declarations>)";

class MessageRoadTest : public pageroad::MFCRoadFixture {
protected:
    MessageRoadTest() : MFCRoadFixture("libFrollin.so", kDeclarations) {}
    DialogResult Show(bool goingBack) { return MFCRoadFixture::Show("LowDisk.dialog", goingBack); }
};

TEST_F(MessageRoadTest, ShownOnTheWayForwardPassedOverOnTheWayBack) {
    ASSERT_TRUE(user.loadScriptText("[LowDisk.dialog]\nclick 1\n"));
    const auto forward = Show(false);
    EXPECT_EQ(forward.code, 0);
    const auto page = user.find(L"LowDisk.dialog");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->templateId, DlgSimpleMessage::kTemplateId);
    const auto& link = pagetest::PageMachine::Control(*page, DlgSimpleMessage::kLinkId);
    EXPECT_EQ(link.text, L"http://www.example.com/space");
    EXPECT_TRUE(link.visible);
    EXPECT_EQ(pagetest::PageMachine::Control(*page, DlgSimpleMessage::kIconId).image.source, L"system:warning");

    // Walking back: the page completes the moment it is shown, as Back, and opens no window.
    const auto windowsBefore = platform::ui::windows().size();
    const auto back = Show(true);
    EXPECT_EQ(back.code, 1);
    EXPECT_LE(platform::ui::windows().size(), windowsBefore);
    EXPECT_FALSE(user.find(L"LowDisk.dialog").has_value());  // the earlier page was closed for it
}

}  // namespace
