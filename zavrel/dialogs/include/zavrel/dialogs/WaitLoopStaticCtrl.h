// WaitLoopStaticCtrl.h — the animated wait picture a page shows in its centre while it is
// greyed: eight 100 x 100 frames of the library (bitmaps 7125 to 7132) turned every 100 ms.
//
// States: hidden and idle → armed (Arm: the delay timer, 6, 500 ms) → animating (Start: the
// animation timer, 7, 100 ms; visible) → stopped (Stop: both timers killed, hidden). Stop from
// armed skips the animation altogether. Every call runs on the page's thread.
#pragma once

#include <platform/PageModel.h>

#include <array>
#include <cstdint>

class WaitLoopStaticCtrl final : public platform::ui::ControlHandler {
public:
    static constexpr int kControlId = 7133;
    static constexpr std::uint32_t kDelayTimerId = 6;
    static constexpr std::uint32_t kAnimationTimerId = 7;
    static constexpr platform::ui::UiTime kDelay{500};
    static constexpr platform::ui::UiTime kFrameInterval{100};
    static constexpr std::uint32_t kFirstFrameBitmap = 7125;
    static constexpr int kFrameCount = 8;

    /// Loads the frames from the current resources (the library's module state).
    WaitLoopStaticCtrl();
    /// Detaches from its control when the control still exists.
    ~WaitLoopStaticCtrl() override;
    WaitLoopStaticCtrl(const WaitLoopStaticCtrl&) = delete;
    WaitLoopStaticCtrl& operator=(const WaitLoopStaticCtrl&) = delete;

    /// Makes the control as a hidden child of `parent` with id 7133, 100 x 100 pixels centred on
    /// (centreX, centreY), a notifying bitmap static with a centred, real-size image. False when
    /// the parent has no window or the id is taken.
    [[nodiscard]] bool Create(platform::ui::Dialog& parent, int centreX, int centreY);
    /// Active; the delay timer started, after which the animation shows (nothing before Create).
    void Arm();
    /// Active; frame 0 shown, the animation timer started, the control shown.
    void Start();
    /// Not active; both timers killed when running, the control hidden.
    void Stop();

    bool active() const { return active_; }
    int currentFrame() const { return currentFrame_; }
    /// The control, null before Create and after its window went.
    platform::ui::Control* control() const { return control_; }

    bool onControlMessage(platform::ui::Control& control, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) override;
    /// Called by the page when its window goes: the control goes with it.
    void Detach() { control_ = nullptr; animationTimerId_ = delayTimerId_ = 0; }

private:
    platform::ui::Control* control_ = nullptr;
    std::uint32_t animationTimerId_ = 0;
    int currentFrame_ = 0;
    std::array<platform::ui::Image, kFrameCount> frames_{};
    std::uint32_t delayTimerId_ = 0;
    bool active_ = false;
};
