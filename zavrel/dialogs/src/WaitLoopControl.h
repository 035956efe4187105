// WaitLoopControl.h — the animated picture of the small progress window: frames of the
// library's bitmaps turned every 100 ms from the moment it takes over its picture static until
// the window goes.
#pragma once

#include <platform/PageModel.h>

#include <cstdint>
#include <vector>

class CWaitLoopControl final : public platform::ui::ControlHandler {
public:
    static constexpr std::uint32_t kTimerId = 1;
    static constexpr platform::ui::UiTime kFrameInterval{100};

    CWaitLoopControl() = default;
    ~CWaitLoopControl() override;
    CWaitLoopControl(const CWaitLoopControl&) = delete;
    CWaitLoopControl& operator=(const CWaitLoopControl&) = delete;

    /// Appends the bitmap `bitmapId` of the current resources as the next frame.
    void AddFrame(std::uint32_t bitmapId);
    /// Takes over `control` (a picture static): shows the first frame and starts the timer.
    void Subclass(platform::ui::Control& control);
    /// Called by the window when it goes: the timer and the control go with it.
    void Detach();

    int currentFrame() const { return currentFrame_; }
    std::size_t frameCount() const { return frames_.size(); }

    bool onControlMessage(platform::ui::Control& control, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) override;

private:
    int currentFrame_ = 0;
    std::vector<platform::ui::Image> frames_;
    platform::ui::Control* control_ = nullptr;
};
