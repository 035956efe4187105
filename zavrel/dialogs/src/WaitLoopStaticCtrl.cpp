// WaitLoopStaticCtrl.cpp — the wait picture's frames, timers and control.
#include <zavrel/dialogs/WaitLoopStaticCtrl.h>

#include "FrollinModule.h"

namespace {

using namespace platform::ui;

// The eight frames, 100 x 100 pixels, 24 bits.
const frollin::BitmapRegistration kFrames[WaitLoopStaticCtrl::kFrameCount]{
    {7125, 100, 100}, {7126, 100, 100}, {7127, 100, 100}, {7128, 100, 100},
    {7129, 100, 100}, {7130, 100, 100}, {7131, 100, 100}, {7132, 100, 100},
};

// Half of a frame's side, since Create is given a centre: centre (200, 150) puts the corner at
// (150, 100) with a size of 100 by 100.
constexpr int kHalfSize = 50;

}  // namespace

// All frames are loaded up front, so a tick only swaps pictures. The ids are counted up from the
// first one, so the rows of kFrames must stay consecutive.
WaitLoopStaticCtrl::WaitLoopStaticCtrl() {
    for (int frame = 0; frame < kFrameCount; ++frame)
        frames_[static_cast<std::size_t>(frame)] = loadBitmapResource(kFirstFrameBitmap + static_cast<std::uint32_t>(frame));
}

WaitLoopStaticCtrl::~WaitLoopStaticCtrl() {
    // The control is only detached, not destroyed; left subclassed, it would go on sending
    // messages to an object that is gone.
    if (control_ != nullptr) control_->subclass(nullptr);
}

bool WaitLoopStaticCtrl::Create(Dialog& parent, int centreX, int centreY) {
    ControlTemplate control;
    control.id = kControlId;
    control.className = L"Static";
    control.style = kStyleChild | kStaticBitmap | kStaticNotify | kStaticCenterImage | kStaticRealSizeImage;
    control.rect = {centreX - kHalfSize, centreY - kHalfSize, 2 * kHalfSize, 2 * kHalfSize};
    control.kind = ControlKind::Picture;
    control_ = parent.createControl(control);
    if (control_ == nullptr) return false;
    // Hidden until Start shows it, so creating the control early does not disturb the page.
    control_->show(false);
    control_->subclass(this);
    return true;
}

// Puts a delay before the picture: when Stop comes before kDelay has passed, the picture is never
// shown. active_ is already true during this hidden wait.
void WaitLoopStaticCtrl::Arm() {
    if (control_ == nullptr) return;
    active_ = true;
    delayTimerId_ = kDelayTimerId;
    control_->setTimer(kDelayTimerId, kDelay);
}

void WaitLoopStaticCtrl::Start() {
    if (control_ == nullptr) return;
    active_ = true;
    // Each start begins again at the first frame, wherever the last run stopped.
    currentFrame_ = 0;
    control_->setImage(frames_[0]);
    animationTimerId_ = kAnimationTimerId;
    control_->setTimer(kAnimationTimerId, kFrameInterval);
    control_->show(true);
}

void WaitLoopStaticCtrl::Stop() {
    active_ = false;
    if (control_ == nullptr) return;
    // An id of 0 means that the timer is not running, so Stop can be called at any stage, also
    // twice.
    if (delayTimerId_ != 0) {
        control_->killTimer(delayTimerId_);
        delayTimerId_ = 0;
    }
    if (animationTimerId_ != 0) {
        control_->killTimer(animationTimerId_);
        animationTimerId_ = 0;
    }
    control_->show(false);
}

bool WaitLoopStaticCtrl::onControlMessage(Control& control, std::uint32_t message, std::uintptr_t wParam,
                                          std::intptr_t /*lParam*/) {
    if (message != kMessageTimer) return false;
    // A timer message still under way when Stop ran finds both ids 0 and is passed on as
    // unhandled, so it cannot turn a frame of the hidden picture.
    if (animationTimerId_ != 0 && wParam == animationTimerId_) {
        currentFrame_ = (currentFrame_ + 1) % kFrameCount;
        control.setImage(frames_[static_cast<std::size_t>(currentFrame_)]);
        return true;
    }
    if (delayTimerId_ != 0 && wParam == delayTimerId_) {
        Start();
        // The delay is needed once, but a timer keeps firing until it is killed; left alone it
        // would call Start again and throw the animation back to its first frame.
        control.killTimer(kDelayTimerId);
        delayTimerId_ = 0;
        return true;
    }
    return false;
}
