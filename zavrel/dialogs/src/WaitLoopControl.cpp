// WaitLoopControl.cpp — frames, timer and subclassing of the small progress window's picture.
#include "WaitLoopControl.h"

using namespace platform::ui;

// Animates a picture control by swapping preloaded frames on a timer: AddFrame fills the list,
// Subclass starts the timer, and each tick shows the next frame. The control is held as a plain
// pointer, so Detach must run while the control still exists; after that, the call from the
// destructor does nothing.
CWaitLoopControl::~CWaitLoopControl() { Detach(); }

void CWaitLoopControl::AddFrame(std::uint32_t bitmapId) { frames_.push_back(loadBitmapResource(bitmapId)); }

void CWaitLoopControl::Subclass(Control& control) {
    control_ = &control;
    control.subclass(this);
    // Without frames the control keeps the picture it had, and timer messages are left unhandled.
    if (!frames_.empty()) control.setImage(frames_.front());
    control.setTimer(kTimerId, kFrameInterval);
}

void CWaitLoopControl::Detach() {
    if (control_ == nullptr) return;
    control_->killTimer(kTimerId);
    control_->subclass(nullptr);
    control_ = nullptr;
}

bool CWaitLoopControl::onControlMessage(Control& control, std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t /*lParam*/) {
    if (message != kMessageTimer || wParam != kTimerId || frames_.empty()) return false;
    // With three frames the index runs 0, 1, 2, 0; the empty list was ruled out above, so there is
    // no division by zero.
    currentFrame_ = (currentFrame_ + 1) % static_cast<int>(frames_.size());
    control.setImage(frames_[static_cast<std::size_t>(currentFrame_)]);
    return true;
}
