// CWaitLoopControl.h — the animated picture of the small progress window: frames of the
// library's bitmaps blended over the window background, the next one every 100 ms from the
// moment it takes over its control until the control goes.
//
// The page model keeps pictures as data (existence and size), so the frames are those images;
// the pixel rule that makes white transparent and near-white half transparent is FramePixel,
// which a renderer applies to each frame's pixels.
#pragma once

#include <platform/PageModel.h>

#include <cstdint>
#include <vector>

class CWaitLoopControl final : public platform::ui::ControlHandler {
public:
    static constexpr std::uint32_t kTimerId = 1;
    static constexpr platform::ui::UiTime kFrameInterval{100};

    CWaitLoopControl() = default;
    /// Stops the timer when the control still exists.
    ~CWaitLoopControl() override;
    CWaitLoopControl(const CWaitLoopControl&) = delete;
    CWaitLoopControl& operator=(const CWaitLoopControl&) = delete;

    /// Appends the bitmap `bitmapId` of the current resources (the library's module state) as a
    /// frame; a bitmap the library does not hold is appended as an empty frame.
    void AddFrame(std::uint32_t bitmapId);
    /// Takes over the control: the first frame shown and the timer (1, 100 ms) started.
    void SubclassControl(platform::ui::Control& control);
    /// The control goes (its window's destroy handler calls it): the timer is killed.
    void OnDestroy();

    int currentFrame() const { return currentFrame_; }
    const std::vector<platform::ui::Image>& frames() const { return frames_; }

    bool onControlMessage(platform::ui::Control& control, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) override;

    /// One pixel of a frame, premultiplied for blending, alpha in the top byte, then red, green,
    /// blue. d is the distance from white: below 10 fully transparent (0); below 80 alpha
    /// d / 80 * 128, truncated; else alpha 255; each channel becomes alpha / 255 * channel,
    /// truncated.
    static std::uint32_t FramePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

private:
    platform::ui::Control* control_ = nullptr;
    int currentFrame_ = 0;
    std::vector<platform::ui::Image> frames_;
};
