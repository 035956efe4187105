// CWaitLoopControlTest.cpp — the small progress window's picture: its pixel rule and its frames
// turning on the model's clock.
#include "PageTestSupport.h"

#include <zavrel/dialogs/CWaitLoopControl.h>

namespace {

using namespace std::chrono_literals;

// Checks the wait picture in two ways: its pixel rule as a plain function over a table of colours,
// and its animation on a shown page whose clock moves only when the test advances it, so the frame
// at each moment is exact.
TEST(CWaitLoopControlTest, WhiteIsTransparentNearWhiteHalfAndTheRestOpaque) {
    struct Case {
        const char* name;
        std::uint8_t r, g, b;
        std::uint32_t pixel;
    };
    // Distance is how far the colour falls short of white: 246 gives 9 and 245 gives 10, the two
    // sides of the transparency limit. Alpha sits in the top byte and the colours are multiplied
    // by it and rounded down: at alpha 64, red 215 becomes 215 * 64 / 255 = 53.96, stored as 53,
    // while 255 becomes 64.
    const Case cases[] = {
        {"pure white", 255, 255, 255, 0},
        {"distance 9: transparent", 246, 255, 255, 0},
        {"distance 40: alpha 64", 215, 255, 255, 64u << 24 | 53u << 16 | 64u << 8 | 64u},
        {"distance 10: alpha 16", 245, 255, 255, 16u << 24 | 15u << 16 | 16u << 8 | 16u},
        {"black: opaque", 0, 0, 0, 255u << 24},
        {"red: opaque", 255, 0, 0, 255u << 24 | 255u << 16},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; the loop still goes on to the other rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CWaitLoopControl::FramePixel(c.r, c.g, c.b), c.pixel);
    }
}

TEST(CWaitLoopControlTest, FramesTurnEvery100MillisecondsFromTheTakeOver) {
    pagetest::PageMachine machine;
    const auto page = machine.Make(L"ChooseUpgrade.dialog");
    const auto shown = machine.Show(page);
    auto& dialog = dynamic_cast<platform::ui::Dialog&>(*page);
    CWaitLoopControl picture;
    machine.OnUi([&] {
        const frollin::ModuleScope module;
        for (std::uint32_t id = 7125; id <= 7127; ++id) picture.AddFrame(id);
        // Control 5252 is a description text of the upgrade page and serves here only as a host
        // for the picture.
        picture.SubclassControl(*dialog.item(5252));
    });
    auto frameShown = [&] { return pagetest::PageMachine::Control(pagetest::PageMachine::State(page), 5252).image.source; };
    EXPECT_EQ(frameShown(), L"resource:Frollin/7125");
    machine.clock->advance(100ms);
    EXPECT_EQ(frameShown(), L"resource:Frollin/7126");
    // Two ticks pass: 7127 comes at 200 ms in all and 7125 at 300 ms.
    machine.clock->advance(200ms);  // after the last frame comes the first
    EXPECT_EQ(frameShown(), L"resource:Frollin/7125");
    // A timer still running would show 7126 after the next 100 ms, so an unchanged 7125 proves
    // that it was stopped.
    machine.OnUi([&] { picture.OnDestroy(); });
    machine.clock->advance(100ms);
    EXPECT_EQ(frameShown(), L"resource:Frollin/7125");
    ASSERT_TRUE(machine.user.click(DlgBase2::kBackButtonId));
    ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
}

}  // namespace
